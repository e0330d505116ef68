// What the renderer and its live library read of their installation.
#pragma once

#include <string>

namespace quorvex::renderer {

// The major version this renderer is, and announces.
constexpr int renderer_version = 8;

struct Installation {
    std::string resource_folder;  // UTF-8
    int first_port = -1;
    int last_port = -1;
};

// The resource folder (and, when ports is set, the live-link port range) of
// the installation of this renderer's version; false with a reason when the
// registry has none.
bool read_installation(Installation& out, bool ports, std::string& why);

}  // namespace quorvex::renderer
