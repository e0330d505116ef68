// Reader of the byte stream a scene file holds: text statements, quoted and
// hexadecimal strings, and binary array blocks. The renderer reads every
// stream it receives with it before the scene counts as received.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvex::renderer {

// One block of the stream ("group", "object", "geometry", ...), with the
// blocks nested in it.
struct SceneNode {
    std::string kind;         // first word of the block's header, or "shader" for a parameter's shader
    std::string name;         // first string of the header (decoded); empty when it has none
    bool definition = false;  // "#define"
    std::vector<SceneNode> children;
};

struct StreamParse {
    bool ok = false;
    std::string error;       // why the stream was rejected
    std::size_t offset = 0;  // where, in bytes
    std::size_t statements = 0;
    std::vector<SceneNode> top;  // the blocks at the top level, in order
};

// Deepest block nesting accepted; deeper streams are rejected, never recursed into.
constexpr std::size_t max_block_depth = 1024;

StreamParse parse_scene_stream(const unsigned char* data, std::size_t size);

}  // namespace quorvex::renderer
