// The live link as a user meets it: an installation in the registry whose bin
// folder holds the live library and the renderer, no renderer running; the
// factory starts one, links, and the scene arrives byte for byte. On Windows
// the registry is the Wine prefix's real one and the renderer is started with
// CreateProcessW.
#include "announce.h"
#include "renderer_installation.h"

#include "scratch_dir.h"
#include "test_registry.h"

#include <sceneapi/LightFileFactory.h>
#include <sceneapi/LightModule.h>
#include <sceneapi/RepeatLinkFactory.h>
#include <sceneapi/installations.h>
#include <sceneapi/quorvexlive_loader.h>
#include <sceneapi/tavSceneapi_oo.h>

#include "os/os.h"

#include <fstream>
#include <memory>

#ifndef _WIN32
#include "renderer_fixture.h"

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#endif

namespace fs = std::filesystem;
using testreg::Root;

namespace {

const std::string file_header =
    "//---tavrin:dal:7---\n//---import:dal:1---\n//---id:1---\n// This is a Quorvex scene file\n\n";

// What the plug-in sends for a part: the module's options, the top group with
// its flags and attribute, an instance group, a mesh with binary arrays and a
// material with an anonymous shader.
void send_part(tav::tavSceneapi_oo& w, const std::string& top, std::size_t vertices) {
    tavScene_api* api = w.api();
    tav::DefaultRTModule module;
    module.set_meter_scale(1000.0f);
    w.apply_module(&module);
    w.begin_group(top);
    w.flags(0x8000);
    api->attribute("process identifier", "4711");
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    w.begin_group("caf\xc3\xa9 \"1\"");
    w.transform(identity);
    api->begin_object("body", true);
    api->begin_geometry("triangles");
    std::vector<tav::tavSceneapi_oo::Point3> points(vertices);
    std::vector<int32_t> indices(vertices);
    for (std::size_t k = 0; k < vertices; ++k) {
        points[k] = {static_cast<float>(k), 0.5f, -1.0f};
        indices[k] = static_cast<int32_t>(k);
    }
    w.set_param("vertices", points);
    w.set_param("indices", indices);
    w.set_param("uv", std::vector<float>{0.0f, 1.0f});
    api->end_geometry();
    api->begin_material("M", true);
    api->begin_shader(nullptr, "tav_diffuse");
    const float grey[3] = {0.8f, 0.8f, 0.8f};
    api->parameter("diffuse", 1, grey);
    api->end_shader();
    api->shader_inline(0, api->shader_buffer());
    api->end_material();
    api->end_object();
    api->raw_text("// 1 face\n");
    w.end_group();
    w.end_group();
}

class LiveLink : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef _WIN32
        // Renderers the host starts are detached from it; as their subreaper
        // the test collects them itself, so none is left behind.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
        resources_ = fixture::install_renderer(registry_, RENDERER_PATH, LIVE_LIBRARY_PATH).resources;
        // Long enough for the test; ended by the test itself before that.
        testreg::set_env("QUORVEX_RENDERER_IDLE_MS", "30000");
    }
    void TearDown() override {
        release_live_loader();
        fixture::stop_all(resources_);
        EXPECT_TRUE(running().empty()) << "a renderer was left running";
        testreg::set_env("QUORVEX_RENDERER_IDLE_MS", "");
    }

    std::vector<quorvex::renderer::Announcement> running() const { return fixture::running_in(resources_); }
    std::vector<fs::path> received() const { return fixture::received_scenes(resources_); }
    static void prepare(tav::RepeatLinkFactory& f, const std::string& name, bool any) {
        f.set_version_range(8, 8);
        f.set_scene_name(name);
        f.set_accept_any_instance(any);
        f.set_retry(800, 25);  // a real process comes up (under Wine too): poll often, long enough
    }

    testreg::TestRegistry registry_;
    fs::path resources_;
};

TEST_F(LiveLink, StartsTheRendererAndTheSceneArrivesAsTheFileHoldsIt) {
    ASSERT_TRUE(running().empty());
    {
        tav::RepeatLinkFactory factory;
        prepare(factory, "P", false);
        tav::tavSceneapi_oo wrapper(&factory);
        ASSERT_NE(wrapper.api(), nullptr) << factory.last_error;
        EXPECT_FALSE(factory.found_named_scene());
        EXPECT_EQ(factory.last_error, "");
        ASSERT_EQ(running().size(), 1u);
        send_part(wrapper, "P", 1000);
        EXPECT_TRUE(factory.finish());  // the renderer confirmed the end of the scene
    }
    const fs::path file = registry_.dir() / "same.scene";
    {
        tav::LightFileFactory factory(file.u8string());
        tav::tavSceneapi_oo wrapper(&factory);
        send_part(wrapper, "P", 1000);
    }
    const std::string written = read_all(file);
    ASSERT_EQ(written.compare(0, file_header.size(), file_header), 0);
    const std::vector<fs::path> scenes = received();
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_TRUE(read_all(scenes[0]) == written.substr(file_header.size())) << "the renderer received other bytes";

    // A second factory asking for the part finds the renderer that holds it.
    tav::RepeatLinkFactory again;
    prepare(again, "P", true);
    ASSERT_NE(again.get_api(), nullptr) << again.last_error;
    EXPECT_TRUE(again.found_named_scene());
    EXPECT_EQ(running().size(), 1u);
}

// Ends the renderer at once: SIGKILL, or TerminateProcess on Windows.
void kill_renderer(int64_t pid) {
#ifdef _WIN32
    quorvex::renderer::terminate_process(pid);
#else
    ::kill(static_cast<pid_t>(pid), SIGKILL);
#endif
}

// A renderer killed or stopped while the scene streams: the host goes on, is
// held no longer than the send wait, and the link's end tells that the scene
// did not arrive, whether the rest of it fits the socket buffers or not.
// Windows stops no process: there a renderer is only killed.
TEST_F(LiveLink, ARendererKilledOrStoppedInMidStreamIsABrokenLink) {
    testreg::set_env("QUORVEX_LIVE_SEND_MS", "100");
    const struct {
        bool stopped;
        std::size_t vertices;
    } cases[] = {{false, 10},
                 {false, 100000},
#ifndef _WIN32
                 {true, 10},
                 {true, 100000}
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stopped ? "stopped, " : "killed, ") + std::to_string(c.vertices) + " vertices");
        tav::RepeatLinkFactory factory;
        prepare(factory, "", false);
        tav::tavSceneapi_oo wrapper(&factory);
        ASSERT_NE(wrapper.api(), nullptr) << factory.last_error;
        ASSERT_EQ(running().size(), 1u);
        const int64_t pid = running()[0].process_id;
        send_part(wrapper, "first", 100);
#ifndef _WIN32
        if (c.stopped) ::kill(static_cast<pid_t>(pid), SIGSTOP);
#endif
        if (!c.stopped) {
            kill_renderer(pid);
            ASSERT_TRUE(fixture::eventually([&] { return !quorvex::renderer::process_alive(pid); }));
        }
        // Far more than the socket buffers hold, or far less.
        for (int k = 0; k < 20; ++k) send_part(wrapper, "after", c.vertices);
        EXPECT_FALSE(factory.finish());
        EXPECT_EQ(factory.api, nullptr);
        EXPECT_EQ(live_loader, nullptr);
        kill_renderer(pid);
        ASSERT_TRUE(fixture::eventually([&] { return !quorvex::renderer::process_alive(pid); }));
        fixture::stop_all(resources_);
        EXPECT_TRUE(received().empty());
    }
    testreg::set_env("QUORVEX_LIVE_SEND_MS", "");
}

#ifndef _WIN32
// Whatever else listens on the registry's ports is no renderer: one that says
// nothing, one that greets in its own way, one that closes at once.
TEST_F(LiveLink, AProgramOnTheFallbackPortsThatIsNoRendererIsNotLinked) {
    setenv("QUORVEX_LIVE_HELLO_MS", "100", 1);
    const fs::path quiet = registry_.dir() / "bin" / "quiet";
    fs::copy_file("/bin/true", quiet);  // starts, never listens
    registry_.set_string(Root::current_user, L"Quorvex 8", L"BinName", quiet.wstring());
    int32_t first = -1, last = -1;
    ASSERT_EQ(read_live_link_ports(5, 20, first, last), 0);
    for (const std::string banner : {"", "SSH-2.0-OpenSSH_9.2\r\n", "(close)"}) {
        SCOPED_TRACE(banner);
        const int listener = fixture::bind_loopback(first);
        ASSERT_GE(listener, 0);
        std::unique_ptr<fixture::Peer> service;
        if (!banner.empty()) {  // else the kernel accepts and nobody ever answers
            service.reset(new fixture::Peer(listener, [&](int fd) {
                if (banner != "(close)") {
                    const ssize_t sent = ::send(fd, banner.data(), banner.size(), MSG_NOSIGNAL);
                    (void)sent;
                    char buffer[256];
                    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
                    }
                }
                ::close(fd);
            }));
        }
        tav::RepeatLinkFactory factory;
        prepare(factory, "", false);
        factory.set_retry(2, 1);
        EXPECT_EQ(factory.get_api(), nullptr);
        EXPECT_EQ(factory.last_error,
                  "Failed to connect. Could not connect on any known port. Please check your Quorvex installation "
                  "and Duva Dide settings.");
        service.reset();
        ::close(listener);
    }
    unsetenv("QUORVEX_LIVE_HELLO_MS");
}

// A listed renderer that takes the query and never answers costs one query
// of the search, not one per poll.
TEST_F(LiveLink, ARendererThatStopsAnsweringQueriesIsAskedOnce) {
    setenv("QUORVEX_LIVE_QUERY_MS", "50", 1);
    const fs::path quiet = registry_.dir() / "bin" / "quiet";
    fs::copy_file("/bin/true", quiet);
    registry_.set_string(Root::current_user, L"Quorvex 8", L"BinName", quiet.wstring());
    const int listener = fixture::bind_loopback(0);
    ASSERT_GE(listener, 0);
    {
        fixture::AnnouncedProcess silent(quorvex::renderer::announcement_folder(resources_.string()),
                                         fixture::port_of(listener));
        ASSERT_EQ(running().size(), 1u);
        tav::RepeatLinkFactory factory;
        prepare(factory, "", false);
        factory.set_retry(6, 1);
        EXPECT_EQ(factory.get_api(), nullptr);
    }
    ::fcntl(listener, F_SETFL, O_NONBLOCK);
    int queries = 0;
    for (int fd; (fd = ::accept(listener, nullptr, nullptr)) >= 0; ++queries) ::close(fd);
    EXPECT_EQ(queries, 1);
    ::close(listener);
    unsetenv("QUORVEX_LIVE_QUERY_MS");
}

#endif  // the fixtures of these are POSIX sockets and processes

TEST_F(LiveLink, ARendererThatDoesNotComeUpLeavesItsText) {
    const fs::path text_file = registry_.dir() / "bin" / "not-a-program";
    std::ofstream(text_file) << "text";
#ifndef _WIN32
    const fs::path quiet = registry_.dir() / "bin" / "quiet";
    fs::copy_file("/bin/true", quiet);  // starts, never listens
#endif
    const struct {
        fs::path bin_name;
        std::string error;
    } cases[] = {
        {text_file, "Failed to connect. Unabled to launch Quorvex. Please check your Quorvex installation."},
#ifndef _WIN32
        {quiet,
         "Failed to connect. Could not connect on any known port. Please check your Quorvex installation "
         "and Duva Dide settings."},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bin_name.string());
        registry_.set_string(Root::current_user, L"Quorvex 8", L"BinName", c.bin_name.wstring());
        tav::RepeatLinkFactory factory;
        prepare(factory, "", false);
        factory.set_retry(3, 1);
        EXPECT_EQ(factory.get_api(), nullptr);
        EXPECT_EQ(factory.last_error, c.error);
        EXPECT_NE(live_loader, nullptr);  // kept for the next connect
    }
}

}  // namespace
