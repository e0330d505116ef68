// Render, update and manual update through the live link into a running
// renderer process, as a user presses them.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>

#include <NXOpen/NXOpenAll.hxx>

#include "plugin_fixture.h"

namespace plugintest {
namespace {

std::string processIdentifier() {
    char text[64];
    std::snprintf(text, sizeof text, "\"process identifier\" \"NX, %#x\"", static_cast<unsigned>(::getpid()));
    return text;
}

// The mesh objects of a scene by the component they stand for.
std::vector<std::string> objects(const std::string& scene) {
    std::vector<std::string> out;
    for (const char* name : {"A1", "B1", "ASM"})
        for (size_t n = count(scene, std::string("object \"") + name + "\""); n > 0; --n) out.push_back(name);
    return out;
}

bool cameraAdjusted(const std::string& scene) {
    const bool camera = count(scene, "\"import_adjust_camera\" on,") == 1;
    const bool ground = count(scene, "\"import_snap_to_ground\" on,") == 1;
    EXPECT_EQ(camera, ground);
    return camera;
}

typedef std::vector<std::string> Names;

TEST_F(RendererTest, RenderOfASmallAssemblyArrivesAtTheRenderer) {
    Plugin& plugin = started();
    plugin.app().changes.modifiedNames.insert("b");
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_RENDER"), 0);
    EXPECT_TRUE(messages().empty()) << messages()[0].text;
    const std::string scene = nextScene(0);
    EXPECT_EQ(count(scene, "group \"asm\""), 1u);
    EXPECT_EQ(count(scene, "group \"A1\""), 1u);
    EXPECT_EQ(count(scene, "group \"B1\""), 1u);
    EXPECT_EQ(count(scene, processIdentifier()), 1u) << processIdentifier();
    EXPECT_EQ(objects(scene), (Names{"A1", "B1", "ASM"}));
    EXPECT_TRUE(cameraAdjusted(scene));
    for (const char* option : {"\"import_center_geometry\" off,", "\"import_keep_original\" on,", "\"import_mode\" on,",
                               "\"meter_scale\" 1000,"})
        EXPECT_EQ(count(scene, option), 1u) << option;
    EXPECT_EQ(pauses(), (std::vector<uint32_t>{100}));
    // The kit read the JT file, which is gone now with the part's log file.
    ASSERT_EQ(jtFiles.size(), 1u);
    EXPECT_EQ(kit->opened, (std::vector<std::string>{jtFiles[0]}));
    EXPECT_FALSE(fs::exists(jtFiles[0]));
    EXPECT_EQ(tempFiles(".tmp").size(), 1u);
    EXPECT_TRUE(plugin.app().changes.modifiedNames.empty());
    EXPECT_EQ(nxsim::partModifiedHandlerCount(), 1);
    EXPECT_EQ(nxsim::ufTerminateCount(), 1);
}

TEST_F(RendererTest, UpdateSendsTheTreeAndOnlyWhatChanged) {
    Plugin& plugin = started();
    QuorvexApplication& app = plugin.app();
    // The renderer holds no scene of the part yet: everything, camera adjusted.
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_UPDATE"), 0);
    std::string scene = nextScene(0);
    EXPECT_EQ(objects(scene), (Names{"A1", "B1", "ASM"}));
    EXPECT_TRUE(cameraAdjusted(scene));

    // The user edits part a in place; the renderer now holds the part's scene.
    nxsim::setWorkPart(a);
    nxsim::modifyPart(a);
    EXPECT_EQ(app.changes.modifiedNames, (std::set<std::string>{"a"}));
    app.changes.manualSelection.insert("b");
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_UPDATE"), 0);
    scene = nextScene(1);
    EXPECT_EQ(count(scene, "flags 32768"), 3u);  // the whole group tree
    EXPECT_EQ(count(scene, "transform"), 2u);
    EXPECT_EQ(objects(scene), (Names{"A1"}));  // geometry of the changed part only
    EXPECT_FALSE(cameraAdjusted(scene));
    EXPECT_TRUE(app.changes.modifiedNames.empty());
    EXPECT_TRUE(app.changes.manualSelection.empty());  // an update that reached a renderer empties it
    EXPECT_EQ(running().size(), 1u);
}

TEST_F(RendererTest, ManualUpdateSendsTheChosenPartsWithOrWithoutTheirComponents) {
    Plugin& plugin = started();
    QuorvexApplication& app = plugin.app();
    const struct {
        bool sub;
        Names sent;
    } cases[] = {{false, {"ASM"}}, {true, {"A1", "B1", "ASM"}}};
    size_t arrived = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sub);
        app.changes.modifiedNames = {"b"};
        nxsim::onNextShow([&](nxsim::DialogDriver& user) {
            user.selectObjects("selectPart0", {asmPart, asmPart});
            user.setToggle("subToggle", c.sub);
            user.setDouble("double0", 0.9);
            EXPECT_EQ(user.apply(), 0);
        });
        EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_MANUAL_UPDATE"), 0);
        const std::string scene = nextScene(arrived++);
        EXPECT_EQ(objects(scene), c.sent);
        EXPECT_EQ(count(scene, "flags 32768"), 3u);
        EXPECT_EQ(app.settings.includeSubComponents, c.sub);
        EXPECT_TRUE(app.changes.manualSelection.empty());
        EXPECT_EQ(app.settings.tessellationQuality, 0.2);
        EXPECT_EQ(app.changes.modifiedNames, (std::set<std::string>{"b"}));  // a manual update leaves them
    }
    // The dialog's quality reached the kit for each action.
    EXPECT_EQ(tolerances(), (std::vector<double>{toleranceOf(0.9), toleranceOf(0.9)}));
    EXPECT_TRUE(messages().empty());
}

// Whatever the test does while the plug-in pauses before the first attribute.
std::function<void()>& onPause() {
    static std::function<void()> action;
    return action;
}
void pauseHook(uint32_t ms) {
    recordPause(ms);
    if (onPause()) onPause()();
}

// A renderer killed or stopped in the middle of the render: the user is told
// that the scene did not arrive, the action fails and nothing is left behind.
TEST_F(RendererTest, ARendererThatDiesInMidRenderIsNoSuccess) {
    setenv("QUORVEX_LIVE_SEND_MS", "100", 1);
    const struct {
        const char* action;
        int signal_number;
    } cases[] = {{"QUORVEX8_RENDER", SIGKILL}, {"QUORVEX8_RENDER", SIGSTOP}, {"QUORVEX8_UPDATE", SIGSTOP}};
    Plugin& plugin = started();
    *plugin.pause = pauseHook;
    int actions = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + ", signal " + std::to_string(c.signal_number));
        if (!renderer_) {
            renderer_.reset(new fixture::Process((registry_.dir() / "bin" / "quorvex_renderer").string()));
            ASSERT_TRUE(fixture::eventually([&] { return running().size() == 1; }));
        }
        nxsim::clearMessageBoxes();
        plugin.app().changes.manualSelection = {"b"};
        const pid_t pid = renderer_->pid();
        onPause() = [&] { ::kill(pid, c.signal_number); };
        EXPECT_EQ(nxsim::pressMenuAction(c.action), 4);
        ++actions;
        onPause() = nullptr;
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].title, "Quorvex plugin");
        EXPECT_EQ(messages()[0].text, "The renderer stopped answering: the scene of \"asm\" did not reach it in full.");
        EXPECT_EQ(plugin.app().changes.manualSelection, (std::set<std::string>{"b"}));  // not sent: kept
        EXPECT_TRUE(tempFiles(".jt").empty());
        EXPECT_EQ(nxsim::partModifiedHandlerCount(), 1);
        EXPECT_EQ(nxsim::ufTerminateCount(), actions);
        renderer_.reset();
        fixture::stop_all(resources_);
        EXPECT_TRUE(received().empty());
    }
    unsetenv("QUORVEX_LIVE_SEND_MS");
}

}  // namespace
}  // namespace plugintest
