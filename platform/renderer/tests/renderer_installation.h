// An installation of the renderer replacement in a test's registry, as a
// user's machine has it: the renderer and its live library in the bin
// folder, a live-link port range of free loopback ports, and what the
// running renderers leave in the resource folder.
#pragma once

#include "renderer_fixture.h"
#include "test_registry.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fixture {

struct Installation {
    std::filesystem::path bin_name;   // the renderer executable
    std::filesystem::path resources;  // its resource folder
};

// Installs "Quorvex 8" for the current user from the built renderer and live library.
inline Installation install_renderer(testreg::TestRegistry& registry, const std::filesystem::path& renderer,
                                     const std::filesystem::path& live_library) {
    using testreg::Root;
    registry.add_installation(Root::current_user, 8);
    const std::filesystem::path bin = registry.dir() / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(renderer, bin / "quorvex_renderer");
    std::filesystem::copy_file(live_library, bin / "tavquorvexlive6_64.so");
    const std::wstring key = L"Quorvex 8";
    registry.set_string(Root::current_user, key, L"BinName", (bin / "quorvex_renderer").wstring());
    registry.set_string(Root::current_user, key, L"BinFolder", bin.wstring());
    const int first = free_ports(4);
    registry.set_string(Root::current_user, key, L"LiveLinkPort", std::to_wstring(first));
    registry.set_string(Root::current_user, key, L"LiveLinkMaxPort", std::to_wstring(first + 3));
    return {bin / "quorvex_renderer", std::filesystem::path(registry.resource_folder(Root::current_user, 8))};
}

// The renderers announced in the resource folder.
inline std::vector<quorvex::renderer::Announcement> running_in(const std::filesystem::path& resources) {
    return quorvex::renderer::running_renderers(quorvex::renderer::announcement_folder(resources.string()));
}

// Ends every renderer announced there and collects the test's ended children.
inline void stop_all(const std::filesystem::path& resources) {
    for (const auto& a : running_in(resources)) stop_foreign(a.process_id);
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// The scenes the renderers received, "<pid>-<n>.scene", by n.
inline std::vector<std::filesystem::path> received_scenes(const std::filesystem::path& resources) {
    std::vector<std::filesystem::path> out;
    if (std::filesystem::exists(resources / "received"))
        for (const auto& e : std::filesystem::directory_iterator(resources / "received")) out.push_back(e.path());
    auto number = [](const std::filesystem::path& f) {
        const std::string stem = f.stem().string();
        return std::atoi(stem.substr(stem.rfind('-') + 1).c_str());
    };
    std::sort(out.begin(), out.end(), [&](const std::filesystem::path& x, const std::filesystem::path& y) {
        return number(x) != number(y) ? number(x) < number(y) : x < y;
    });
    return out;
}

}  // namespace fixture
