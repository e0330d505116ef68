// The query a renderer answers with its scene tree: shared by the renderer,
// the live library and their tests. The link's one address, 127.0.0.1, is
// the socket layer's (net.h).
#pragma once

namespace quorvex::renderer {

inline constexpr char scene_tree_request[] = "?scene-tree\n";

}  // namespace quorvex::renderer
