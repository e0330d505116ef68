// The one address the live link uses, and the query a renderer answers with
// its scene tree: shared by the renderer, the live library and their tests.
#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>

namespace quorvex::renderer {

inline constexpr char scene_tree_request[] = "?scene-tree\n";

// 127.0.0.1 at that port.
inline sockaddr_in loopback_address(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace quorvex::renderer
