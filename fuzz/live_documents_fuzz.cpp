// The running-renderers and scene-tree documents come from outside the host.
#include <sceneapi/RepeatLinkFactory.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const tav::LiveInstance& i : tav::read_running_renderers(text.c_str(), 5, 20)) {
        if (i.version_major < 5 || i.version_major > 20) __builtin_trap();
    }
    (void)tav::read_scene_tree(text.c_str(), "P", 4);
    return 0;
}
