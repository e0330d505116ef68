// The mode of one export action.
#pragma once

#include <cstdint>

enum ExportMode : int32_t {
    ExportRender = 0,
    ExportUpdate = 1,
    ExportManualUpdate = 2,
    ExportSceneFile = 3,
};
