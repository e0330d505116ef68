// Renderer modules that a scene loads, with the options they are given.
// Applied through a wrapper, a module writes one load block.
#pragma once

#include <cstdint>
#include <string>

namespace tav {

class tavSceneapi_oo;

class LightNode {
public:
    virtual bool apply(tavSceneapi_oo* wrapper) = 0;  // 0
    virtual void reserved_1() = 0;                    // 1
    virtual bool reserved_2() = 0;                    // 2
    virtual ~LightNode() = 0;                         // 3
};

inline LightNode::~LightNode() {}

class LightModule : public LightNode {
public:
    explicit LightModule(std::string module_name);

    // begin_load with the module name, the options, end_load.
    bool apply(tavSceneapi_oo* wrapper) override;
    void reserved_1() override;
    bool reserved_2() override;
    ~LightModule() override;
    // Writes the module's options as parameters.
    virtual void write_options(tavSceneapi_oo* wrapper) = 0;  // 4

    std::string module_name;
};

// "tavrtopt.so" with the import options of the scene that follows.
class DefaultRTModule : public LightModule {
public:
    DefaultRTModule();
    ~DefaultRTModule() override;

    void write_options(tavSceneapi_oo* wrapper) override;

    void set_import_mode(bool value) { import_mode = value; }
    void set_import_merge_groups(bool value) { import_merge_groups = value; }
    void set_import_merge_objects(bool value) { import_merge_objects = value; }
    void set_import_up_vector(int32_t value) { import_up_vector = value; }
    void set_meter_scale(float value) { meter_scale = value; }
    void set_import_keep_original(bool value) { import_keep_original = value; }
    void set_import_center_geometry(bool value) { import_center_geometry = value; }
    void set_import_snap_to_ground(bool value) { import_snap_to_ground = value; }
    void set_import_adjust_camera(bool value) { import_adjust_camera = value; }
    void set_import_adjust_environment(bool value) { import_adjust_environment = value; }
    void set_ext(bool value) { ext = value; }

private:
    bool import_mode = true;
    bool import_merge_groups = true;
    bool import_merge_objects = true;
    int32_t import_up_vector = 0;
    float meter_scale = 1.0f;
    bool import_keep_original = false;
    bool import_center_geometry = true;
    bool import_snap_to_ground = false;
    bool import_adjust_camera = true;
    bool import_adjust_environment = true;
    std::string import_use_camera;  // written only when not empty; nothing here sets it
    bool ext = true;
};

}  // namespace tav
