// Object-style face of one scene interface, taken from a factory. The wrapper
// owns neither the factory nor the interface. The order of the virtual
// operations is fixed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class tavScene_api;

namespace tav {

class LightFactory;
class LightNode;

class tavSceneapi_oo {
public:
    using Matrix4 = std::array<double, 16>;  // storage order
    using Point3 = std::array<float, 3>;     // x, y, z

    // Takes the interface from the factory; when there is one, lets the
    // factory write its header, then writes the banner and the format version.
    explicit tavSceneapi_oo(LightFactory* factory);
    tavSceneapi_oo(const tavSceneapi_oo&) = delete;
    tavSceneapi_oo& operator=(const tavSceneapi_oo&) = delete;

    virtual ~tavSceneapi_oo();                                    // 0
    virtual void init(tavScene_api* api);                         // 1
    virtual int64_t new_id();                                     // 2
    virtual bool apply_module(LightNode* module);                 // 3
    virtual void progress(const std::string& name, float value);  // 4
    virtual bool begin_group(const std::string& name);            // 5
    virtual void end_group();                                     // 6
    virtual int32_t begin_shader(const std::string& type);        // 7
    virtual void end_shader();                                    // 8
    // Always throws std::invalid_argument: pass a std::string instead.
    virtual bool set_param(const std::string& name, const char* value);                   // 9
    virtual bool set_param(const std::string& name, const std::string& value);            // 10
    virtual bool set_param(const std::string& name, const float* xyz);                    // 11
    virtual bool set_param(const std::string& name, const double* xyz);                   // 12
    virtual bool set_param(const std::string& name, double value);                        // 13
    virtual bool set_param(const std::string& name, float value);                         // 14
    virtual bool set_param(const std::string& name, int32_t value);                       // 15
    virtual bool set_param(const std::string& name, bool value);                          // 16
    virtual bool set_param(const std::string& name, const std::vector<Matrix4>& values);  // 17
    virtual bool set_param(const std::string& name, const std::vector<int32_t>& values);  // 18
    virtual bool set_param(const std::string& name, const std::vector<float>& values);    // 19
    virtual bool set_param(const std::string& name, const std::vector<double>& values);   // 20
    virtual bool set_param(const std::string& name, const std::vector<Point3>& values);   // 21
    virtual void transform(const double m[16]);                                           // 22
    virtual void transform(const double m[16], bool set);                                 // 23
    virtual void flags(uint32_t flags);                                                   // 24
    virtual tavScene_api* api();                                                          // 25

    static const char* const library_name;  // "Quorvex SceneApi oo "
    static const int version_major = 9;
    static const int version_minor = 1;
    static const int version_patch = 0;
    static const char* const build_stamp;
    static const int scene_format_version = 9;

protected:
    void attach_factory();

private:
    tavScene_api* scene_ = nullptr;
    LightFactory* factory_;
    int32_t shader_ids_ = 0;
    int32_t ids_ = 0;
};

}  // namespace tav
