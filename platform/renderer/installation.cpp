/*
 * Looks up this renderer's installation by its version and turns what it finds into UTF-8 paths
 * and a port range, or a reason for the failure.
 */
#include "installation.h"

#include <sceneapi/installations.h>

#include "os/os.h"

namespace quorvex::renderer {

bool read_installation(Installation& out, bool ports, std::string& why) {
    const std::wstring folder = read_resource_folder(renderer_version, renderer_version);
    if (folder.empty()) {
        why = "no installation of version " + std::to_string(renderer_version) +
              " with a resource folder in the registry";
        return false;
    }
    out.resource_folder = tav::os::wide_to_utf8(folder);
    if (!ports) return true;
    int32_t first = -1, last = -1;
    const int status = read_live_link_ports(renderer_version, renderer_version, first, last);
    // A status of -1 passes: there is a first port but no last, and the range then becomes first
    // to first, a single port to try.
    if (status < -1) {
        why = "the installation names no live-link port";
        return false;
    }
    out.first_port = first;
    out.last_port = status == 0 ? last : first;  // no last port: the first alone
    return true;
}

}  // namespace quorvex::renderer
