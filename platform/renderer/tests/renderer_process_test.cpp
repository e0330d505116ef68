// The renderer process as the host meets it: started without arguments with
// a registry, it listens, announces itself, keeps the scene it is sent and
// ends when idle.
#include "announce.h"
#include "renderer_fixture.h"

#include "scratch_dir.h"
#include "test_registry.h"

#include <sceneapi/quorvex_live.h>

#include <dlfcn.h>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using testreg::Root;

namespace {

// Whether a socket listens on exactly 127.0.0.1 at that port (and nowhere else).
std::vector<std::string> listeners_on(int port) {
    // Collects the address part, still in hexadecimal, of each listening socket on the port. The
    // result is a list, so a caller that compares it with one expected entry also rules out
    // additional listeners.
    std::vector<std::string> out;
    // IPv6 sockets have a table of their own, so a listener opened there would be missed if only
    // the first were read.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream in(read_all(table));
        std::string line;
        // The first line of each table holds column titles, not a socket.
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const auto colon = local.rfind(':');
            // The kernel writes state and port in hexadecimal, and 0A is the listening state. A
            // local field of "0100007F:1F90" in that state matches port 8080 and adds "0100007F".
            if (state == "0A" && std::stoi(local.substr(colon + 1), nullptr, 16) == port)
                out.push_back(local.substr(0, colon));
        }
    }
    return out;
}

// Gives each test a registry with version 8 installed and a range of three ports. The renderers
// themselves are locals of the test bodies, so they are killed before the registry goes away.
class Renderer : public ::testing::Test {
protected:
    void SetUp() override {
        registry_.add_installation(Root::current_user, 8);
        first_port_ = fixture::free_ports(3);
        // The range includes both ends: a first port of 40000 gives 40000 to 40002. The values are
        // written as numbers here, while install_renderer writes them as text.
        registry_.set_dword(Root::current_user, L"Quorvex 8", L"LiveLinkPort", static_cast<uint32_t>(first_port_));
        registry_.set_dword(Root::current_user, L"Quorvex 8", L"LiveLinkMaxPort",
                            static_cast<uint32_t>(first_port_ + 2));
        resources_ = fs::path(registry_.resource_folder(Root::current_user, 8));
        // A spawned process gets a copy of the environment, so this must be set before a Process
        // is constructed. Twenty seconds keeps the renderer from ending by itself in the middle of
        // a test.
        setenv("QUORVEX_RENDERER_IDLE_MS", "20000", 1);
    }
    // Later tests in the same test program would otherwise inherit the setting.
    void TearDown() override { unsetenv("QUORVEX_RENDERER_IDLE_MS"); }

    fs::path announcements() const { return quorvex::renderer::announcement_folder(resources_.string()); }

    // Starts the renderer and waits for its announcement.
    quorvex::renderer::Announcement start(fixture::Process& p) {
        // The constructor of Process has already spawned the renderer; this only polls the folder.
        // Process id 0 means not found yet, and only an announcement carrying the pid of p ends
        // the wait.
        quorvex::renderer::Announcement found;
        EXPECT_TRUE(fixture::eventually([&] {
            for (const auto& a : quorvex::renderer::running_renderers(announcements().string()))
                if (a.process_id == p.pid()) found = a;
            return found.process_id != 0;
        })) << "the renderer never announced itself";
        // When the wait times out the expectation fails without ending the test, and the caller
        // gets an announcement whose process id is 0.
        return found;
    }

    testreg::TestRegistry registry_;
    int first_port_ = 0;
    fs::path resources_;
};

// Occupying the first port forces the renderer on to the next one: with a range from 40000, port
// 40000 is taken and 40001 must be announced.
TEST_F(Renderer, ListensOnTheFirstFreePortOfLoopbackOnlyAndAnnouncesItself) {
    // The listener must stay open until start has returned, or the renderer could still find the
    // first port free.
    const int taken = fixture::bind_loopback(first_port_);
    ASSERT_GE(taken, 0);
    fixture::Process p(RENDERER_PATH);
    const auto a = start(p);
    ::close(taken);
    EXPECT_EQ(a.version_major, 8);
    EXPECT_EQ(a.livelink_port, first_port_ + 1);
    EXPECT_EQ(listeners_on(first_port_ + 1), std::vector<std::string>{"0100007F"});
    EXPECT_NE(fixture::scene_tree(a.livelink_port).find("<scene>"), std::string::npos);

    // SIGTERM leaves the renderer the chance to withdraw its announcement, which the SIGKILL of
    // the destructor would not. The call returns after the process was collected, so the checks
    // below need no polling.
    p.stop(SIGTERM);
    EXPECT_TRUE(quorvex::renderer::running_renderers(announcements().string()).empty());
    // The file is looked for separately, because a list of running renderers alone would not show
    // one left behind.
    EXPECT_FALSE(fs::exists(announcements() / (std::to_string(a.process_id) + ".renderer")));
}

TEST_F(Renderer, KeepsTheSceneAndReplacesATopGroupOfTheSameName) {
    fixture::Process p(RENDERER_PATH);
    const auto a = start(p);
    const std::string first = "version 9\n\ngroup \"P\" {\nobject \"old\" {\n}\n}\n";
    // The length 12 is given because the block holds zero bytes: three marker bytes, the letter, a
    // count of 1 and the float 1.0. The literal is split before the f, which would otherwise be
    // read as another digit of \x03.
    const std::string second_bytes = "\ngroup \"Q\" {\n}\n\ngroup \"P\" {\ngroup \"inner\" {\n\"v\" [ " +
                                     std::string(
                                         "\x01\x02\x03"
                                         "f\x01\0\0\0\0\0\x80\x3f",
                                         12) +
                                     "] ,\n}\n}\n";
    // Each stream is confirmed with the number of its bytes.
    const std::string received = quorvex::renderer::scene_received;
    // The greeting that converse puts in front is not counted: the first stream has 42 bytes, so
    // the confirmation ends in "42".
    EXPECT_EQ(fixture::converse(a.livelink_port, first), received + std::to_string(first.size()) + "\n");
    EXPECT_EQ(fixture::converse(a.livelink_port, second_bytes), received + std::to_string(second_bytes.size()) + "\n");
    const std::string tree = fixture::scene_tree(a.livelink_port);
    // P keeps its place before Q although the second stream names Q first, and the object "old" is
    // gone with the earlier P.
    EXPECT_EQ(tree,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quorvex_scene>\n <scene>\n"
              "  <group name=\"P\" modelset=\"active\">\n"
              "   <group name=\"inner\" modelset=\"active\"/>\n"
              "  </group>\n"
              "  <group name=\"Q\" modelset=\"active\"/>\n"
              " </scene>\n</quorvex_scene>\n");
    // Each scene is written, as received, into the resource folder.
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(resources_ / "received")) written.push_back(read_all(entry.path()));
    // A directory is listed in no particular order, so both sides are sorted before they are
    // compared.
    std::sort(written.begin(), written.end());
    std::vector<std::string> sent = {first, second_bytes};
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(written, sent);
}

TEST_F(Renderer, RejectsMalformedStreamsAndGoesOn) {
    fixture::Process p(RENDERER_PATH);
    const auto a = start(p);
    const std::string empty_tree = fixture::scene_tree(a.livelink_port);
    // In turn: a block never closed, a brace that closes nothing, a binary block announcing
    // 2147483647 elements without their data, an unknown word, and 70000 bytes of noise.
    for (const std::string& bad : {std::string("group \"P\" {\n"), std::string("}\n"),
                                   std::string("\"v\" [ \x01\x02\x03"
                                               "r\xff\xff\xff\x7f] ,\n"),
                                   std::string("?what\n"), std::string(70000, '?')}) {
        // The answer is left unchecked; what counts is that the tree, the folder and the process
        // are as before.
        fixture::converse(a.livelink_port, bad);
    }
    EXPECT_EQ(fixture::scene_tree(a.livelink_port), empty_tree);
    EXPECT_FALSE(fs::exists(resources_ / "received"));
    EXPECT_TRUE(quorvex::renderer::process_alive(p.pid()));
}

// A peer that does not open with the host's greeting gets no answer and its
// bytes are not taken as a scene; after the greeting the renderer answers its own.
TEST_F(Renderer, AnswersOnlyAPeerThatGreetsIt) {
    fixture::Process p(RENDERER_PATH);
    const auto a = start(p);
    const std::string scene = "version 9\n\ngroup \"P\" {\n}\n";
    const std::string hello = quorvex::renderer::live_hello;
    // The last case is the greeting with nothing after it, which counts as an empty stream and is
    // confirmed with 0 bytes.
    const struct {
        std::string bytes;
        std::string answer;
    } cases[] = {
        {quorvex::renderer::scene_tree_request, ""},
        {scene, ""},
        {"QUORVEX-LIVE 2\n" + scene, ""},
        {hello.substr(0, 5), ""},
        {hello, quorvex::renderer::renderer_hello + std::string(quorvex::renderer::scene_received) + "0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // converse would add the greeting itself, so the raw form is needed here.
        EXPECT_EQ(fixture::converse_raw(a.livelink_port, c.bytes), c.answer);
    }
    // Even the confirmed empty stream leaves no file.
    EXPECT_FALSE(fs::exists(resources_ / "received"));
    EXPECT_NE(fixture::scene_tree(a.livelink_port).find(" <scene>\n </scene>"), std::string::npos);
    EXPECT_TRUE(quorvex::renderer::process_alive(p.pid()));
}

// The links a renderer closed stay in TIME_WAIT on its port; the next renderer
// listens there all the same.
TEST_F(Renderer, ANewRendererTakesThePortOfOneThatJustEnded) {
    int port = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The process belongs to one round, so the first renderer has ended before the second
        // starts.
        fixture::Process p(RENDERER_PATH);
        const auto a = start(p);
        // The first round sets the port and the second must announce the same one.
        if (round == 0) port = a.livelink_port;
        EXPECT_EQ(a.livelink_port, port);
        // Asked as the live library asks: the renderer closes first.
        EXPECT_NE(fixture::converse(a.livelink_port, quorvex::renderer::scene_tree_request, false).find("<scene>"),
                  std::string::npos);
        p.stop(SIGTERM);
    }
}

TEST_F(Renderer, EndsWhenIdle) {
    // Replaces the value from SetUp, and has to come before the process is spawned.
    setenv("QUORVEX_RENDERER_IDLE_MS", "200", 1);
    fixture::Process p(RENDERER_PATH);
    const auto a = start(p);
    // wait_exit gives -1 on a time-out and 128 plus the signal number for a killed process, so 0
    // means the renderer ended in order.
    EXPECT_EQ(p.wait_exit(10000), 0);
    EXPECT_FALSE(fs::exists(announcements() / (std::to_string(a.process_id) + ".renderer")));
}

TEST_F(Renderer, WithoutAnInstallationEndsAtOnce) {
    // The rest of the installation stays; the missing resource folder alone must make the renderer
    // give up with status 1. No announcement is awaited, so start is not used.
    registry_.remove_value(Root::current_user, L"Quorvex 8", L"ResourceFolder");
    fixture::Process p(RENDERER_PATH);
    EXPECT_EQ(p.wait_exit(10000), 1);
}

TEST_F(Renderer, WithNoFreePortEndsAtOnce) {
    std::vector<int> taken;
    // Holds the whole range, both ends included, until the exit status has been read.
    for (int port = first_port_; port <= first_port_ + 2; ++port) taken.push_back(fixture::bind_loopback(port));
    fixture::Process p(RENDERER_PATH);
    EXPECT_EQ(p.wait_exit(10000), 1);
    for (int fd : taken) ::close(fd);
}

// The live library lists the renderers that run and passes over what is left
// of those that do not.
TEST_F(Renderer, LiveLibraryListsRunningRenderersOnly) {
    fixture::Process p(RENDERER_PATH);
    const auto a = start(p);
    // A child that has ended and been collected yields a process id that was real but no longer
    // runs. It leaves with _exit so that it runs none of the test program's exit handlers.
    pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    // Everything but the process id is copied from the live renderer, so only the dead process can
    // be the reason to pass it over.
    quorvex::renderer::Announcement stale = a;
    stale.process_id = dead;
    ASSERT_TRUE(quorvex::renderer::announce(announcements().string(), stale));
    // A file whose name does not match its content is no announcement either.
    fs::copy_file(announcements() / (std::to_string(a.process_id) + ".renderer"), announcements() / "1.renderer");
    // This one lacks the port as well as a matching process.
    std::ofstream(announcements() / "2.renderer") << "version_major=8\nprocess_id=2\n";

    void* library = ::dlopen(LIVE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    const auto initialize = reinterpret_cast<quorvex_live_initialize_fn>(::dlsym(library, "quorvex_live_initialize"));
    ASSERT_NE(initialize, nullptr);
    quorvex_live* live = initialize();
    ASSERT_NE(live, nullptr);
    tavQuery_api* query = live->query_api();
    // Four files lie in the folder, and only the one of the live renderer may appear.
    EXPECT_EQ(std::string(query->list()),
              "<?xml version=\"1.0\"?>\n<running_renderers>\n <renderer>\n  <version_major>8</version_major>\n"
              "  <process_id>" +
                  std::to_string(a.process_id) + "</process_id>\n  <livelink_port>" + std::to_string(a.livelink_port) +
                  "</livelink_port>\n </renderer>\n</running_renderers>\n");
    // A failed select leaves nothing selected, so there is no tree to ask for.
    EXPECT_FALSE(query->select(dead));
    EXPECT_EQ(query->scene_tree(), nullptr);
    ASSERT_TRUE(query->select(a.process_id));
    ASSERT_NE(query->scene_tree(), nullptr);
    // The tree fetched through the library must equal the one asked for directly on the port.
    EXPECT_EQ(std::string(query->scene_tree()), fixture::scene_tree(a.livelink_port));
    query->release();
    EXPECT_EQ(query->scene_tree(), nullptr);
    EXPECT_EQ(::dlsym(library, "_ZN17tavScene_api_fileD0Ev"), nullptr);  // nothing but the entry point
    // The object's code lies in the library, so it has to be destroyed before the library is
    // unloaded.
    live->destroy(1);
    ::dlclose(library);
}

}  // namespace
