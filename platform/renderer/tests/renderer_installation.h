// An installation of the renderer replacement in a test's registry, as a
// user's machine has it: the renderer and its live library in the bin
// folder, a live-link port range of free loopback ports, and what the
// running renderers leave in the resource folder; and the end of every
// renderer that announced itself there.
#pragma once

#include "announce.h"
#include "net.h"
#include "test_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#endif

namespace fixture {

// The first of n consecutive ports that are free on the loopback address now.
inline int free_ports(int n) {
    namespace net = quorvex::renderer::net;
    for (int attempt = 0; attempt < 50; ++attempt) {
        const net::Socket probe = net::open_stream();
        const int first = net::listen_loopback(probe, 0, 1) ? net::local_port(probe) : 0;
        net::close(probe);
        if (first <= 0 || first + n > 65535) continue;
        bool all = true;
        for (int p = first; p < first + n && all; ++p) {
            const net::Socket s = net::open_stream();
            all = net::listen_loopback(s, p, 1);
            net::close(s);
        }
        if (all) return first;
    }
    ADD_FAILURE() << "no free ports";
    return 0;
}

// Polls a condition that a real process makes true; gives up after the limit.
inline bool eventually(const std::function<bool()>& condition, int limit_ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Ends a renderer that is not the test's child (the host started it).
inline void stop_foreign(int64_t pid) {
    if (!quorvex::renderer::process_alive(pid)) return;
#ifdef _WIN32
    quorvex::renderer::terminate_process(pid);
#else
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    if (!eventually([&] { return !quorvex::renderer::process_alive(pid); }, 5000))
        ::kill(static_cast<pid_t>(pid), SIGKILL);
#endif
}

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
    const std::filesystem::path bin_name = bin / ("quorvex_renderer" + renderer.extension().string());
    std::filesystem::copy_file(renderer, bin_name);
    std::filesystem::copy_file(live_library, bin / "tavquorvexlive6_64.so");
    const std::wstring key = L"Quorvex 8";
    registry.set_string(Root::current_user, key, L"BinName", bin_name.wstring());
    registry.set_string(Root::current_user, key, L"BinFolder", bin.wstring());
    const int first = free_ports(4);
    registry.set_string(Root::current_user, key, L"LiveLinkPort", std::to_wstring(first));
    registry.set_string(Root::current_user, key, L"LiveLinkMaxPort", std::to_wstring(first + 3));
    return {bin_name, std::filesystem::path(registry.resource_folder(Root::current_user, 8))};
}

// The renderers announced in the resource folder.
inline std::vector<quorvex::renderer::Announcement> running_in(const std::filesystem::path& resources) {
    return quorvex::renderer::running_renderers(quorvex::renderer::announcement_folder(resources.u8string()));
}

// Ends every renderer announced there and collects the test's ended children.
inline void stop_all(const std::filesystem::path& resources) {
    for (const auto& a : running_in(resources)) stop_foreign(a.process_id);
#ifndef _WIN32
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
#endif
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
