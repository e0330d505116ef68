// The process-wide loader of the renderer's live library: loads it from the
// installation's bin folder (or the current folder), creates its live object
// once and hands out the object's scene and query interfaces.
#pragma once

#include <sceneapi/quorvex_live.h>

#include "os/os.h"

#include <cstdint>

struct quorvex_live_loader {
    quorvex_live* live = nullptr;       // owned; null until the entry point answered one
    tav::os::Library module = nullptr;  // owned; null until a file loaded
};

// The one loader of the process, null when there is none. Only the getters
// make it; only release_live_loader destroys it.
extern quorvex_live_loader* live_loader;

// The range matters only when a getter has to make the loader. The interfaces
// belong to the live object; null when there is none.
tavScene_api* tav_get_scene_api(int32_t min_version, int32_t max_version);
tavQuery_api* tav_get_query_api(int32_t min_version, int32_t max_version);

// True when the loader holds a live object.
bool load_live_library(quorvex_live_loader* loader, int32_t min_version, int32_t max_version);

// Destroys the live object, then unloads the library; no loader afterwards.
void release_live_loader();
