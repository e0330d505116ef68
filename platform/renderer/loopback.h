// The one address the live link uses, the greeting both sides exchange when a
// link opens, and the query a renderer answers with its scene tree: shared by
// the renderer, the live library and their tests.
#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>

namespace quorvex::renderer {

// The host speaks first; a peer that does not answer with exactly these bytes
// is no renderer of ours, whatever listens on the port. The number is the
// version of the link's protocol.
inline constexpr char live_hello[] = "QUORVEX-LIVE 1\n";
inline constexpr char renderer_hello[] = "QUORVEX-RENDERER 1\n";

inline constexpr char scene_tree_request[] = "?scene-tree\n";

// When the host has ended its side of a scene link, the renderer answers
// with this text and the number of bytes it received after the greeting, in
// decimal and ended by a line feed, and closes: the host counts the scene
// delivered only on that answer (a renderer that died closes without it).
inline constexpr char scene_received[] = "QUORVEX-RECEIVED ";

// 127.0.0.1 at that port.
inline sockaddr_in loopback_address(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace quorvex::renderer
