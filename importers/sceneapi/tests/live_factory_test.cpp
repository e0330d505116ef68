// The live-link factory's own steps: failures, polling, ports, link and
// detach. The two documents are read here by stand-in readers (the TinyXML
// ones have their own tests), so these run wherever the library builds.
#include <sceneapi/RepeatLinkFactory.h>

#include "live_fakes.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Documents for the stand-in readers: "version/pid/port ..." lists, and scene
// trees "empty", "named" or anything else for a scene without the name.
void use_plain_readers(tav::RepeatLinkEnvironment& e) {
    // Splits the text at white space and each entry at its slashes: "8/42/700" gives version 8,
    // process id 42 and port 700. Signs are read too, so a list can announce port -5.
    e.read_running_renderers = [](const char* text, int32_t lo, int32_t hi) {
        std::vector<tav::LiveInstance> out;
        std::istringstream in(text);
        std::string entry;
        while (in >> entry) {
            tav::LiveInstance i;
            char slash;
            std::istringstream fields(entry);
            fields >> i.version_major >> slash >> i.process_id >> slash >> i.livelink_port;
            // Keeping to the range is the reader's job, with both bounds included. The factory
            // tests rely on it to drop renderers of other versions.
            if (i.version_major >= lo && i.version_major <= hi) out.push_back(i);
        }
        return out;
    };
    e.read_scene_tree = [](const char* text, const std::string& name, int) {
        tav::SceneTreeFacts facts;
        facts.empty = std::string(text) == "empty";
        // Without a wanted name no tree counts as named, whatever its text.
        facts.named = !name.empty() && std::string(text) == "named";
        return facts;
    };
    e.blind_reason.clear();  // these readers do find renderers
}

// Gives each test a scripted world and a factory wired to it. Tests script the world, call the
// factory and compare the recorded calls, so no renderer is started and no real time passes while
// polling.
class LiveFactory : public ::testing::Test {
protected:
    void SetUp() override { install(); }
    // Wires the factory to the world and sets the range and the choice rule again. Tests that
    // replace the world call it once more. The retry setting is left as it is, so a test that
    // needs a certain number of polls sets it itself.
    void install() {
        tav::RepeatLinkEnvironment e = world.environment();
        use_plain_readers(e);
        factory.set_environment(e);
        factory.set_version_range(8, 8);
        // With this off, a renderer qualifies only through a named or an empty scene, so the tree
        // "full" marks one that must be passed over.
        factory.set_accept_any_instance(false);
    }
    // The calls the world saw that are not the query's.
    std::vector<std::string> scene_calls() const { return world.scene.calls; }

    // Declared before the factory so that it is destroyed after it: a factory that is still linked
    // disconnects in its destructor and needs the scene to be there.
    FakeWorld world;
    tav::RepeatLinkFactory factory;
};

TEST_F(LiveFactory, StartsWithTheDocumentedFields) {
    // The fixture's own factory has had its range and choice rule changed by now, so the defaults
    // need an untouched one.
    tav::RepeatLinkFactory fresh;
    EXPECT_EQ(fresh.retry_count, 20);
    EXPECT_EQ(fresh.poll_interval_ms, 1000);
    EXPECT_EQ(fresh.api, nullptr);
    EXPECT_EQ(fresh.min_version, 7);
    EXPECT_EQ(fresh.max_version, 20);
    EXPECT_EQ(fresh.scene_name, "");
    EXPECT_FALSE(fresh.found_named_scene());
    EXPECT_EQ(fresh.last_error, "");
    EXPECT_EQ(fresh.link_id, 1);
}

TEST_F(LiveFactory, EachFailureLeavesItsText) {
    const std::string no_port =
        "Failed to connect. Could not connect on any known port. Please check your Quorvex installation and "
        "Duva Dide settings.";
    // One case a row.
    // clang-format off
    const struct {
        const char* what;
        bool has_scene, has_query, start_succeeds;
        std::string list;   // empty: no renderer runs
        // What the port lookup reports: 0 for a range that was found, -1 for no last port, -2 for
        // no first port and -3 for no installation. It matters only when the chosen renderer gives
        // no usable port.
        int port_status;
        std::string error;
        // The steps run in a fixed order and end at the one that fails, so each list is also a
        // record of how far the factory got. A positive announced port that refuses ends the
        // attempt without a look at the registry, while 0 and -5 lead on to it. That lookup uses
        // 5..20, not the factory's own range.
        std::vector<std::string> calls;
    } cases[] = {
        {"no scene interface", false, true, true, "", 0,
         "Failed to connect. Could not get a scene api. Please check your Quorvex installation.\n",
         {"get_scene_api 8..8"}},
        {"no query interface", true, false, true, "", 0,
         "Failed to connect. Could not get a query api. Please check your Quorvex installation.\n",
         {"get_scene_api 8..8", "get_query_api 8..8"}},
        {"the renderer does not start", true, true, false, "", 0,
         "Failed to connect. Unabled to launch Quorvex. Please check your Quorvex installation.",
         {"get_scene_api 8..8", "get_query_api 8..8", "start_renderer 8..8"}},
        {"the announced port refuses", true, true, true, "8/11/700", 0, no_port,
         {"get_scene_api 8..8", "get_query_api 8..8"}},
        {"no first port in the registry", true, true, true, "8/11/0", -2, no_port,
         {"get_scene_api 8..8", "get_query_api 8..8", "read_live_link_ports 5..20"}},
        {"no installation for the ports", true, true, true, "8/11/-5", -3, no_port,
         {"get_scene_api 8..8", "get_query_api 8..8", "read_live_link_ports 5..20"}},
        {"no last port", true, true, true, "8/11/0", -1, no_port,
         {"get_scene_api 8..8", "get_query_api 8..8", "read_live_link_ports 5..20"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the calls and answers left by the row before.
        world = FakeWorld();
        world.has_scene = c.has_scene;
        world.has_query = c.has_query;
        world.start_succeeds = c.start_succeeds;
        world.query.lists = {c.list};
        // An empty scene makes process 11 qualify, so the rows that list it get past the choice
        // and fail at the ports.
        world.query.trees[11] = "empty";
        world.port_status = c.port_status;
        // These ports are set in every row, so a lookup that fails must keep the factory from
        // trying them.
        world.first_port = 600;
        world.last_port = 602;
        // A count of 1 means no polls, so a renderer that does not show up fails at once.
        factory.set_retry(1, 5);
        install();
        EXPECT_EQ(factory.get_api(), nullptr);
        EXPECT_EQ(factory.api, nullptr);
        EXPECT_EQ(factory.last_error, c.error);
        EXPECT_EQ(world.calls, c.calls);  // the loader is never released by a failure
        // Only the announced port is tried, once, by name with mode 4; with
        // status -1 (no last port) no registry port is tried.
        const bool announced = c.list == "8/11/700";
        std::vector<std::string> connects;
        // The scene records other calls too, such as "id 1", so only those that begin with
        // "connect" are kept.
        for (const std::string& call : world.scene.calls)
            if (call.rfind("connect", 0) == 0) connects.push_back(call);
        EXPECT_EQ(connects,
                  announced ? std::vector<std::string>{"connect localhost 700 4"} : std::vector<std::string>{});
    }
}

// A build that cannot read the documents says so when its choice came up
// empty, and only then.
TEST_F(LiveFactory, ABlindBuildGivesItsReasonWhenNoRendererWasChosen) {
#if defined(SCENEAPI_HAVE_TINYXML)
    EXPECT_EQ(tav::RepeatLinkEnvironment::standard().blind_reason, "");
#else
    EXPECT_NE(tav::RepeatLinkEnvironment::standard().blind_reason, "");
#endif
    // In the rows below the reason follows the usual text after one space. The last row goes
    // without it, because there a renderer was found and chosen, and the refusal has nothing to do
    // with reading documents.
    const std::string reason = "no readers here";
    const struct {
        const char* what;
        bool start_succeeds;
        std::string list;
        std::string error;
    } cases[] = {
        {"the renderer does not start", false, "",
         "Failed to connect. Unabled to launch Quorvex. Please check your Quorvex installation. " + reason},
        {"no renderer qualifies and no port answers", true, "",
         "Failed to connect. Could not connect on any known port. Please check your Quorvex installation and "
         "Duva Dide settings. " +
             reason},
        {"a chosen renderer refuses its port", true, "8/11/700",
         "Failed to connect. Could not connect on any known port. Please check your Quorvex installation and "
         "Duva Dide settings."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        world = FakeWorld();
        world.start_succeeds = c.start_succeeds;
        world.query.lists = {c.list};
        world.query.trees[11] = "empty";
        world.port_status = -2;
        install();
        // Built anew because install clears the reason along with setting the readers; it has to
        // be set after use_plain_readers.
        tav::RepeatLinkEnvironment e = world.environment();
        use_plain_readers(e);
        e.blind_reason = reason;
        factory.set_environment(e);
        factory.set_retry(1, 5);
        EXPECT_EQ(factory.get_api(), nullptr);
        EXPECT_EQ(factory.last_error, c.error);
    }
}

TEST_F(LiveFactory, PollsUntilTheStartedRendererQualifies) {
    world.query.lists = {"", "", "", "8/42/33881"};  // before the start, then polls 1, 2, 3
    world.query.trees[42] = "empty";
    world.scene.answering_ports = {33881};
    factory.set_retry(20, 250);
    ASSERT_EQ(factory.get_api(), &world.scene);
    // The renderer is started once, however many polls follow.
    EXPECT_EQ(world.calls,
              (std::vector<std::string>{"get_scene_api 8..8", "get_query_api 8..8", "start_renderer 8..8"}));
    // One sleep goes before each poll, and polling ends with the first list that qualifies: 3 of
    // the 19 polls that a count of 20 allows.
    EXPECT_EQ(world.sleeps, (std::vector<int32_t>{250, 250, 250}));
    EXPECT_EQ(scene_calls(), (std::vector<std::string>{"id 1", "connect localhost 33881 4"}));
    EXPECT_EQ(factory.last_error, "");
}

TEST_F(LiveFactory, PollCountFollowsTheRetrySetting) {
    const struct {
        int32_t retry_count;
        // One less than the retry count and not below 0: a count of 5 gives 4 polls, and both 1
        // and 0 give none.
        std::size_t polls;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {5, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.retry_count);
        world = FakeWorld();
        world.port_status = 0;
        // First and last port are equal, and the range includes both, so exactly one port is
        // tried. It answers, which lets each row end linked after its polls.
        world.first_port = 900;
        world.last_port = 900;
        world.scene.answering_ports = {900};
        factory.set_retry(c.retry_count, 7);
        install();
        ASSERT_NE(factory.get_api(), nullptr);
        EXPECT_EQ(world.sleeps, std::vector<int32_t>(c.polls, 7));
        std::size_t lists = 0;
        for (const std::string& call : world.query.calls) lists += call == "list";
        // The extra one is the look at the running renderers before any start.
        EXPECT_EQ(lists, 1 + c.polls);
        // A linked factory would hand back its interface at once, and the next row would see no
        // polls.
        factory.detach();
    }
}

TEST_F(LiveFactory, TriesRegistryPortsInOrderUntilOneAnswers) {
    // Port 0 means that the renderer qualifies but announces no port, which sends the factory to
    // the registry.
    world.query.lists = {"8/42/0"};
    world.query.trees[42] = "empty";
    world.first_port = 33880;
    world.last_port = 33884;
    // Two ports would answer; the expected calls end with the lower one, so trying must stop at
    // the first success.
    world.scene.answering_ports = {33882, 33883};
    ASSERT_EQ(factory.get_api(), &world.scene);
    EXPECT_EQ(scene_calls(), (std::vector<std::string>{"id 1", "connect 127.0.0.1 33880 1", "connect 127.0.0.1 33881 1",
                                                       "connect 127.0.0.1 33882 1"}));
    EXPECT_TRUE(world.sleeps.empty());  // a renderer qualified at once: no start, no poll
}

TEST_F(LiveFactory, ARendererThatNeverQualifiesLeadsToTheRegistryPorts) {
    world.query.lists = {"8/42/33881"};
    world.query.trees[42] = "full";  // holds a scene, and any renderer is not accepted
    world.first_port = 40000;
    world.last_port = 40001;
    // A count of 3 allows the two polls checked below; each of them meets the same scene again.
    factory.set_retry(3, 1);
    EXPECT_EQ(factory.get_api(), nullptr);
    EXPECT_EQ(world.sleeps.size(), 2u);
    // Port 33881 is missing from the calls: a renderer that was not chosen does not get its port
    // tried.
    EXPECT_EQ(scene_calls(),
              (std::vector<std::string>{"id 1", "connect 127.0.0.1 40000 1", "connect 127.0.0.1 40001 1"}));
}

TEST_F(LiveFactory, LinkedFactoryAnswersTheSameInterfaceAndDetachesOnce) {
    world.query.lists = {"8/42/700"};
    world.query.trees[42] = "empty";
    world.scene.answering_ports = {700};
    tavScene_api* first = factory.get_api();
    ASSERT_EQ(first, &world.scene);
    // The second call returns the link that exists; the calls compared below show neither another
    // loader request nor another connect.
    EXPECT_EQ(factory.get_api(), first);
    EXPECT_EQ(factory.last_error, "");
    EXPECT_EQ(world.calls, (std::vector<std::string>{"get_scene_api 8..8", "get_query_api 8..8"}));
    factory.attach(nullptr);  // does nothing
    factory.detach();
    // The link is already gone, so this adds nothing: "disconnect" appears once in the calls
    // below.
    factory.detach();
    EXPECT_EQ(factory.api, nullptr);
    EXPECT_EQ(world.calls.back(), "release_loader");
    EXPECT_EQ(scene_calls(), (std::vector<std::string>{"id 1", "connect localhost 700 4", "disconnect"}));
}

// Needs no fixture, because the factory has to be destroyed inside the test while its world can
// still be inspected.
TEST(LiveFactoryLifetime, DestroyingDisconnectsOnlyALinkedFactory) {
    for (bool linked : {true, false}) {
        SCOPED_TRACE(linked);
        FakeWorld world;
        world.query.lists = {"8/42/700"};
        world.query.trees[42] = "empty";
        // Otherwise no port answers, the announced one refuses and the factory stays unlinked.
        if (linked) world.scene.answering_ports = {700};
        {
            tav::RepeatLinkFactory factory;
            tav::RepeatLinkEnvironment e = world.environment();
            use_plain_readers(e);
            factory.set_environment(e);
            factory.set_accept_any_instance(false);
            EXPECT_EQ(factory.get_api() != nullptr, linked);
        }
        // An unlinked factory must leave both logs ending in something else. Neither log is empty
        // then, since the interfaces were requested and the id was set before the connect failed.
        EXPECT_EQ(world.calls.back() == "release_loader", linked);
        EXPECT_EQ(world.scene.calls.back() == "disconnect", linked);
    }
}

TEST_F(LiveFactory, ChoiceSelectsAndReleasesEachListedRenderer) {
    // Four renderers with four outcomes: 1 refuses, 2 has nothing to read, 3 qualifies, and 4 is
    // dropped by the reader and so never selected.
    world.query.lists = {"8/1/701 8/2/702 8/3/703 9/4/704"};  // version 9 is out of the range
    world.query.refused = {1};
    world.query.trees[3] = "empty";  // 2 has no scene tree
    world.scene.answering_ports = {703};
    ASSERT_NE(factory.get_api(), nullptr);
    // Each selection that succeeds is paired with one release, also for the renderer that is
    // finally chosen; the link itself comes later.
    EXPECT_EQ(world.query.calls, (std::vector<std::string>{"list", "select 1", "select 2", "scene_tree", "release",
                                                           "select 3", "scene_tree", "release"}));
    // Renderer 3 was taken for its empty scene, not for a name.
    EXPECT_FALSE(factory.found_named_scene());
}

TEST_F(LiveFactory, NullRunningRenderersListIsEmpty) {
    world.query.list_is_null = true;
    EXPECT_TRUE(factory.list_instances(&world.query).empty());
    // With nothing to choose from, the answer is a zeroed instance and not an error.
    const tav::LiveInstance none = factory.choose_instance(&world.query, {});
    EXPECT_EQ(none.version_major, 0);
    EXPECT_EQ(none.process_id, 0);
    EXPECT_EQ(none.livelink_port, 0);
    EXPECT_FALSE(factory.found_named_scene());
}

}  // namespace
