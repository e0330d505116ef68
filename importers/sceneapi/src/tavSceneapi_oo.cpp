/*
 * Gives callers a typed C++ interface to a tavScene_api. The constructor gets the api from the
 * factory and, when there is one, attaches itself and sends a banner and the format version. After
 * that the set_param() overloads turn strings, numbers and vectors into the address and type code
 * that parameter() takes, while other calls are passed on with little change. Shader numbers and
 * general ids come from two counters kept here. Forwarding calls do not test scene_, so they need
 * a factory that supplied an api.
 */
#include "sceneapi/tavSceneapi_oo.h"

#include "sceneapi/LightFactory.h"
#include "sceneapi/LightModule.h"
#include "sceneapi/tavScene_api.h"

#include <stdexcept>

namespace tav {

// Vectors of these types are passed on as a bare address and read as consecutive numbers; padding
// would shift every element after the first.
static_assert(sizeof(tavSceneapi_oo::Matrix4) == 16 * sizeof(double), "matrices are packed");
static_assert(sizeof(tavSceneapi_oo::Point3) == 3 * sizeof(float), "points are packed");

const char* const tavSceneapi_oo::library_name = "Quorvex SceneApi oo ";
const char* const tavSceneapi_oo::build_stamp = "Tue Apr 30 15:11:26 2019";

// The factory is used at once, so it must not be null.
tavSceneapi_oo::tavSceneapi_oo(LightFactory* factory) : factory_(factory) { attach_factory(); }

tavSceneapi_oo::~tavSceneapi_oo() {}

void tavSceneapi_oo::attach_factory() {
    tavScene_api* api = factory_->get_api();
    // Runs before the null test, so scene_ and both counters have defined values even without an
    // api.
    init(api);
    if (api == nullptr) return;
    factory_->attach(this);
    const std::string banner = library_name + std::to_string(version_major) + "." + std::to_string(version_minor) +
                               "." + std::to_string(version_patch) + "  (built " + build_stamp + ")";
    scene_->print(banner.c_str());
    scene_->version(scene_format_version);
}

// Also restarts the numbering: the next shader and the next id are both 1.
void tavSceneapi_oo::init(tavScene_api* api) {
    scene_ = api;
    shader_ids_ = 0;
    ids_ = 0;
}

int64_t tavSceneapi_oo::new_id() {
    ++ids_;
    scene_->id(static_cast<unsigned>(ids_));
    return ids_;
}

bool tavSceneapi_oo::apply_module(LightNode* module) { return module->apply(this); }

void tavSceneapi_oo::progress(const std::string& name, float value) { scene_->progress(name.c_str(), value); }

// Passes true for instance, which makes the scene-file writer leave out "#define ".
bool tavSceneapi_oo::begin_group(const std::string& name) { return scene_->begin_group(name.c_str(), true); }

void tavSceneapi_oo::end_group() { scene_->end_group(); }

// Returns the number the shader was defined under, counting from 1. The definition stays open
// until end_shader().
int32_t tavSceneapi_oo::begin_shader(const std::string& type) {
    ++shader_ids_;
    scene_->begin_shader_id(type.c_str(), static_cast<unsigned>(shader_ids_));
    return shader_ids_;
}

void tavSceneapi_oo::end_shader() { scene_->end_shader(); }

// Catches string literals. Without this overload a literal would convert to bool, which C++
// prefers to building a std::string, and would be stored as a flag.
bool tavSceneapi_oo::set_param(const std::string&, const char*) {
    throw std::invalid_argument("const char * are deprecated");
}

bool tavSceneapi_oo::set_param(const std::string& name, const std::string& value) {
    // The string code takes the address of the characters themselves; string_ref would need the
    // address of a pointer.
    return scene_->parameter(name.c_str(), ValueType::string, value.c_str());
}

bool tavSceneapi_oo::set_param(const std::string& name, const float* xyz) {
    return scene_->parameter(name.c_str(), ValueType::float3, xyz);
}

bool tavSceneapi_oo::set_param(const std::string& name, const double* xyz) {
    return scene_->parameter(name.c_str(), ValueType::double3, xyz);
}

bool tavSceneapi_oo::set_param(const std::string& name, double value) {
    return scene_->parameter(name.c_str(), ValueType::double1, &value);
}

bool tavSceneapi_oo::set_param(const std::string& name, float value) {
    return scene_->parameter(name.c_str(), ValueType::float1, &value);
}

bool tavSceneapi_oo::set_param(const std::string& name, int32_t value) {
    return scene_->parameter(name.c_str(), ValueType::int1, &value);
}

bool tavSceneapi_oo::set_param(const std::string& name, bool value) {
    // The boolean code is read as an int, and the address of a one-byte bool would be read past
    // its end.
    const int32_t as_int = value ? 1 : 0;
    return scene_->parameter(name.c_str(), ValueType::boolean, &as_int);
}

namespace {

// Passes the vector's own storage without copying it. The element code must match the layout of T,
// which nothing here checks. An empty vector gives a count of 0.
template <typename T>
bool array_parameter(tavScene_api* scene, const std::string& name, int element, const std::vector<T>& values) {
    const ValueArray array{values.data(), static_cast<uint32_t>(values.size())};
    return scene->parameter(name.c_str(), ValueType::array | element, &array);
}

}  // namespace

bool tavSceneapi_oo::set_param(const std::string& name, const std::vector<Matrix4>& values) {
    return array_parameter(scene_, name, ValueType::matrix4, values);
}

bool tavSceneapi_oo::set_param(const std::string& name, const std::vector<int32_t>& values) {
    return array_parameter(scene_, name, ValueType::int1, values);
}

bool tavSceneapi_oo::set_param(const std::string& name, const std::vector<float>& values) {
    return array_parameter(scene_, name, ValueType::float1, values);
}

bool tavSceneapi_oo::set_param(const std::string& name, const std::vector<double>& values) {
    return array_parameter(scene_, name, ValueType::double1, values);
}

bool tavSceneapi_oo::set_param(const std::string& name, const std::vector<Point3>& values) {
    return array_parameter(scene_, name, ValueType::float3, values);
}

void tavSceneapi_oo::transform(const double m[16]) { transform(m, false); }

// Chooses between the two api calls; the scene-file writer turns them into "set transform" and
// "transform" statements.
void tavSceneapi_oo::transform(const double m[16], bool set) {
    if (set)
        scene_->set_transform(m);
    else
        scene_->transform(m);
}

void tavSceneapi_oo::flags(uint32_t flags) { scene_->flags(flags); }

// Null when the factory had no api.
tavScene_api* tavSceneapi_oo::api() { return scene_; }

}  // namespace tav
