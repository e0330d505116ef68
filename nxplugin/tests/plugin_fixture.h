// A deliverable loaded as NX loads it: a fresh copy of the library per test
// (so that its process-wide state starts at zero), dlopen, ufsta, and the
// menu actions pressed by name. The test reads the application's fields
// through the header but runs only the library's code. Around it: an NX session with a small
// assembly, the kit's in-memory backend reading what the JT export wrote, an
// empty registry, a temporary folder of the test's own and, on request, a
// running renderer.
#pragma once

#include <dlfcn.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nxsim/nxsim.hxx>

#include "QuorvexApplication.h"
#include "TestHooks.h"
#include "announce.h"
#include "renderer_fixture.h"
#include "renderer_installation.h"
#include "scratch_dir.h"
#include "test_registry.h"
#include "walk_fixture.h"

namespace plugintest {

namespace fs = std::filesystem;

inline std::vector<uint32_t>& pauses() {
    static std::vector<uint32_t> recorded;
    return recorded;
}
inline void recordPause(uint32_t ms) { pauses().push_back(ms); }

inline size_t count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

const char* const kDeliverables[] = {"quorvex8_nx8.5_plugin", "quorvex8_nx9_plugin",  "quorvex8_nx10_plugin",
                                     "quorvex8_nx11_plugin",  "quorvex8_nx12_plugin", "quorvex8_nx_plugin"};
const std::vector<std::string> kActions = {"QUORVEX8_RENDER", "QUORVEX8_UPDATE", "QUORVEX8_MANUAL_UPDATE",
                                           "QUORVEX8_SETTINGS"};

// One loaded copy of a deliverable and the symbols NX and the tests reach.
struct Plugin {
    void* handle = nullptr;
    void (*ufsta)(char*, int*, int) = nullptr;
    int (*askUnload)() = nullptr;
    void (*cleanup)() = nullptr;
    QuorvexApplication** application = nullptr;
    void (**pause)(uint32_t) = nullptr;
    int32_t* menuActionsRegistered = nullptr;
    NXOpen::UserDefinedObjects::UserDefinedClass** updateObjectClass = nullptr;
    NXOpen::ListingWindow** listingWindow = nullptr;
    // The library's own export action, called on its application object.
    bool (*runExportOf)(QuorvexApplication*, ExportMode) = nullptr;

    void start() {
        char param[1] = {0};
        int code = 0;
        ufsta(param, &code, 0);
    }
    QuorvexApplication& app() const { return **application; }
    bool runExport(ExportMode mode) const { return runExportOf(*application, mode); }
};

class PluginTest : public ::testing::Test {
public:
    PluginTest() {
        if (const char* old = std::getenv("TMPDIR")) oldTmp_.reset(new std::string(old));
    }
    ~PluginTest() override {
        if (oldTmp_)
            setenv("TMPDIR", oldTmp_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    void SetUp() override {
        nxsim::reset();
        nxsim::clearMessageBoxes();
        pauses().clear();
        temp_ = scratch_.path() / "temp";
        fs::remove_all(temp_);
        fs::create_directories(temp_);
        kit.reset();  // the old kit goes first: it removes the backend it registered
        kit.reset(new dtk::mem::Kit);
        jtFiles.clear();
        setenv("TMPDIR", temp_.c_str(), 1);
        unsetenv("QUORVEX_DIALOG_DIR");

        // NX: asm (root "ASM") with A1 (part a) and B1 (part b).
        asmPart = nxsim::createPart("asm");
        a = nxsim::createPart("a");
        b = nxsim::createPart("b");
        root = nxsim::setRootComponent(asmPart, "ASM");
        a1 = nxsim::addComponent(root, "A1", a);
        b1 = nxsim::addComponent(root, "B1", b);
        nxsim::setWorkPart(asmPart);
        nxsim::setDisplayPart(asmPart);
        // The kit reads the JT file as the same assembly: the root prototype
        // (mesh 100) with an instance of a (mesh 1) and of b (mesh 2).
        document = Dtk_Make<dtk::mem::Document>();
        document->root = walktest::prototype(
            100, {walktest::instance(walktest::prototype(1)), walktest::instance(walktest::prototype(2))});
        kitDocument = document;
        nxsim::setJtWriter([this](const nxsim::JtExport& request) {
            std::ofstream(request.outputFile) << "JT of " << request.displayPart->Leaf().GetUTF8Text();
            kit->AddFile(request.outputFile, kitDocument);
            jtFiles.push_back(request.outputFile);
        });
    }

    void TearDown() override {
        for (Plugin& plugin : loaded_) {
            if (!plugin.application || *plugin.application) plugin.askUnload();
        }
        nxsim::reset();
        for (Plugin& plugin : loaded_) dlclose(plugin.handle);
        loaded_.clear();
        kit.reset();
        unsetenv("QUORVEX_DIALOG_DIR");
    }

    // A fresh copy of the deliverable's test build, with the dialog files
    // beside it unless told otherwise, loaded and bound: the entry points as
    // NX finds them, the rest through the build's hook table.
    // shipped: the deliverable itself, reached only through its entry points.
    Plugin& load(const std::string& deliverable = "quorvex8_nx_plugin", bool withDialogs = true, bool shipped = false) {
        static int loads = 0;
        const fs::path folder = scratch_.path() / ("load" + std::to_string(++loads));
        fs::create_directories(folder);
        const std::string file = deliverable + (shipped ? "" : "_testhooks") + QUORVEX_DELIVERABLE_SUFFIX;
        fs::copy_file(fs::path(QUORVEX_DELIVERABLE_DIR) / file, folder / file);
        if (withDialogs) copyDialogs(folder);
        Plugin plugin;
        plugin.handle = dlopen((folder / file).c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(plugin.handle, nullptr) << dlerror();
        if (!plugin.handle) throw std::runtime_error("cannot load " + file);
        auto symbol = [&](const char* name) {
            void* address = dlsym(plugin.handle, name);
            EXPECT_NE(address, nullptr) << name << " is not exported by " << file;
            if (!address) throw std::runtime_error(std::string(name) + " is not exported by " + file);
            return address;
        };
        plugin.ufsta = reinterpret_cast<void (*)(char*, int*, int)>(symbol("ufsta"));
        plugin.askUnload = reinterpret_cast<int (*)()>(symbol("ufusr_ask_unload"));
        plugin.cleanup = reinterpret_cast<void (*)()>(symbol("ufusr_cleanup"));
        if (shipped) {
            loaded_.push_back(plugin);
            return loaded_.back();
        }
        const QuorvexTestHooks& hooks = *reinterpret_cast<QuorvexTestHooksFunction>(symbol("quorvex_test_hooks"))();
        plugin.application = hooks.application;
        plugin.pause = hooks.pause;
        plugin.menuActionsRegistered = hooks.menuActionsRegistered;
        plugin.updateObjectClass = hooks.updateObjectClass;
        plugin.listingWindow = hooks.listingWindow;
        plugin.runExportOf = hooks.runExport;
        if (plugin.pause) *plugin.pause = recordPause;
        loaded_.push_back(plugin);
        return loaded_.back();
    }

    // Loaded and started: the plug-in as NX has it after its start.
    Plugin& started() {
        Plugin& plugin = load();
        plugin.start();
        return plugin;
    }

    static void copyDialogs(const fs::path& folder) {
        for (const char* name : {"manual_selection.dlx", "settings.dlx"})
            fs::copy_file(fs::path(QUORVEX_DIALOG_SOURCE_DIR) / name, folder / name,
                          fs::copy_options::overwrite_existing);
    }

    // Files of the temporary folder with that extension.
    std::vector<fs::path> tempFiles(const std::string& extension) const {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(temp_))
            if (entry.path().extension() == extension) out.push_back(entry.path());
        return out;
    }

    std::vector<nxsim::MessageBoxRecord> messages() const { return nxsim::messageBoxes(); }

    // The linear tolerances the kit's tessellator was given, one per action.
    std::vector<double> tolerances() const {
        std::vector<double> out;
        for (const auto& call : kit->tessellatorCalls)
            if (call.name == "tolerance") out.push_back(call.value);
        return out;
    }
    // The linear tolerance that a quality gives: 1 / (c * c / 20 + 1) with c = 100 quality.
    static double toleranceOf(double quality) {
        const double c = quality * 100.0;
        return double(1.0f / float(c * c / 20.0 + 1.0));
    }

    ScratchDir scratch_;
    testreg::TestRegistry registry_;  // empty: no renderer installed
    fs::path temp_;
    std::unique_ptr<std::string> oldTmp_;
    std::deque<Plugin> loaded_;  // references to its elements stay valid
    std::unique_ptr<dtk::mem::Kit> kit;
    Dtk_SmartPtr<dtk::mem::Document> document;
    Dtk_MainDocPtr kitDocument;  // what the kit reads from the next JT file
    std::vector<std::string> jtFiles;
    NXOpen::Part *asmPart = nullptr, *a = nullptr, *b = nullptr;
    NXOpen::Assemblies::Component *root = nullptr, *a1 = nullptr, *b1 = nullptr;
};

// With an installation of the renderer whose process runs already, started
// by the test: the live link finds it without waiting for a start.
class RendererTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        // Renderers that the plug-in might start are detached from it; as
        // their subreaper the test collects them.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        const fixture::Installation installed = fixture::install_renderer(registry_, RENDERER_PATH, LIVE_LIBRARY_PATH);
        resources_ = installed.resources;
        setenv("QUORVEX_RENDERER_IDLE_MS", "60000", 1);
        renderer_.reset(new fixture::Process(installed.bin_name.string()));
        ASSERT_TRUE(fixture::eventually([&] { return running().size() == 1; })) << "the renderer did not come up";
    }
    void TearDown() override {
        PluginTest::TearDown();
        renderer_.reset();
        fixture::stop_all(resources_);
        unsetenv("QUORVEX_RENDERER_IDLE_MS");
    }

    std::vector<quorvex::renderer::Announcement> running() const { return fixture::running_in(resources_); }
    // The scenes the renderer received so far, in order.
    std::vector<std::string> received() const {
        std::vector<std::string> out;
        for (const fs::path& f : fixture::received_scenes(resources_)) out.push_back(read_all(f));
        return out;
    }
    // The next scene to arrive after n received ones.
    std::string nextScene(size_t n) {
        EXPECT_TRUE(fixture::eventually([&] { return received().size() > n; })) << "no scene arrived";
        std::vector<std::string> scenes = received();
        return scenes.size() > n ? scenes[n] : std::string();
    }

    fs::path resources_;
    std::unique_ptr<fixture::Process> renderer_;
};

}  // namespace plugintest
