// Stand-ins for what the live-link factory reaches: a scene interface whose
// connect answers per port, a query interface with scripted answers, and an
// environment that records every call and never sleeps for real.
#pragma once

#include <sceneapi/RepeatLinkFactory.h>

#include "recording_scene.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class LinkScene : public RecordingScene {
public:
    std::set<int> answering_ports;

    bool connect(const char* host, int port, int mode) override {
        calls.push_back("connect " + std::string(host) + " " + std::to_string(port) + " " + std::to_string(mode));
        return answering_ports.count(port) > 0;
    }
    bool disconnect() override {
        calls.push_back("disconnect");
        return true;
    }
};

class ScriptedQuery : public tavQuery_api {
public:
    // list() answers the next document of the script, then the last one again.
    std::vector<std::string> lists;
    bool list_is_null = false;
    std::set<int64_t> refused;             // select answers false
    std::map<int64_t, std::string> trees;  // missing: scene_tree answers null
    std::vector<std::string> calls;

    const char* list() override {
        calls.push_back("list");
        if (list_is_null || lists.empty()) return nullptr;
        const std::size_t k = std::min(list_calls_++, lists.size() - 1);
        return lists[k].c_str();
    }
    bool select(int64_t pid) override {
        calls.push_back("select " + std::to_string(pid));
        if (refused.count(pid)) return false;
        selected_ = pid;
        return true;
    }
    void reserved_2() override { calls.push_back("reserved_2"); }
    void release() override {
        calls.push_back("release");
        selected_ = -1;
    }
    void reserved_4() override { calls.push_back("reserved_4"); }
    void reserved_5() override { calls.push_back("reserved_5"); }
    const char* scene_tree() override {
        calls.push_back("scene_tree");
        const auto it = trees.find(selected_);
        return it == trees.end() ? nullptr : it->second.c_str();
    }

private:
    std::size_t list_calls_ = 0;
    int64_t selected_ = -1;
};

// Everything outside the factory, recorded in one list of calls.
struct FakeWorld {
    LinkScene scene;
    ScriptedQuery query;
    bool has_scene = true;
    bool has_query = true;
    bool start_succeeds = true;
    int port_status = 0;
    int32_t first_port = -1, last_port = -1;
    std::vector<std::string> calls;
    std::vector<int32_t> sleeps;

    tav::RepeatLinkEnvironment environment() {
        tav::RepeatLinkEnvironment e = tav::RepeatLinkEnvironment::standard();
        e.get_scene_api = [this](int32_t lo, int32_t hi) -> tavScene_api* {
            calls.push_back("get_scene_api " + range(lo, hi));
            return has_scene ? &scene : nullptr;
        };
        e.get_query_api = [this](int32_t lo, int32_t hi) -> tavQuery_api* {
            calls.push_back("get_query_api " + range(lo, hi));
            return has_query ? &query : nullptr;
        };
        e.release_loader = [this] { calls.push_back("release_loader"); };
        e.start_renderer = [this](int32_t lo, int32_t hi) {
            calls.push_back("start_renderer " + range(lo, hi));
            return start_succeeds;
        };
        e.read_live_link_ports = [this](int32_t lo, int32_t hi, int32_t& first, int32_t& last) {
            calls.push_back("read_live_link_ports " + range(lo, hi));
            if (port_status >= -1) first = first_port;
            if (port_status == 0) last = last_port;
            return port_status;
        };
        e.sleep_ms = [this](int32_t ms) { sleeps.push_back(ms); };
        return e;
    }

    static std::string range(int32_t lo, int32_t hi) { return std::to_string(lo) + ".." + std::to_string(hi); }
};
