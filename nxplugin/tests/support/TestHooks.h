// The hook table of a deliverable's test build: what the tests reach inside
// a loaded copy of the plug-in, which the shipped build does not export.
#pragma once

#include <cstdint>

#include "ExportMode.h"

class QuorvexApplication;
namespace NXOpen {
class ListingWindow;
class Session;
class UI;
namespace UserDefinedObjects {
class UserDefinedClass;
}
}  // namespace NXOpen

struct QuorvexTestHooks {
    QuorvexApplication** application;
    NXOpen::Session** session;
    NXOpen::UI** ui;
    NXOpen::ListingWindow** listingWindow;
    int32_t* menuActionsRegistered;
    NXOpen::UserDefinedObjects::UserDefinedClass** updateObjectClass;
    void (**pause)(uint32_t ms);
    // The library's own export action and JT export, called on its application object.
    bool (*runExport)(QuorvexApplication* app, ExportMode mode);
    bool (*exportJt)(QuorvexApplication* app, const char* path, float scale, float quality);
};

// Exported by the test build as "quorvex_test_hooks".
using QuorvexTestHooksFunction = const QuorvexTestHooks* (*)();
