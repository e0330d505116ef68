/*
 * Writes a load block for one module: apply opens it on the wrapper's scene interface, the
 * subclass's write_options fills it through the wrapper's set_param, and apply closes it again.
 * DefaultRTModule is such a subclass and supplies the import options.
 */
#include "sceneapi/LightModule.h"

#include "sceneapi/tavScene_api.h"
#include "sceneapi/tavSceneapi_oo.h"

#include <utility>

namespace tav {

LightModule::LightModule(std::string name) : module_name(std::move(name)) {}

LightModule::~LightModule() {}

// Uses api() unchecked, so the wrapper must hold an interface. Returns true whatever begin_load
// answered.
bool LightModule::apply(tavSceneapi_oo* wrapper) {
    wrapper->api()->begin_load(module_name.c_str());
    write_options(wrapper);
    wrapper->api()->end_load();
    return true;
}

void LightModule::reserved_1() {}

bool LightModule::reserved_2() { return false; }

DefaultRTModule::DefaultRTModule() : LightModule("tavrtopt.so") {}

DefaultRTModule::~DefaultRTModule() {}

void DefaultRTModule::write_options(tavSceneapi_oo* w) {
    w->set_param("import_mode", import_mode);
    w->set_param("import_merge_groups", import_merge_groups);
    w->set_param("import_merge_objects", import_merge_objects);
    w->set_param("import_up_vector", import_up_vector);
    w->set_param("meter_scale", meter_scale);
    w->set_param("import_keep_original", import_keep_original);
    w->set_param("import_center_geometry", import_center_geometry);
    w->set_param("import_snap_to_ground", import_snap_to_ground);
    w->set_param("import_adjust_camera", import_adjust_camera);
    w->set_param("import_adjust_environment", import_adjust_environment);
    // An empty camera name writes no entry at all; the other options are written whatever they
    // hold.
    if (!import_use_camera.empty()) w->set_param("import_use_camera", import_use_camera);
    w->set_param("ext", ext);
}

}  // namespace tav
