// What the library relies on of the renderer's live library: its entry point,
// its live object and the query interface. The slot order of both tables is
// fixed; the live library implements them position for position.
#pragma once

#include <sceneapi/tavScene_api.h>

#include <cstdint>

// Owned by the live object; the caller never frees it or the texts it answers.
class tavQuery_api {
public:
    virtual const char* list() = 0;               // 0: running renderers (XML), or null
    virtual bool select(int64_t process_id) = 0;  // 1: true when that renderer is selected
    virtual void reserved_2() = 0;                // 2: not used
    virtual void release() = 0;                   // 3: release the selection
    virtual void reserved_4() = 0;                // 4: not used
    virtual void reserved_5() = 0;                // 5: not used
    virtual const char* scene_tree() = 0;         // 6: the selected renderer's scene (XML), or null

protected:
    ~tavQuery_api() = default;
};

class quorvex_live {
public:
    // 0: the deleting destructor; the loader passes the flag 1 (free the object).
    virtual void destroy(unsigned flags) = 0;
    virtual tavScene_api* scene_api() = 0;  // 1
    virtual tavQuery_api* query_api() = 0;  // 2

protected:
    ~quorvex_live() = default;
};

// The exported entry point: no arguments, a new live object or null.
extern "C" typedef quorvex_live* (*quorvex_live_initialize_fn)();
#define QUORVEX_LIVE_ENTRY_POINT "quorvex_live_initialize"
