// The deliverables as NX meets them: start, unload, the menu actions, the
// change-tracking handlers and the export action's endings.
#include <cerrno>
#include <cstring>

#include <NXOpen/NXOpenAll.hxx>

#include "plugin_fixture.h"

namespace plugintest {
namespace {

using nxsim::MessageBoxRecord;

// ---- loading, start-up and unloading --------------------------------------------

TEST_F(PluginTest, EveryDeliverableLoadsAndRegistersItsActions) {
    for (const char* deliverable : kDeliverables) {
        SCOPED_TRACE(deliverable);
        nxsim::reset();
        Plugin& plugin = load(deliverable);
        EXPECT_EQ(*plugin.application, nullptr);
        plugin.start();
        ASSERT_NE(*plugin.application, nullptr);
        EXPECT_EQ(nxsim::menuActionNames(), kActions);
        EXPECT_EQ(*plugin.menuActionsRegistered, 1);
        EXPECT_EQ(nxsim::ufInitializeCount(), 1);
        EXPECT_NE(*plugin.listingWindow, nullptr);
        NXOpen::UserDefinedObjects::UserDefinedClass* udoClass = nxsim::findUserDefinedClass("Quorvex_Update_UDO");
        ASSERT_NE(udoClass, nullptr);
        EXPECT_EQ(*plugin.updateObjectClass, udoClass);
        EXPECT_STREQ(udoClass->FriendlyName().GetUTF8Text(), "Quorvex Update UDO");
        EXPECT_EQ(udoClass->AllowQueryClassFromName(),
                  NXOpen::UserDefinedObjects::UserDefinedClass::AllowQueryClassOnAndShared);
        EXPECT_EQ(nxsim::displayHandlerCount(udoClass), 1);
        EXPECT_EQ(nxsim::updateHandlerCount(udoClass), 1);
        // No part-modified handler before the first action.
        EXPECT_EQ(nxsim::partModifiedHandlerCount(), 0);
        // The settings dialog opens: the dialog files are found next to the library.
        EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_SETTINGS"), 0);
        plugin.cleanup();
        EXPECT_EQ(plugin.askUnload(), 3);
        EXPECT_EQ(*plugin.application, nullptr);
    }
}

// What NX loads: the three entry points and nothing else, enough to start,
// register the actions, open a dialog and unload.
TEST_F(PluginTest, EveryShippedDeliverableRunsThroughItsEntryPointsAlone) {
    for (const char* deliverable : kDeliverables) {
        SCOPED_TRACE(deliverable);
        nxsim::reset();
        Plugin& plugin = load(deliverable, true, true);
        for (const char* inside : {"theApplication", "quorvex_test_hooks", "exportPause"})
            EXPECT_EQ(dlsym(plugin.handle, inside), nullptr) << inside;
        plugin.start();
        EXPECT_EQ(nxsim::menuActionNames(), kActions);
        EXPECT_NE(nxsim::findUserDefinedClass("Quorvex_Update_UDO"), nullptr);
        EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_SETTINGS"), 0);
        plugin.cleanup();
        EXPECT_EQ(plugin.askUnload(), 3);
    }
}

TEST_F(PluginTest, FailingUfInitializeLeavesTheApplicationWithoutActions) {
    nxsim::failUfInitialize(7, "The license is not available");
    Plugin& plugin = load();
    testing::internal::CaptureStderr();
    plugin.start();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Caught exceptionThe license is not available\n");
    EXPECT_NE(*plugin.application, nullptr);
    EXPECT_TRUE(nxsim::menuActionNames().empty());
    EXPECT_EQ(*plugin.listingWindow, nullptr);
    EXPECT_EQ(*plugin.updateObjectClass, nullptr);
    EXPECT_EQ(nxsim::findUserDefinedClass("Quorvex_Update_UDO"), nullptr);
    EXPECT_EQ(plugin.askUnload(), 3);
}

TEST_F(PluginTest, ASecondStartRegistersNothingAgain) {
    Plugin& plugin = started();
    QuorvexApplication* first = *plugin.application;
    testing::internal::CaptureStderr();
    plugin.start();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(*plugin.application, first);
    EXPECT_EQ(nxsim::menuActionNames(), kActions);
    EXPECT_EQ(nxsim::ufInitializeCount(), 2);
    // NX's menu actions keep the first object; the test frees both through the library.
    EXPECT_EQ(plugin.askUnload(), 3);
    *plugin.application = first;
}

TEST_F(PluginTest, UnloadWithoutApplicationAnswers3) {
    Plugin& plugin = load();
    EXPECT_EQ(plugin.askUnload(), 3);
    EXPECT_EQ(*plugin.application, nullptr);
    plugin.cleanup();
}

TEST_F(PluginTest, AFailingMenuRegistrationIsReportedAndKeepsWhatWasRegistered) {
    nxsim::failAddMenuAction("QUORVEX8_MANUAL_UPDATE", "No menu file binds the action");
    Plugin& plugin = load();
    testing::internal::CaptureStderr();
    plugin.start();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Caught exceptionNo menu file binds the action\n");
    EXPECT_EQ(nxsim::menuActionNames(), (std::vector<std::string>{"QUORVEX8_RENDER", "QUORVEX8_UPDATE"}));
    EXPECT_EQ(*plugin.menuActionsRegistered, 0);
    // The start goes on: the user-defined object class is there.
    EXPECT_NE(*plugin.updateObjectClass, nullptr);
}

TEST_F(PluginTest, WithoutUserDefinedObjectsThereIsNoClassAndActionsStillRun) {
    nxsim::setUserDefinedClassManagerAvailable(false);
    Plugin& plugin = started();
    EXPECT_EQ(*plugin.updateObjectClass, nullptr);
    plugin.app().sceneFilePath = (scratch_.path() / "no-udo.scene").string();
    EXPECT_TRUE(plugin.runExport(ExportSceneFile));
}

// ---- change tracking ------------------------------------------------------------

TEST_F(PluginTest, ModificationsAreRecordedFromTheEndOfTheFirstActionOn) {
    Plugin& plugin = started();
    QuorvexApplication& app = plugin.app();
    nxsim::modifyPart(a);
    EXPECT_TRUE(app.changes.modifiedNames.empty());  // no handler before the first action

    nxsim::setDisplayPart(nullptr);
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_UPDATE"), 4);
    EXPECT_EQ(nxsim::partModifiedHandlerCount(), 1);
    nxsim::modifyPart(a);
    nxsim::modifyPart(a);
    nxsim::modifyPart(b);
    EXPECT_EQ(app.changes.modifiedNames, (std::set<std::string>{"a", "b"}));
}

TEST_F(PluginTest, UpdateObjectEventsRecordComponentsOnly) {
    Plugin& plugin = started();
    QuorvexApplication& app = plugin.app();
    auto* udo = asmPart->UserDefinedObjectManager()->CreateUserDefinedObject(*plugin.updateObjectClass);
    EXPECT_EQ(nxsim::fireUdoUpdate(udo, nullptr), 0);
    EXPECT_EQ(nxsim::fireUdoUpdate(udo, a), 0);  // a part, not a component
    EXPECT_TRUE(app.changes.modifiedNames.empty());
    EXPECT_EQ(nxsim::fireUdoUpdate(udo, b1), 0);
    EXPECT_EQ(nxsim::fireUdoUpdate(udo, b1), 0);
    EXPECT_EQ(app.changes.modifiedNames, (std::set<std::string>{"B1"}));
    EXPECT_EQ(nxsim::fireUdoDisplay(udo), 0);
}

// ---- endings of the export action ------------------------------------------------

TEST_F(PluginTest, EarlyEndingsFailAndStillRegisterTheHandlerAgain) {
    struct Case {
        const char* what;
        std::function<void(PluginTest&)> arrange;
        std::vector<std::string> messages;  // texts under the JT export's or the action's title
        size_t reservations;                // reservation files left in the temporary folder
    };
    const std::vector<Case> cases = {
        {"no work part", [](PluginTest&) { nxsim::setWorkPart(nullptr); }, {}, 0},
        {"no displayed part", [](PluginTest&) { nxsim::setDisplayPart(nullptr); }, {}, 0},
        {"no component assembly", [](PluginTest& t) { nxsim::removeComponentAssembly(t.asmPart); }, {}, 0},
        {"the JT export fails", [](PluginTest&) { nxsim::failJtCommit("disk full"); }, {"disk full"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Plugin& plugin = started();
        c.arrange(*this);
        plugin.app().changes.modifiedNames.insert("x");
        for (const char* action : {"QUORVEX8_RENDER", "QUORVEX8_UPDATE"}) {
            EXPECT_EQ(nxsim::pressMenuAction(action), 4) << action;
            EXPECT_EQ(nxsim::partModifiedHandlerCount(), 1);
            EXPECT_TRUE(plugin.app().changes.modifiedNames.empty());
        }
        EXPECT_EQ(nxsim::ufTerminateCount(), 2);
        EXPECT_EQ(nxsim::listingWindowOpenCount(), 2);
        ASSERT_EQ(messages().size(), c.messages.empty() ? 0u : 2u);
        for (const MessageBoxRecord& m : messages()) EXPECT_NE(m.text.find(c.messages[0]), std::string::npos) << m.text;
        EXPECT_EQ(tempFiles(".tmp").size(), 2 * c.reservations);
        EXPECT_TRUE(kit->opened.empty());
        TearDown();
    }
}

TEST_F(PluginTest, NoRendererReachableIsShownAndFails) {
    Plugin& plugin = started();
    plugin.app().changes.modifiedNames.insert("a");
    std::ofstream(temp_ / "asm.log") << "the part's log";
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_RENDER"), 4);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, "Quorvex plugin");
    EXPECT_EQ(messages()[0].type, 0);
    EXPECT_EQ(messages()[0].text,
              "Failed to connect. Could not get a scene api. Please check your Quorvex installation.\n");
    // The rest of that ending stays: files deleted, handler back, UF_terminate, names emptied.
    ASSERT_EQ(jtFiles.size(), 1u);
    EXPECT_FALSE(fs::exists(jtFiles[0]));
    EXPECT_TRUE(tempFiles(".jt").empty());
    EXPECT_FALSE(fs::exists(temp_ / "asm.log"));
    EXPECT_EQ(tempFiles(".tmp").size(), 1u);  // the reservation stays
    EXPECT_EQ(nxsim::partModifiedHandlerCount(), 1);
    EXPECT_EQ(nxsim::ufTerminateCount(), 1);
    EXPECT_TRUE(plugin.app().changes.modifiedNames.empty());
    EXPECT_TRUE(pauses().empty());  // nothing was sent
    EXPECT_TRUE(kit->opened.empty());
    // The update object was made once and is reused.
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_UPDATE"), 4);
    EXPECT_EQ(asmPart->UserDefinedObjectManager()->GetUdosOfClass(*plugin.updateObjectClass).size(), 1u);
    EXPECT_EQ(tempFiles(".tmp").size(), 2u);
}

// The kit's document throws while it is walked: what() under the action's
// title, false, the JT file left, the handler registered again.
class ThrowingDocument : public Dtk_MainDoc {
public:
    explicit ThrowingDocument(bool standard) : standard_(standard) {}
    Dtk_ComponentPtr RootComponent() const override {
        if (standard_) throw std::runtime_error("the document is damaged");
        throw 42;
    }

private:
    bool standard_;
};

TEST_F(PluginTest, WhateverTheTranslationThrowsEndsTheActionCleanly) {
    const struct {
        bool standard;
        const char* text;
    } cases[] = {{true, "the document is damaged"}, {false, "Unknown exception"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        Plugin& plugin = started();
        kitDocument = Dtk_Make<ThrowingDocument>(c.standard);
        std::ofstream(temp_ / "asm.log") << "the part's log";
        plugin.app().sceneFilePath = (scratch_.path() / "thrown.scene").string();
        EXPECT_FALSE(plugin.runExport(ExportSceneFile));
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].title, "Quorvex plugin");
        EXPECT_EQ(messages()[0].text, c.text);
        // Removed on this way out too; only the reservation file stays.
        EXPECT_TRUE(tempFiles(".jt").empty());
        EXPECT_FALSE(fs::exists(temp_ / "asm.log"));
        EXPECT_EQ(tempFiles(".tmp").size(), 1u);
        EXPECT_EQ(nxsim::partModifiedHandlerCount(), 1);
        EXPECT_EQ(nxsim::ufTerminateCount(), 1);
        // The kit was ended on the way out: the next action runs.
        kitDocument = document;
        nxsim::clearMessageBoxes();
        EXPECT_TRUE(plugin.runExport(ExportSceneFile));
        EXPECT_EQ(messages().size(), 1u);
        TearDown();
    }
}

// ---- the export to a scene file ---------------------------------------------------

TEST_F(PluginTest, SceneFileHoldsThePartWithTheFileOptions) {
    Plugin& plugin = started();
    QuorvexApplication& app = plugin.app();
    app.sceneFilePath = (scratch_.path() / "asm.scene").string();
    nxsim::setUnits(asmPart, NXOpen::BasePart::UnitsInches);
    app.changes.modifiedNames.insert("a");
    EXPECT_TRUE(plugin.runExport(ExportSceneFile));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, "Quorvex plugin");
    EXPECT_EQ(messages()[0].text, "Export complete.");
    const std::string scene = read_all(app.sceneFilePath);
    EXPECT_EQ(scene.compare(0, 20, "//---tavrin:dal:7---"), 0);
    for (const char* option :
         {"\"import_center_geometry\" on,", "\"import_adjust_camera\" on,", "\"import_snap_to_ground\" on,",
          "\"import_merge_groups\" off,", "\"import_up_vector\" 2,", "\"meter_scale\" 39.3701,", "\"ext\" off,"})
        EXPECT_EQ(count(scene, option), 1u) << option;
    EXPECT_EQ(count(scene, "process identifier"), 0u);
    EXPECT_TRUE(pauses().empty());
    EXPECT_EQ(count(scene, "flags 32768"), 3u);  // the top group and the two instances
    EXPECT_EQ(count(scene, "geometry \"triangles\""), 3u);
    EXPECT_TRUE(tempFiles(".jt").empty());
    EXPECT_EQ(tempFiles(".tmp").size(), 1u);
    EXPECT_EQ(app.changes.modifiedNames, (std::set<std::string>{"a"}));  // only render and update empty it
    EXPECT_EQ(nxsim::partModifiedHandlerCount(), 1);
}

TEST_F(PluginTest, SceneFileThatCannotBeCreatedIsShownAndLeavesNoJtFile) {
    Plugin& plugin = started();
    QuorvexApplication& app = plugin.app();
    app.sceneFilePath = (scratch_.path() / "missing" / "asm.scene").string();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(plugin.runExport(ExportSceneFile));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, "Quorvex plugin");
    EXPECT_EQ(messages()[0].text, "could not open file: \"" + app.sceneFilePath + "\"");
    EXPECT_TRUE(tempFiles(".jt").empty());
    EXPECT_EQ(tempFiles(".tmp").size(), 1u);
    EXPECT_EQ(nxsim::partModifiedHandlerCount(), 1);
    EXPECT_EQ(nxsim::ufTerminateCount(), 1);
}

// /dev/full takes the open and the buffered writes and fails the close: the
// user is told why, and never that the export completed.
TEST_F(PluginTest, SceneFileThatCannotBeWrittenOutIsNeverComplete) {
    Plugin& plugin = started();
    plugin.app().sceneFilePath = "/dev/full";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(plugin.runExport(ExportSceneFile));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, "Quorvex plugin");
    EXPECT_EQ(messages()[0].text, std::string("could not close file: ") + std::strerror(ENOSPC));
    EXPECT_TRUE(tempFiles(".jt").empty());
    EXPECT_EQ(nxsim::partModifiedHandlerCount(), 1);
    EXPECT_EQ(nxsim::ufTerminateCount(), 1);
}

// The part's log is the temporary folder joined with the leaf name: only a
// plain file name is joined, so no file outside the folder is ever deleted.
TEST_F(PluginTest, APartLogIsDeletedOnlyForAPlainLeafName) {
    const struct {
        const char* leaf;
        fs::path log;  // under the scratch folder, which holds the temporary folder
        bool deleted;
    } cases[] = {
        {"victim", "temp/victim.log", true},
        {"../victim", "victim.log", false},
        {"sub/victim", "temp/sub/victim.log", false},
        {"sub\\..\\..\\victim", "victim.log", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaf);
        SetUp();
        Plugin& plugin = started();
        NXOpen::Part* part = nxsim::createPart(c.leaf);
        nxsim::setWorkPart(part);
        nxsim::setDisplayPart(part);
        const fs::path log = scratch_.path() / c.log;
        fs::create_directories(log.parent_path());
        std::ofstream(log) << "the user's file";
        plugin.app().sceneFilePath = (scratch_.path() / "part.scene").string();
        EXPECT_TRUE(plugin.runExport(ExportSceneFile));
        EXPECT_EQ(fs::exists(log), !c.deleted);
        EXPECT_TRUE(tempFiles(".jt").empty());
        fs::remove(log);
        TearDown();
    }
}

}  // namespace
}  // namespace plugintest
