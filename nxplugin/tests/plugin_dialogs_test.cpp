// The settings and manual-update dialogs as the user works them, and where
// the plug-in finds their files.
#include <NXOpen/NXOpenAll.hxx>

#include "plugin_fixture.h"

namespace plugintest {
namespace {

using nxsim::DialogDriver;

// Both dialogs register the same handlers in this order, and the tests compare the whole list, so
// an extra or repeated registration fails too.
const std::vector<std::string> kHandlerOrder = {"apply", "ok", "update", "cancel", "initialize", "dialogShown"};

// In these three helpers the id must name a block of the kind that is cast to, since the result is
// used directly.
double doubleOf(DialogDriver& user, const char* id) {
    return dynamic_cast<NXOpen::BlockStyler::DoubleBlock*>(user.block(id))->Value();
}
bool toggleOf(DialogDriver& user, const char* id) {
    return dynamic_cast<NXOpen::BlockStyler::Toggle*>(user.block(id))->Value();
}
std::string enumOf(DialogDriver& user, const char* id) {
    return dynamic_cast<NXOpen::BlockStyler::Enumeration*>(user.block(id))->ValueAsString().GetUTF8Text();
}

TEST_F(PluginTest, SettingsAreShownAppliedAndKept) {
    Plugin& plugin = started();
    QuorvexApplication& app = plugin.app();
    // The callback plays the user while the dialog is up, inside pressMenuAction. It has to be set
    // before the press, and the checks after the press see what the handlers left behind.
    nxsim::onNextShow([&](DialogDriver& user) {
        // Hidden here, yet the blocks exist and still answer: the export test below sets the path
        // and presses the button all the same.
        EXPECT_FALSE(user.block("qsfFileBrowser")->Show());
        EXPECT_FALSE(user.block("exportButton")->Show());
        EXPECT_TRUE(user.block("tessellationSlider")->Show());
        EXPECT_EQ(doubleOf(user, "tessellationSlider"), 0.2);
        EXPECT_TRUE(toggleOf(user, "includeNURBStoggle"));
        EXPECT_FALSE(toggleOf(user, "separateMaterialsToggle"));
        EXPECT_EQ(enumOf(user, "upVectorEnum"), "Z");
        user.setDouble("tessellationSlider", 0.5);
        user.setToggle("includeNURBStoggle", false);
        user.setToggle("separateMaterialsToggle", true);
        user.setEnumeration("upVectorEnum", "-Y");
        EXPECT_EQ(user.update("tessellationSlider"), 0);
        EXPECT_EQ(app.settings.tessellationQuality, 0.2);  // nothing changes before Apply
        EXPECT_EQ(user.apply(), 0);
    });
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_SETTINGS"), 0);
    EXPECT_EQ(app.settings.tessellationQuality, 0.5);
    EXPECT_FALSE(app.settings.includeNurbs);
    EXPECT_TRUE(app.settings.separateMaterials);
    // The index counts from 0 in X, Y, Z, -X, -Y, -Z, so -Y is 4 and the initial Z is 2.
    EXPECT_EQ(app.settings.upVectorIndex, 4);
    EXPECT_STREQ(app.settingsDialogFile, "settings.dlx");

    // Shown again: the stored settings; Cancel keeps them, OK applies like Apply.
    nxsim::onNextShow([&](DialogDriver& user) {
        EXPECT_EQ(doubleOf(user, "tessellationSlider"), 0.5);
        EXPECT_EQ(enumOf(user, "upVectorEnum"), "-Y");
        user.setDouble("tessellationSlider", 0.9);
        EXPECT_EQ(user.cancel(), 0);
    });
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_SETTINGS"), 0);
    EXPECT_EQ(app.settings.tessellationQuality, 0.5);
    nxsim::onNextShow([&](DialogDriver& user) {
        user.setEnumeration("upVectorEnum", "Z");
        EXPECT_EQ(user.ok(), 0);
        EXPECT_FALSE(user.dialog() == nullptr);
    });
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_SETTINGS"), 0);
    EXPECT_EQ(app.settings.upVectorIndex, 2);
    EXPECT_EQ(app.upVectorNames, (std::vector<std::string>{"X", "Y", "Z", "-X", "-Y", "-Z"}));

    // One dialog, its handlers registered once, in order.
    ASSERT_EQ(nxsim::dialogs().size(), 1u);
    EXPECT_EQ(DialogDriver(nxsim::dialogs()[0]).registeredHandlers(), kHandlerOrder);
    // The menu action was pressed three times, and each press showed the same dialog object again.
    EXPECT_EQ(nxsim::showCount(nxsim::dialogs()[0]), 3);
    EXPECT_TRUE(messages().empty());
}

TEST_F(PluginTest, ExportButtonWritesTheSceneFileWithTheDialogsSettings) {
    Plugin& plugin = started();
    QuorvexApplication& app = plugin.app();
    // Differs both from the initial 2 and from the -X (3) chosen in the dialog, so a 1 in the file
    // can only come from the stored setting.
    app.settings.upVectorIndex = 1;
    const std::string path = (scratch_.path() / "export.scene").string();
    // The folder is never created, so opening the file for writing fails.
    const std::string missing = (scratch_.path() / "missing" / "export.scene").string();
    nxsim::onNextShow([&](DialogDriver& user) {
        EXPECT_EQ(user.update("exportButton"), 0);  // no path chosen: nothing
        EXPECT_TRUE(jtFiles.empty());
        user.setPath("qsfFileBrowser", path);
        user.setDouble("tessellationSlider", 0.7);
        user.setToggle("includeNURBStoggle", false);
        user.setToggle("separateMaterialsToggle", true);
        user.setEnumeration("upVectorEnum", "-X");  // not read by the export button
        EXPECT_EQ(user.update("exportButton"), 0);
        user.setPath("qsfFileBrowser", missing);
        // Keeps whatever the failing export prints to stderr out of the test output.
        testing::internal::CaptureStderr();
        EXPECT_EQ(user.update("exportButton"), 0);
        testing::internal::GetCapturedStderr();
    });
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_SETTINGS"), 0);
    const std::string scene = read_all(path);
    EXPECT_EQ(count(scene, "\"import_up_vector\" 1,"), 1u);
    // One for each mesh of the fixture's assembly: the root's own and those of parts a and b.
    EXPECT_EQ(count(scene, "geometry \"triangles\""), 3u);
    EXPECT_EQ(count(scene, "geometry \"nurbs\""), 0u);  // the dialog's NURBS setting
    // The quality of the dialog went to the kit.
    EXPECT_EQ(tolerances(), (std::vector<double>{toleranceOf(0.7)}));
    // One message for each export with a path; the press without one stayed silent.
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0].text, "Export complete.");
    EXPECT_EQ(messages()[1].title, "Quorvex plugin");
    EXPECT_EQ(messages()[1].text, "could not open file: \"" + missing + "\"");
    // The dialog's values held for those exports only.
    EXPECT_EQ(app.settings.tessellationQuality, 0.2);
    EXPECT_TRUE(app.settings.includeNurbs);
    EXPECT_FALSE(app.settings.separateMaterials);
    EXPECT_EQ(app.settings.upVectorIndex, 1);
    // The chosen path is kept even when the export to it fails, unlike the four values above.
    EXPECT_EQ(app.sceneFilePath, missing);
}

// The quality from this dialog holds for the action alone and 0.3 comes back even though the
// action fails, whereas the choice to include subcomponents stays. The selection, with part a
// picked twice, is emptied afterwards as well.
TEST_F(PluginTest, ManualDialogRunsTheUpdateAndRestoresTheQuality) {
    Plugin& plugin = started();
    QuorvexApplication& app = plugin.app();
    app.settings.tessellationQuality = 0.3;
    nxsim::onNextShow([&](DialogDriver& user) {
        EXPECT_EQ(doubleOf(user, "double0"), 0.3);
        user.selectObjects("selectPart0", {a, a});
        user.setToggle("subToggle", true);
        user.setDouble("double0", 0.8);
        // No renderer here: the action fails with its message, the handler answers 0.
        EXPECT_EQ(user.apply(), 0);
        EXPECT_EQ(user.ok(), 0);
    });
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_MANUAL_UPDATE"), 0);
    EXPECT_EQ(app.settings.tessellationQuality, 0.3);
    EXPECT_TRUE(app.settings.includeSubComponents);
    EXPECT_TRUE(app.changes.manualSelection.empty());
    EXPECT_STREQ(app.manualDialogFile, "manual_selection.dlx");
    // One from Apply and one from OK, since both run the action.
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1].title, "Quorvex plugin");
    // Shown again without any user action, to see that the dialog is reused and its handlers are
    // not registered twice.
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_MANUAL_UPDATE"), 0);
    ASSERT_EQ(nxsim::dialogs().size(), 1u);
    EXPECT_EQ(DialogDriver(nxsim::dialogs()[0]).registeredHandlers(), kHandlerOrder);
}

TEST_F(PluginTest, DialogFilesComeFromTheNamedFolderOrBesideTheLibrary) {
    // Not beside the library and no folder named: both menu actions fail with their titles.
    load("quorvex8_nx_plugin", false).start();
    // The menu action answers 4 on failure and 0 on success. The file is looked for before any
    // dialog is made, so none exists after both failures.
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_SETTINGS"), 4);
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_MANUAL_UPDATE"), 4);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0].title, "Quorvex settings");
    EXPECT_EQ(messages()[0].text, "Cannot find the dialog file settings.dlx");
    EXPECT_EQ(messages()[1].title, "Quorvex manual selection");
    EXPECT_TRUE(nxsim::dialogs().empty());

    const fs::path folder = scratch_.path() / "dialogs";
    fs::create_directories(folder);
    copyDialogs(folder);
    // Set after the plug-in has started and failed twice: the folder is looked up at each such
    // press, and an earlier failure is not remembered. TearDown unsets the variable.
    setenv("QUORVEX_DIALOG_DIR", folder.c_str(), 1);
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_SETTINGS"), 0);
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_MANUAL_UPDATE"), 0);
    ASSERT_EQ(nxsim::dialogs().size(), 2u);
    EXPECT_EQ(DialogDriver(nxsim::dialogs()[0]).file(), (folder / "settings.dlx").string());
}

TEST_F(PluginTest, DialogFilesLackingBlocksLeaveTheSettingsAlone) {
    const fs::path folder = scratch_.path() / "sparse";
    fs::create_directories(folder);
    // The slider's id is present but names a toggle, and the other setting blocks are absent. The
    // handlers must pass over both and still answer 0.
    std::ofstream(folder / "settings.dlx") << "<Dialog>\n<Block id=\"tessellationSlider\" kind=\"Toggle\"/>\n"
                                              "<Block id=\"exportButton\" kind=\"Button\"/>\n</Dialog>\n";
    std::ofstream(folder / "manual_selection.dlx") << "<Dialog>\n</Dialog>\n";
    setenv("QUORVEX_DIALOG_DIR", folder.c_str(), 1);
    Plugin& plugin = started();
    nxsim::onNextShow([&](DialogDriver& user) {
        EXPECT_EQ(user.update("exportButton"), 0);
        EXPECT_EQ(user.apply(), 0);
    });
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_SETTINGS"), 0);
    nxsim::onNextShow([&](DialogDriver& user) { EXPECT_EQ(user.apply(), 0); });
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_MANUAL_UPDATE"), 0);
    // The initial values: Apply found no usable block to read, so it must not store zeros or empty
    // choices instead.
    EXPECT_EQ(plugin.app().settings.tessellationQuality, 0.2);
    EXPECT_EQ(plugin.app().settings.upVectorIndex, 2);
    EXPECT_TRUE(plugin.app().settings.includeNurbs);
}

// An enumeration whose members are not the six axes: NX refuses the stored
// axis when the dialog is shown, which the menu action reports and survives.
TEST_F(PluginTest, AnEnumerationWithoutTheAxesIsReportedNotFatal) {
    const fs::path folder = scratch_.path() / "odd";
    fs::create_directories(folder);
    std::ofstream(folder / "settings.dlx")
        << "<Dialog>\n<Block id=\"upVectorEnum\" kind=\"Enumeration\" members=\"Up|Down\"/>\n</Dialog>\n";
    // started() also puts the complete dialog files beside the library, so the errors below show
    // that the named folder comes first.
    setenv("QUORVEX_DIALOG_DIR", folder.c_str(), 1);
    Plugin& plugin = started();
    // The stored axis is Z, which is not among Up and Down. The same error is reported twice, and
    // the action answers 4 with the stored index untouched.
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_SETTINGS"), 4);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0].title, "Quorvex settings");  // from initialize
    EXPECT_EQ(messages()[1].title, "Quorvex settings");  // from the menu action, after shown
    EXPECT_EQ(messages()[1].text, messages()[0].text);
    EXPECT_EQ(plugin.app().settings.upVectorIndex, 2);
}

}  // namespace
}  // namespace plugintest
