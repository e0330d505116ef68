// A translator on a recording scene, with an in-memory kit session running.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "RecordingScene.h"
#include "SceneTranslator.h"
#include "datakit/memory/MemoryKit.h"
#include "sceneapi/tavSceneapi_oo.h"

class TranslatorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Dtk_ErrorStatus status = 0;
        api = Dtk_API::StartAPI("/tmp/", status);
        ASSERT_NE(api, nullptr);
        translator.wrapper = &wrapper;
        translator.separateMaterials = false;
        scene.clear();  // the wrapper's banner and version
    }
    void TearDown() override { Dtk_API::StopAPI(api); }

    // The names of the calls, in order.
    std::vector<std::string> ops() const {
        std::vector<std::string> out;
        for (const SceneCall& c : scene.calls) out.push_back(c.op);
        return out;
    }
    // The material names sent, in order.
    std::vector<std::string> materialNames() const {
        std::vector<std::string> out;
        for (const SceneCall& c : scene.calls_of("begin_material")) out.push_back(c.name);
        return out;
    }

    dtk::mem::Kit kit;
    Dtk_API* api = nullptr;
    RecordingScene scene;
    FixedFactory factory{&scene};
    tav::tavSceneapi_oo wrapper{&factory};
    ChangeLog changes;
    SceneTranslator translator{changes, 1000.0f, nullptr, nullptr};
};
