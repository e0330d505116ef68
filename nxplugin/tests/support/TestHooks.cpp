// Linked only into the test builds of the deliverables.
#include "TestHooks.h"

#include "QuorvexApplication.h"

// C linkage keeps the name unmangled, so it can be looked up by its plain string in the loaded
// library.
extern "C" __attribute__((visibility("default"))) const QuorvexTestHooks* quorvex_test_hooks() {
    // Entries are matched to the QuorvexTestHooks fields by position, so both orders must change
    // together.
    static const QuorvexTestHooks hooks = {
        &theApplication,
        &theSession,
        &theUI,
        &theListingWindow,
        &menuActionsRegistered,
        &updateObjectClass,
        &exportPause,
        [](QuorvexApplication* app, ExportMode mode) { return app->runExport(mode); },
        [](QuorvexApplication* app, const char* path, float scale, float quality) {
            return app->exportJt(path, scale, quality);
        },
    };
    return &hooks;
}
