// A factory around a recording scene (or none) that logs its own hooks into
// the same list, so the order of factory and scene calls is visible.
#pragma once

#include <sceneapi/LightFactory.h>

#include "recording_scene.h"

#include <stdexcept>
#include <string>
#include <vector>

class RecordingFactory : public tav::LightFactory {
public:
    explicit RecordingFactory(RecordingScene* scene) : scene_(scene) {}

    tavScene_api* get_api() override {
        note("factory get_api");
        if (throw_in_get_api) throw std::runtime_error("no link");
        return scene_;
    }
    void attach(tav::tavSceneapi_oo* wrapper) override {
        note("factory attach");
        attached_with = wrapper;
        if (throw_in_attach) throw std::runtime_error("header failed");
    }
    void detach() override { note("factory detach"); }

    // The factory's hooks; they also go, in turn, into the scene's own list.
    std::vector<std::string> log;
    tav::tavSceneapi_oo* attached_with = nullptr;
    bool throw_in_get_api = false;
    bool throw_in_attach = false;

private:
    void note(const std::string& call) {
        log.push_back(call);
        if (scene_) scene_->calls.push_back(call);
    }
    RecordingScene* scene_;
};
