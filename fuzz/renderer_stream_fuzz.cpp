// The renderer reads every stream a peer sends; none may crash it.
#include "scene_stream.h"
#include "scene_tree.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorvex::renderer::StreamParse parse = quorvex::renderer::parse_scene_stream(data, size);
    if (parse.ok) {
        quorvex::renderer::SceneTree tree;
        tree.receive(std::move(parse.top));
        (void)tree.document();
    }
    return 0;
}
