// The kit's OpenCASCADE backend. Linking the target datakit_occt_backend
// registers it under the name "occt", which the kit then picks by default;
// the call below registers it again (after a test removed it, say).
#pragma once

void Dtk_RegisterOcctBackend();
