// The one thing in which the builds for the NX releases differ: the JT
// tessellation option, given by the build as QUORVEX_JT_TESS_OPTION.
#include "QuorvexApplication.h"

#ifndef QUORVEX_JT_TESS_OPTION
#error "QUORVEX_JT_TESS_OPTION names the JT tessellation option of this NX release"
#endif

namespace {

struct ReleaseOption {
    ReleaseOption() { jtTessellationOption = QUORVEX_JT_TESS_OPTION; }
} releaseOption;

}  // namespace
