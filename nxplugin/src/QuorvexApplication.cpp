#include "QuorvexApplication.h"

QuorvexApplication* theApplication = nullptr;
NXOpen::Session* theSession = nullptr;
NXOpen::UI* theUI = nullptr;
NXOpen::ListingWindow* theListingWindow = nullptr;
int32_t menuActionsRegistered = 0;
NXOpen::UserDefinedObjects::UserDefinedClass* updateObjectClass = nullptr;

// The newest release line's value; the NX 8.5 and NX 9 deliverables set 1.
int jtTessellationOption = 2;

QuorvexApplication::QuorvexApplication()
    : manualDialogFile(nullptr),
      manualDialog(nullptr),
      selectPartBlock(nullptr),
      qualityBlock(nullptr),
      subToggleBlock(nullptr),
      settingsDialogFile(nullptr),
      settingsDialog(nullptr),
      tessellationGroupBlock(nullptr),
      tessellationSliderBlock(nullptr),
      includeNurbsBlock(nullptr),
      separateMaterialsBlock(nullptr),
      sceneFileBrowserBlock(nullptr),
      exportButtonBlock(nullptr),
      upVectorBlock(nullptr),
      partModifiedHandlerId(-1) {
    startUp();
}

// The dialogs, the update objects and the part-modified handler belong to NX
// and stay; only the application's own containers go.
QuorvexApplication::~QuorvexApplication() = default;
