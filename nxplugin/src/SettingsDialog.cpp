// The settings dialog: quality, NURBS faces, materials per part and the up
// axis for the NX session, and the hidden export to a scene file.
#include <exception>
#include <string>

#include <NXOpen/BlockStyler_BlockDialog.hxx>
#include <NXOpen/BlockStyler_Button.hxx>
#include <NXOpen/BlockStyler_CompositeBlock.hxx>
#include <NXOpen/BlockStyler_DoubleBlock.hxx>
#include <NXOpen/BlockStyler_Enumeration.hxx>
#include <NXOpen/BlockStyler_FileSelection.hxx>
#include <NXOpen/BlockStyler_Group.hxx>
#include <NXOpen/BlockStyler_Toggle.hxx>
#include <NXOpen/UI.hxx>

#include "DialogFiles.h"
#include "QuorvexApplication.h"

namespace {

const char* const kSettingsTitle = "Quorvex settings";

}  // namespace

NXOpen::MenuBar::MenuBarManager::CallbackStatus QuorvexApplication::settingsCallback(
    NXOpen::MenuBar::MenuButtonEvent*) {
    try {
        settingsDialogFile = "settings.dlx";
        // The dialog is built and its handlers are registered on the first call only; later calls
        // go straight to Show with the same object. Exceptions end here and become the error
        // status instead of passing into NX.
        if (settingsDialog == nullptr) {
            settingsDialog = theUI->CreateDialog(dialogFilePath(settingsDialogFile));
            settingsDialog->AddApplyHandler(NXOpen::make_callback(this, &QuorvexApplication::settingsApply));
            settingsDialog->AddOkHandler(NXOpen::make_callback(this, &QuorvexApplication::settingsOk));
            settingsDialog->AddUpdateHandler(NXOpen::make_callback(this, &QuorvexApplication::settingsUpdate));
            settingsDialog->AddCancelHandler(NXOpen::make_callback(this, &QuorvexApplication::settingsCancel));
            settingsDialog->AddInitializeHandler(NXOpen::make_callback(this, &QuorvexApplication::settingsInitialize));
            settingsDialog->AddDialogShownHandler(NXOpen::make_callback(this, &QuorvexApplication::settingsShown));
        }
        settingsDialog->Show();
        return NXOpen::MenuBar::MenuBarManager::CallbackStatusContinue;
    } catch (const std::exception& e) {
        showError(kSettingsTitle, e);
        return NXOpen::MenuBar::MenuBarManager::CallbackStatusError;
    }
}

void QuorvexApplication::settingsInitialize() {
    try {
        // The names must match the block ids in the dialog file. The other handlers work through
        // these pointers and test them for null before use, so a block may be absent.
        tessellationGroupBlock = findBlock<NXOpen::BlockStyler::Group>(settingsDialog, "tessellationGroup");
        tessellationSliderBlock = findBlock<NXOpen::BlockStyler::DoubleBlock>(settingsDialog, "tessellationSlider");
        includeNurbsBlock = findBlock<NXOpen::BlockStyler::Toggle>(settingsDialog, "includeNURBStoggle");
        separateMaterialsBlock = findBlock<NXOpen::BlockStyler::Toggle>(settingsDialog, "separateMaterialsToggle");
        sceneFileBrowserBlock = findBlock<NXOpen::BlockStyler::FileSelection>(settingsDialog, "qsfFileBrowser");
        exportButtonBlock = findBlock<NXOpen::BlockStyler::Button>(settingsDialog, "exportButton");
        upVectorBlock = findBlock<NXOpen::BlockStyler::Enumeration>(settingsDialog, "upVectorEnum");
        // The export controls are only hidden, not removed; settingsUpdate still answers the
        // button.
        if (sceneFileBrowserBlock != nullptr) sceneFileBrowserBlock->SetShow(false);
        if (exportButtonBlock != nullptr) exportButtonBlock->SetShow(false);
        // The position in this list is the stored up axis, 2 for Z and 5 for -Z, so reordering it
        // would change the meaning of stored settings. The texts must equal the values of the
        // enumeration block. The list has to be filled before settingsShown, which sets no axis
        // while it is empty.
        upVectorNames = {"X", "Y", "Z", "-X", "-Y", "-Z"};
        settingsShown();
    } catch (const std::exception& e) {
        showError(kSettingsTitle, e);
    }
}

// The stored settings, shown in the dialog; a missing block shows nothing.
void QuorvexApplication::settingsShown() {
    // This also runs as the dialog-shown handler, so values edited but not applied are replaced by
    // the stored ones when the dialog opens again.
    if (tessellationSliderBlock != nullptr) tessellationSliderBlock->SetValue(settings.tessellationQuality);
    if (includeNurbsBlock != nullptr) includeNurbsBlock->SetValue(settings.includeNurbs);
    if (separateMaterialsBlock != nullptr) separateMaterialsBlock->SetValue(settings.separateMaterials);
    const int32_t axis = settings.upVectorIndex;
    // An index outside the list, such as -1 or 6, leaves the block as it is.
    if (upVectorBlock != nullptr && axis >= 0 && static_cast<size_t>(axis) < upVectorNames.size())
        upVectorBlock->SetValueAsString(NXOpen::NXString(upVectorNames[axis], NXOpen::NXString::TextModeUTF8));
}

// Quality, NURBS faces and materials per part from the dialog; a missing
// block leaves the stored value.
void QuorvexApplication::readExportOptions() {
    // The values go straight into the live settings, so a caller that wants them only for a while
    // has to save the settings first.
    if (tessellationSliderBlock != nullptr) settings.tessellationQuality = tessellationSliderBlock->Value();
    if (includeNurbsBlock != nullptr) settings.includeNurbs = includeNurbsBlock->Value();
    if (separateMaterialsBlock != nullptr) settings.separateMaterials = separateMaterialsBlock->Value();
}

int QuorvexApplication::settingsApply() {
    // Returns 0 when the values were taken and 1 after an error has been shown. The up axis is
    // read here and not in readExportOptions, so it changes through Apply and OK but not through
    // the export button.
    try {
        readExportOptions();
        if (upVectorBlock != nullptr) {
            const NXOpen::NXString text = upVectorBlock->ValueAsString();
            const std::string value = text.GetUTF8Text();
            // A text that names no axis leaves the stored one.
            for (size_t i = 0; i < upVectorNames.size(); ++i) {
                // The match is on the exact text: "-Z" is found at position 5 and stores 5.
                if (upVectorNames[i] == value) {
                    settings.upVectorIndex = static_cast<int32_t>(i);
                    break;
                }
            }
        }
        return 0;
    } catch (const std::exception& e) {
        showError(kSettingsTitle, e);
        return 1;
    }
}

int QuorvexApplication::settingsOk() {
    try {
        // OK stores the same values as Apply and passes on its result, including the 1 after a
        // failure.
        return settingsApply();
    } catch (const std::exception& e) {
        showError(kSettingsTitle, e);
        return 1;
    }
}

int QuorvexApplication::settingsUpdate(NXOpen::BlockStyler::UIBlock* block) {
    try {
        // NX calls this for a change in other blocks too; only the export button starts work.
        // Because block is known not to be null by the second test, a missing button can never
        // match it.
        if (block == nullptr || block != exportButtonBlock || sceneFileBrowserBlock == nullptr) return 0;
        const NXOpen::NXString path = sceneFileBrowserBlock->Path();
        // Without a file name the handler leaves before it touches the settings.
        if (std::string(path.GetUTF8Text()).empty()) return 0;
        // The dialog's values hold for this one export.
        const KeptSettings kept(settings);
        // The settings must be kept before this call overwrites them, and the keeper has to live
        // until runExport returns. The up axis is not read, so the export uses the stored one.
        readExportOptions();
        // runExport is handed only the mode, so the path has to be in the member before the call.
        sceneFilePath = path.GetUTF8Text();
        runExport(ExportSceneFile);
        return 0;
    } catch (const std::exception& e) {
        // An error is shown, but the result is 0 as in the other cases.
        showError("Quorvex settings UI", e);
        return 0;
    }
}

// There is nothing to undo, since edits stay in the blocks until Apply, OK or the export button
// reads them.
int QuorvexApplication::settingsCancel() { return 0; }
