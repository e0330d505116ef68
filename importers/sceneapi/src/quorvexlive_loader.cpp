/*
 * Loads the Quorvex live library at first need and hands out its scene and query interfaces. Both
 * getters share one loader, so the version range of the call that loads the library also decides
 * what later calls receive. A failed load releases the loader, which lets the next call try again.
 * On release the live object is destroyed before the module is unloaded, because its code lives in
 * that module.
 */
#include <sceneapi/quorvexlive_loader.h>

#include <sceneapi/helpers.h>
#include <sceneapi/installations.h>
#include <sceneapi/log.h>

#include <string>

quorvex_live_loader* live_loader = nullptr;

namespace {

// Keeps the low byte of each character, so U+0141 comes out as 'A'. That is good enough for the
// log line it serves, but not for a path that is to be opened.
std::string narrowed(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) out += static_cast<char>(c & 0xFF);
    return out;
}

quorvex_live* live_object(int32_t min_version, int32_t max_version) {
    if (!live_loader) {
        live_loader = new quorvex_live_loader();
        if (!load_live_library(live_loader, min_version, max_version)) release_live_loader();
    }
    return live_loader ? live_loader->live : nullptr;
}

}  // namespace

tavScene_api* tav_get_scene_api(int32_t min_version, int32_t max_version) {
    quorvex_live* live = live_object(min_version, max_version);
    return live ? live->scene_api() : nullptr;
}

tavQuery_api* tav_get_query_api(int32_t min_version, int32_t max_version) {
    TAV_LOG(logDEBUG4) << "tav_get_query_api -> quorvex_live_loader: " << static_cast<void*>(live_loader);
    quorvex_live* live = live_object(min_version, max_version);
    return live ? live->query_api() : nullptr;
}

bool load_live_library(quorvex_live_loader* loader, int32_t min_version, int32_t max_version) {
    int32_t version = 0;
    const std::wstring bin_folder = read_bin_folder(min_version, max_version, version);
    if (bin_folder.empty()) return false;

    const std::wstring base = version >= 6 ? L"tavquorvexlive6_" : L"tavquorvexlive";
    const std::wstring stems[] = {join_path(bin_folder, base), join_path(L".", base)};
    TAV_LOG(logDEBUG4) << narrowed(bin_folder);

    // The installation's folder is tried before the current one, and 32 before 64 in each. The
    // first module that loads ends the search, since later rounds find it set.
    for (const std::wstring& stem : stems) {
        for (const wchar_t* bits : {L"32.so", L"64.so"}) {
            if (!loader->module) loader->module = tav::os::load_library(stem + bits);
        }
    }
    TAV_LOG(logDEBUG4) << "initialize shared handle: " << static_cast<void*>(loader->module);
    if (!loader->module) {
        TAV_LOG(logWARNING) << "NO shared handle";
        return false;
    }

    const auto initialize =
        reinterpret_cast<quorvex_live_initialize_fn>(tav::os::library_symbol(loader->module, QUORVEX_LIVE_ENTRY_POINT));
    if (initialize) loader->live = initialize();
    TAV_LOG(logDEBUG4) << "Quorvex live: " << static_cast<void*>(loader->live);
    return loader->live != nullptr;
}

void release_live_loader() {
    if (!live_loader) return;
    if (live_loader->live) live_loader->live->destroy(1);
    if (live_loader->module) tav::os::free_library(live_loader->module);
    delete live_loader;
    live_loader = nullptr;
}
