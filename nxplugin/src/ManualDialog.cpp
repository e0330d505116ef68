// The manual-update dialog: the user picks parts and a quality, and only
// those parts' geometry is sent into the part's scene.
#include <exception>

#include <NXOpen/BasePart.hxx>
#include <NXOpen/BlockStyler_BlockDialog.hxx>
#include <NXOpen/BlockStyler_CompositeBlock.hxx>
#include <NXOpen/BlockStyler_DoubleBlock.hxx>
#include <NXOpen/BlockStyler_SelectPartFromList.hxx>
#include <NXOpen/BlockStyler_Toggle.hxx>
#include <NXOpen/Part.hxx>
#include <NXOpen/UI.hxx>

#include "DialogFiles.h"
#include "QuorvexApplication.h"

namespace {

const char* const kTitle = "Quorvex manual selection";

}  // namespace

NXOpen::MenuBar::MenuBarManager::CallbackStatus QuorvexApplication::manualUpdateCallback(
    NXOpen::MenuBar::MenuButtonEvent*) {
    try {
        manualDialogFile = "manual_selection.dlx";
        // Built at the first call and reused afterwards, so the handlers are registered once and
        // not again at each opening.
        if (manualDialog == nullptr) {
            manualDialog = theUI->CreateDialog(dialogFilePath(manualDialogFile));
            manualDialog->AddApplyHandler(NXOpen::make_callback(this, &QuorvexApplication::manualSelectionApply));
            manualDialog->AddOkHandler(NXOpen::make_callback(this, &QuorvexApplication::manualSelectionOk));
            manualDialog->AddUpdateHandler(NXOpen::make_callback(this, &QuorvexApplication::manualSelectionUpdate));
            manualDialog->AddCancelHandler(NXOpen::make_callback(this, &QuorvexApplication::manualSelectionCancel));
            manualDialog->AddInitializeHandler(
                NXOpen::make_callback(this, &QuorvexApplication::manualSelectionInitialize));
            manualDialog->AddDialogShownHandler(NXOpen::make_callback(this, &QuorvexApplication::manualSelectionShown));
        }
        manualDialog->Show();
        return NXOpen::MenuBar::MenuBarManager::CallbackStatusContinue;
    } catch (const std::exception& e) {
        showError(kTitle, e);
        return NXOpen::MenuBar::MenuBarManager::CallbackStatusError;
    }
}

void QuorvexApplication::manualSelectionInitialize() {
    try {
        // The ids must match those in the dialog file. A block that is missing or of another kind
        // comes back null, which is why the handlers test each pointer before use.
        selectPartBlock = findBlock<NXOpen::BlockStyler::SelectPartFromList>(manualDialog, "selectPart0");
        qualityBlock = findBlock<NXOpen::BlockStyler::DoubleBlock>(manualDialog, "double0");
        subToggleBlock = findBlock<NXOpen::BlockStyler::Toggle>(manualDialog, "subToggle");
    } catch (const std::exception& e) {
        showError(kTitle, e);
    }
}

// Without its block the quality is simply not shown.
void QuorvexApplication::manualSelectionShown() {
    // Shows the session's quality at each opening, since a value typed for an earlier action was
    // not kept.
    if (qualityBlock != nullptr) qualityBlock->SetValue(settings.tessellationQuality);
}

// Collects the chosen parts, exports with the dialog's values and drops the selection again.
// Returns 0, or 1 after an exception it has reported.
int QuorvexApplication::manualSelectionApply() {
    try {
        if (selectPartBlock != nullptr) {
            for (NXOpen::TaggedObject* object : selectPartBlock->GetSelectedObjects()) {
                auto* part = dynamic_cast<NXOpen::Part*>(object);
                // Selected objects that are not parts are passed over. The set holds leaf names,
                // so a part picked twice counts once.
                if (part != nullptr) changes.manualSelection.insert(part->Leaf().GetUTF8Text());
            }
        }
        // Stored before the settings are copied below, so this choice outlasts the action, unlike
        // the quality.
        if (subToggleBlock != nullptr) settings.includeSubComponents = subToggleBlock->Value();
        {
            // The dialog's quality holds for this one action.
            const KeptSettings kept(settings);
            // With 0.2 in the session and 0.5 in the dialog, the export runs at 0.5, and the end
            // of this scope brings back 0.2, also when an exception leaves it.
            if (qualityBlock != nullptr) settings.tessellationQuality = qualityBlock->Value();
            runExport(ExportManualUpdate);
        }
        // runExport empties the selection only for a plain update, so it is done here. Otherwise
        // these names would still be chosen at the next action.
        changes.manualSelection.clear();
        return 0;
    } catch (const std::exception& e) {
        showError(kTitle, e);
        return 1;
    }
}

// OK does the same work as Apply and passes its result on.
int QuorvexApplication::manualSelectionOk() {
    try {
        return manualSelectionApply();
    } catch (const std::exception& e) {
        showError(kTitle, e);
        return 1;
    }
}

// Nothing reacts to single block changes, as the values are read together on Apply.
int QuorvexApplication::manualSelectionUpdate(NXOpen::BlockStyler::UIBlock*) { return 0; }

// Leaves settings and selection untouched, because the blocks' values are only taken over by
// Apply.
int QuorvexApplication::manualSelectionCancel() { return 0; }
