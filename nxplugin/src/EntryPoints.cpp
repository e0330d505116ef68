// What NX looks up in a user-function library: start, unload question and
// clean-up.
#include "QuorvexApplication.h"

#if defined(_WIN32)
#define QUORVEX_EXPORT extern "C" __declspec(dllexport)
#else
#define QUORVEX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

QUORVEX_EXPORT void ufsta(char* /*param*/, int* /*retcode*/, int /*paramLen*/) {
    theApplication = new QuorvexApplication();
}

// 3: unload when NX terminates.
QUORVEX_EXPORT int ufusr_ask_unload(void) {
    if (theApplication != nullptr) {
        delete theApplication;
        theApplication = nullptr;
    }
    return 3;
}

QUORVEX_EXPORT void ufusr_cleanup(void) {}
