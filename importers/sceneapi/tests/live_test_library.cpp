// Small live libraries for the loader's tests, one per LIVE_VARIANT:
// 1 a working one, 2 without the entry point, 3 whose entry point answers
// null, 4 whose live object has no interfaces. The query interface's list
// answers LIVE_TAG, so a test can tell which file was loaded; destroy and
// unload are traced into the file named by LIVE_TEST_TRACE.
#include <sceneapi/quorvex_live.h>
#include <sceneapi/tavScene_api_file.h>

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#define LIVE_EXPORT extern "C" __declspec(dllexport)
#else
#define LIVE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

void trace(const char* event) {
    const char* path = std::getenv("LIVE_TEST_TRACE");
    if (!path || !*path) return;
    if (FILE* f = std::fopen(path, "ab")) {
        std::fprintf(f, "%s %s\n", event, LIVE_TAG);
        std::fclose(f);
    }
}

struct UnloadTrace {
    ~UnloadTrace() { trace("unload"); }
} unload_trace;

class TagQuery final : public tavQuery_api {
public:
    const char* list() override { return LIVE_TAG; }
    bool select(int64_t) override { return false; }
    void reserved_2() override {}
    void release() override {}
    void reserved_4() override {}
    void reserved_5() override {}
    const char* scene_tree() override { return nullptr; }
};

class TestLive final : public quorvex_live {
public:
    void destroy(unsigned flags) override {
        trace(flags == 1 ? "destroy" : "destroy-with-other-flags");
        delete this;
    }
    tavScene_api* scene_api() override { return LIVE_VARIANT == 4 ? nullptr : &scene_; }
    tavQuery_api* query_api() override { return LIVE_VARIANT == 4 ? nullptr : &query_; }

private:
    tavScene_api_file scene_{nullptr, false};
    TagQuery query_;
};

}  // namespace

#if LIVE_VARIANT != 2
LIVE_EXPORT quorvex_live* quorvex_live_initialize() {
    if (LIVE_VARIANT == 3) return nullptr;
    return new TestLive();
}
#endif
