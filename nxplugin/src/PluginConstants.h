// Constants the plug-in's sources share.
#pragma once

#include <cstddef>

// The title of the plug-in's message boxes.
inline constexpr const char* kPluginTitle = "Quorvex plugin";
// The major version of the renderer the actions are named after and linked to.
inline constexpr int kRendererMajor = 8;
// NX's narrow paths are given 1024 bytes.
inline constexpr size_t kNarrowPathLimit = 1023;
