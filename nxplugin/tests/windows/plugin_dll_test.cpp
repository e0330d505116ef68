// The deliverables as NX on Windows meets them: each DLL copied into a folder
// whose name is not ASCII, loaded with LoadLibraryW, reached only through its
// three entry points and driven by menu actions on the NX replacement, with
// the kit's in-memory backend reading what the JT export wrote and, for a
// render, the Windows renderer replacement.
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <NXOpen/NXOpenAll.hxx>
#include <nxsim/nxsim.hxx>
#include <sceneapi/quorvexlive_loader.h>

#include "os/os.h"
#include "renderer_installation.h"
#include "scratch_dir.h"
#include "test_registry.h"
#include "walk_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kActions = {"QUORVEX8_RENDER", "QUORVEX8_UPDATE", "QUORVEX8_MANUAL_UPDATE",
                                           "QUORVEX8_SETTINGS"};

size_t count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// One deliverable loaded from its own copy with LoadLibraryW, and its entry points.
struct LoadedDll {
    tav::os::Library module = nullptr;
    void (*ufsta)(char*, int*, int) = nullptr;
    int (*askUnload)() = nullptr;
    void (*cleanup)() = nullptr;

    bool bound() const { return module && ufsta && askUnload && cleanup; }
    void start() const {
        char param[1] = {0};
        int code = 0;
        ufsta(param, &code, 0);
    }
};

class PluginDll : public ::testing::Test {
protected:
    void SetUp() override {
        nxsim::reset();
        nxsim::clearMessageBoxes();
        temp_ = scratch_.path() / fs::u8path("temp \xc3\xa9");
        fs::create_directories(temp_);
        _wputenv_s(L"TMP", temp_.c_str());
        _wputenv_s(L"TEMP", temp_.c_str());
        kit_.reset();  // the old kit goes first: it removes the backend it registered
        kit_.reset(new dtk::mem::Kit);

        // NX: asm (root "ASM") with A1 (part a) and B1 (part b); the kit reads
        // the JT file as the same assembly.
        NXOpen::Part* asmPart = nxsim::createPart("asm");
        NXOpen::Assemblies::Component* root = nxsim::setRootComponent(asmPart, "ASM");
        nxsim::addComponent(root, "A1", nxsim::createPart("a"));
        nxsim::addComponent(root, "B1", nxsim::createPart("b"));
        nxsim::setWorkPart(asmPart);
        nxsim::setDisplayPart(asmPart);
        auto document = Dtk_Make<dtk::mem::Document>();
        document->root = walktest::prototype(
            100, {walktest::instance(walktest::prototype(1)), walktest::instance(walktest::prototype(2))});
        kitDocument_ = document;
        nxsim::setJtWriter([this](const nxsim::JtExport& request) {
            std::ofstream(fs::u8path(request.outputFile)) << "JT";
            kit_->AddFile(request.outputFile, kitDocument_);
        });
    }

    // The session goes before the libraries: it holds the plug-in's handlers.
    // Every renderer a test started is ended.
    void TearDown() override {
        release_live_loader();
        if (!rendererResources_.empty()) {
            fixture::stop_all(rendererResources_);
            EXPECT_TRUE(fixture::running_in(rendererResources_).empty()) << "a renderer was left running";
            rendererResources_.clear();
            testreg::set_env("QUORVEX_RENDERER_IDLE_MS", "");
        }
        nxsim::reset();
        for (const LoadedDll& dll : loaded_) tav::os::free_library(dll.module);
        loaded_.clear();
        kit_.reset();
    }

    const LoadedDll& load(const std::string& deliverable, bool withDialogs = true) {
        LoadedDll dll;
        dll.module = tav::os::load_library(copy(deliverable, withDialogs).wstring());
        dll.ufsta = reinterpret_cast<void (*)(char*, int*, int)>(tav::os::library_symbol(dll.module, "ufsta"));
        dll.askUnload = reinterpret_cast<int (*)()>(tav::os::library_symbol(dll.module, "ufusr_ask_unload"));
        dll.cleanup = reinterpret_cast<void (*)()>(tav::os::library_symbol(dll.module, "ufusr_cleanup"));
        loaded_.push_back(dll);
        return loaded_.back();
    }

    // The deliverable, with the dialog files unless told otherwise, copied
    // into a folder of its own.
    fs::path copy(const std::string& deliverable, bool withDialogs = true) {
        const fs::path folder = scratch_.path() / fs::u8path("NX \xc3\xbc " + deliverable);
        fs::create_directories(folder);
        const std::string file = deliverable + ".dll";
        fs::copy_file(fs::path(QUORVEX_DELIVERABLE_DIR) / file, folder / file);
        if (withDialogs) copyDialogs(folder);
        return folder / file;
    }
    static void copyDialogs(const fs::path& folder) {
        for (const char* name : {"manual_selection.dlx", "settings.dlx"})
            fs::copy_file(fs::path(QUORVEX_DIALOG_SOURCE_DIR) / name, folder / name);
    }

    ScratchDir scratch_;
    testreg::TestRegistry registry_;  // empty: no renderer installed
    fs::path temp_;
    std::unique_ptr<dtk::mem::Kit> kit_;
    Dtk_MainDocPtr kitDocument_;
    std::deque<LoadedDll> loaded_;  // references to its elements stay valid
    fs::path rendererResources_;    // of the installed renderer, if any
};

// Each deliverable starts, finds its dialog files beside itself, writes the
// part to a scene file through the settings dialog with its own JT
// tessellation option, and unloads.
TEST_F(PluginDll, EveryDeliverableLoadsExportsWithItsOptionAndUnloads) {
    const struct {
        const char* deliverable;
        int tessOption;
    } cases[] = {{"quorvex8_nx8.5_plugin", 1}, {"quorvex8_nx9_plugin", 1},  {"quorvex8_nx10_plugin", 2},
                 {"quorvex8_nx11_plugin", 2},  {"quorvex8_nx12_plugin", 2}, {"quorvex8_nx_plugin", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deliverable);
        SetUp();
        {
            const LoadedDll& dll = load(c.deliverable);
            ASSERT_TRUE(dll.bound());
            dll.start();
            EXPECT_EQ(nxsim::menuActionNames(), kActions);
            ASSERT_NE(nxsim::findUserDefinedClass("Quorvex_Update_UDO"), nullptr);

            const fs::path scene =
                scratch_.path() / fs::u8path(std::string("sc\xc3\xa8ne ") + c.deliverable + ".scene");
            nxsim::onNextShow([&](nxsim::DialogDriver& user) {
                user.setPath("qsfFileBrowser", scene.u8string());
                EXPECT_EQ(user.update("exportButton"), 0);
            });
            EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_SETTINGS"), 0);
            const std::string text = read_all(scene);
            EXPECT_EQ(count(text, "geometry \"triangles\""), 3u);
            ASSERT_EQ(nxsim::messageBoxes().size(), 1u);
            EXPECT_EQ(nxsim::messageBoxes()[0].text, "Export complete.");

            ASSERT_EQ(nxsim::jtCreators().size(), 1u);
            const nxsim::JtCreatorRecord& jt = nxsim::jtCreators()[0];
            EXPECT_TRUE(jt.committed);
            ASSERT_FALSE(jt.levels.empty());
            for (const nxsim::JtLevel& level : jt.levels) EXPECT_EQ(level.tessOption, c.tessOption);
            // The JT file went to the user's temporary folder and is gone again.
            EXPECT_EQ(fs::path(fs::u8path(jt.outputFile)).parent_path(), temp_);
            EXPECT_FALSE(fs::exists(fs::u8path(jt.outputFile)));

            dll.cleanup();
            EXPECT_EQ(dll.askUnload(), 3);
        }
        TearDown();
    }
}

// The dialog files come from the folder QUORVEX_DIALOG_DIR names, a Windows
// path without its closing separator, when none lie beside the library.
TEST_F(PluginDll, DialogFilesComeFromTheNamedFolder) {
    const fs::path dialogs = scratch_.path() / "dialogs";
    fs::create_directories(dialogs);
    copyDialogs(dialogs);
    testreg::set_env("QUORVEX_DIALOG_DIR", dialogs.string());
    const LoadedDll& dll = load("quorvex8_nx_plugin", false);
    ASSERT_TRUE(dll.bound());
    dll.start();
    bool shown = false;
    nxsim::onNextShow([&](nxsim::DialogDriver& user) { shown = user.cancel() == 0; });
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_SETTINGS"), 0);
    testreg::set_env("QUORVEX_DIALOG_DIR", "");
    EXPECT_TRUE(shown);
    EXPECT_TRUE(nxsim::messageBoxes().empty()) << nxsim::messageBoxes()[0].text;
    EXPECT_EQ(dll.askUnload(), 3);
}

// The JT export finds NX's configuration below UGII_BASE_DIR by a Windows
// path and hands NX a copy with the file format forced.
TEST_F(PluginDll, TheJtExportCopiesTheConfigurationFoundBelowTheBaseFolder) {
    const fs::path base = scratch_.path() / "NX";
    fs::create_directories(base / "pvtrans");
    std::ofstream(base / "pvtrans" / "tessUG.config", std::ios::binary) << "JtFileFormat \"8.1\"\nother\n";
    testreg::set_env("UGII_BASE_DIR", base.string());
    const LoadedDll& dll = load("quorvex8_nx_plugin");
    ASSERT_TRUE(dll.bound());
    dll.start();
    const fs::path scene = scratch_.path() / "export.scene";
    nxsim::onNextShow([&](nxsim::DialogDriver& user) {
        user.setPath("qsfFileBrowser", scene.u8string());
        EXPECT_EQ(user.update("exportButton"), 0);
    });
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_SETTINGS"), 0);
    testreg::set_env("UGII_BASE_DIR", "");
    ASSERT_EQ(nxsim::jtCreators().size(), 1u);
    // Both are text streams: on Windows each line of the copy ends in CR LF.
    EXPECT_EQ(nxsim::jtCreators()[0].configText, "JtFileFormat \"9\"\r\nother\r\n");
    EXPECT_EQ(fs::u8path(nxsim::jtCreators()[0].configFile), temp_ / "tessUG.config");
    EXPECT_FALSE(fs::exists(temp_ / "tessUG.config"));  // removed after the export
    EXPECT_EQ(dll.askUnload(), 3);
}

// The installation lookup runs on the real registry: none there, the action
// fails with the loader's text.
TEST_F(PluginDll, RenderWithoutAnInstallationIsShownAndFails) {
    const LoadedDll& dll = load("quorvex8_nx_plugin");
    ASSERT_TRUE(dll.bound());
    dll.start();
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_RENDER"), 4);
    ASSERT_EQ(nxsim::messageBoxes().size(), 1u);
    EXPECT_EQ(nxsim::messageBoxes()[0].title, "Quorvex plugin");
    EXPECT_EQ(nxsim::messageBoxes()[0].text,
              "Failed to connect. Could not get a scene api. Please check your Quorvex installation.\n");
    EXPECT_EQ(dll.askUnload(), 3);
}

// Render through the DLL: the plug-in's live link finds the running renderer
// through the real registry and the scene arrives.
TEST_F(PluginDll, RenderOfTheAssemblyArrivesAtTheWindowsRenderer) {
    const fixture::Installation installed = fixture::install_renderer(registry_, RENDERER_PATH, LIVE_LIBRARY_PATH);
    rendererResources_ = installed.resources;
    testreg::set_env("QUORVEX_RENDERER_IDLE_MS", "60000");  // ended by the test long before
    // Started by the test, so the plug-in's link finds it without waiting for a start.
    ASSERT_TRUE(tav::os::start_process(installed.bin_name.wstring()));
    ASSERT_TRUE(fixture::eventually([&] { return fixture::running_in(installed.resources).size() == 1; }, 20000));
    const LoadedDll& dll = load("quorvex8_nx_plugin");
    ASSERT_TRUE(dll.bound());
    dll.start();
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_RENDER"), 0);
    EXPECT_TRUE(nxsim::messageBoxes().empty()) << nxsim::messageBoxes()[0].text;
    ASSERT_TRUE(fixture::eventually([&] { return !fixture::received_scenes(installed.resources).empty(); }));
    const std::string scene = read_all(fixture::received_scenes(installed.resources)[0]);
    EXPECT_EQ(count(scene, "group \"asm\""), 1u);
    EXPECT_EQ(count(scene, "group \"A1\""), 1u);
    EXPECT_EQ(count(scene, "group \"B1\""), 1u);
    EXPECT_EQ(count(scene, "geometry \"triangles\""), 3u);
    EXPECT_EQ(dll.askUnload(), 3);
}

}  // namespace
