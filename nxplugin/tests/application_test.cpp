// The application object as construction leaves it, and the process-wide state.
#include <gtest/gtest.h>

#include <nxsim/nxsim.hxx>

#include "QuorvexApplication.h"

namespace {

TEST(QuorvexApplication, ProcessWideStateIsZeroAtLoad) {
    EXPECT_EQ(theApplication, nullptr);
    EXPECT_EQ(theSession, nullptr);
    EXPECT_EQ(theUI, nullptr);
    EXPECT_EQ(theListingWindow, nullptr);
    EXPECT_EQ(menuActionsRegistered, 0);
    EXPECT_EQ(updateObjectClass, nullptr);
}

TEST(QuorvexApplication, ConstructionGivesTheDefaults) {
    nxsim::reset();
    QuorvexApplication app;
    EXPECT_EQ(app.settings.tessellationQuality, 0.2);
    EXPECT_TRUE(app.settings.includeNurbs);
    EXPECT_FALSE(app.settings.separateMaterials);
    EXPECT_EQ(app.settings.upVectorIndex, 2);  // "Z", although the names are filled only by the settings dialog
    EXPECT_TRUE(app.upVectorNames.empty());
    EXPECT_TRUE(app.changes.historyCounts.empty());
    EXPECT_TRUE(app.changes.blankedStates.empty());
    EXPECT_TRUE(app.changes.manualSelection.empty());
    EXPECT_TRUE(app.changes.modifiedNames.empty());
    EXPECT_EQ(app.manualDialog, nullptr);
    EXPECT_EQ(app.settingsDialog, nullptr);
    EXPECT_TRUE(app.sceneFilePath.empty());
    EXPECT_FALSE(app.settings.includeSubComponents);
    EXPECT_EQ(app.partModifiedHandlerId, -1);
    // Blocks and file names are set by their dialogs before use; until then they are null.
    const void* unset[] = {app.manualDialogFile,        app.selectPartBlock,    app.qualityBlock,
                           app.subToggleBlock,          app.settingsDialogFile, app.tessellationGroupBlock,
                           app.tessellationSliderBlock, app.includeNurbsBlock,  app.separateMaterialsBlock,
                           app.sceneFileBrowserBlock,   app.exportButtonBlock,  app.upVectorBlock};
    for (const void* field : unset) EXPECT_EQ(field, nullptr);
}

}  // namespace
