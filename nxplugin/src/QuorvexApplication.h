// The plug-in's one object for the NX session: the settings, what changed in
// NX since the last send, the two dialogs and their blocks, the scene-file
// path and the part-modified handler's id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <NXOpen/BlockStyler_BlockDialog.hxx>
#include <NXOpen/MenuBar_MenuBarManager.hxx>
#include <NXOpen/NXDefs.hxx>

#include "ChangeLog.h"
#include "ExportMode.h"
#include "ExportSettings.h"

class QuorvexApplication {
public:
    QuorvexApplication();
    ~QuorvexApplication();
    QuorvexApplication(const QuorvexApplication&) = delete;
    QuorvexApplication& operator=(const QuorvexApplication&) = delete;

    // Start-up (the binding to NX that construction does after the defaults)
    // and the menu actions.
    void startUp();
    void registerMenuActions();
    NXOpen::MenuBar::MenuBarManager::CallbackStatus renderCallback(NXOpen::MenuBar::MenuButtonEvent* event);
    NXOpen::MenuBar::MenuBarManager::CallbackStatus updateCallback(NXOpen::MenuBar::MenuButtonEvent* event);
    NXOpen::MenuBar::MenuBarManager::CallbackStatus manualUpdateCallback(NXOpen::MenuBar::MenuButtonEvent* event);
    NXOpen::MenuBar::MenuBarManager::CallbackStatus settingsCallback(NXOpen::MenuBar::MenuButtonEvent* event);

    // Change tracking.
    void partModifiedCallback(NXOpen::BasePart* part);
    int udoDisplayCallback(NXOpen::UserDefinedObjects::UserDefinedDisplayEvent* event);
    int udoUpdateCallback(NXOpen::UserDefinedObjects::UserDefinedLinkEvent* event);

    // The export action and the JT export it starts with.
    bool runExport(ExportMode mode);
    bool exportJt(const char* jtPath, float chordalTolerance, float angularTolerance);

    // The manual-update dialog.
    int manualSelectionApply();
    int manualSelectionOk();
    int manualSelectionUpdate(NXOpen::BlockStyler::UIBlock* block);
    int manualSelectionCancel();
    void manualSelectionInitialize();
    void manualSelectionShown();

    // The settings dialog.
    int settingsApply();
    int settingsOk();
    int settingsUpdate(NXOpen::BlockStyler::UIBlock* block);
    int settingsCancel();
    void settingsInitialize();
    void settingsShown();

    ExportSettings settings;
    ChangeLog changes;
    const char* manualDialogFile;
    NXOpen::BlockStyler::BlockDialog* manualDialog;
    NXOpen::BlockStyler::SelectPartFromList* selectPartBlock;
    NXOpen::BlockStyler::DoubleBlock* qualityBlock;
    NXOpen::BlockStyler::Toggle* subToggleBlock;
    const char* settingsDialogFile;
    NXOpen::BlockStyler::BlockDialog* settingsDialog;
    NXOpen::BlockStyler::Group* tessellationGroupBlock;
    NXOpen::BlockStyler::DoubleBlock* tessellationSliderBlock;
    NXOpen::BlockStyler::Toggle* includeNurbsBlock;
    NXOpen::BlockStyler::Toggle* separateMaterialsBlock;
    NXOpen::BlockStyler::FileSelection* sceneFileBrowserBlock;
    NXOpen::BlockStyler::Button* exportButtonBlock;
    NXOpen::BlockStyler::Enumeration* upVectorBlock;
    std::string sceneFilePath;
    std::vector<std::string> upVectorNames;
    int32_t partModifiedHandlerId;

private:
    void readExportOptions();
};

// Process-wide state; zero at load, set at start-up.
extern QuorvexApplication* theApplication;
extern NXOpen::Session* theSession;
extern NXOpen::UI* theUI;
extern NXOpen::ListingWindow* theListingWindow;
extern int32_t menuActionsRegistered;
extern NXOpen::UserDefinedObjects::UserDefinedClass* updateObjectClass;

// The tessellation option that this build hands to the JT translator: 1 for
// the NX 8.5 and NX 9 builds, 2 for the others. Each deliverable sets it from
// its own small source at load.
extern int jtTessellationOption;

// The 100 ms pause of a live export before its first attribute; a real sleep
// unless a test puts its own in.
extern void (*exportPause)(uint32_t ms);
