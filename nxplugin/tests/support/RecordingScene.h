// A scene interface that records every call in order, with parameter values
// decoded by their type, and a factory that hands it (or any interface) to a
// wrapper. For tests where the order of the calls is the point.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "sceneapi/LightFactory.h"
#include "sceneapi/tavScene_api.h"

struct SceneCall {
    std::string op;              // "begin_object", "parameter", ...
    std::string name;            // the name or type text of the call
    int type = 0;                // parameter type code; kind of shader_inline
    std::vector<double> values;  // decoded numbers (elements of arrays)
    std::string text;            // string value; flag or buffer of the call
    bool operator==(const SceneCall& other) const;
};

class RecordingScene : public tavScene_api {
public:
    std::vector<SceneCall> calls;
    // A parameter of this name throws std::runtime_error after it is recorded.
    std::string throw_on_parameter;

    // One line per call: op, name, type, then the values or text.
    std::vector<std::string> lines() const;
    // The calls of one op, and the values of the (first) parameter of a name.
    std::vector<SceneCall> calls_of(const std::string& op) const;
    const SceneCall* parameter(const std::string& name, size_t nth = 0) const;
    void clear() { calls.clear(); }

    void reserved_1() override {}
    bool begin_group(const char* name, bool instance) override;
    void end_group() override;
    bool begin_object(const char* name, bool instance) override;
    void end_object() override;
    bool begin_geometry(const char* type) override;
    void end_geometry() override;
    bool begin_animation(const char*, const char*) override;
    bool end_animation() override;
    bool begin_load(const char* module) override;
    void end_load() override;
    bool begin_options() override;
    void end_options() override;
    bool begin_camera(const char* name) override;
    void end_camera() override;
    bool begin_image() override;
    void end_image() override;
    bool begin_output(const char*, const char*, const char*) override;
    void end_output() override;
    bool begin_light(const char* name) override;
    void end_light() override;
    bool begin_accel(const char* name) override;
    void end_accel() override;
    void transform(const double m[16]) override;
    void set_transform(const double m[16]) override;
    void scale(const double&, const double&, const double&) override;
    void rotate(const double&, const double&, const double&) override;
    void translate(const double&, const double&, const double&) override;
    bool begin_matrix(const char* name) override;
    void end_matrix() override;
    bool begin_material(const char* name, bool instance) override;
    bool material_reference(const char* name) override;
    void end_material() override;
    void shader_inline(int kind, ShaderBuffer* buffer) override;
    void shader_reference(int kind, int id) override;
    bool begin_shader(const char* name, const char* type) override;
    bool begin_shader_id(const char* type, unsigned id) override;
    void end_shader() override;
    ShaderBuffer* shader_buffer() override;
    void push_shader_buffer() override;
    void pop_shader_buffer() override;
    bool parameter(const char* name, int type, const void* value) override;
    bool parameter_reference(const char* name, int id) override;
    bool parameter_shader(const char* name, ShaderBuffer* buffer) override;
    bool begin_array(const char* name) override;
    void end_array() override;
    void array_element(int type, const void* value) override;
    int reserved_51() override { return 10; }
    int reserved_52() override { return 0; }
    int reserved_53() override { return 0; }
    void attribute(const char* name, const char* value) override;
    void raw_text(const char* text) override;
    void set_options(unsigned flags) override;
    void version(int version) override;
    void reserved_58() override {}
    void progress(const char* text, float value) override;
    void icon(const unsigned char*, int) override;
    void binary_data(const char*, const unsigned char*, int) override;
    void id(unsigned id) override;
    void flags(unsigned flags) override;
    bool reserved_64() override { return false; }
    bool render() override;
    void print(const char* text) override;
    void error(const char* text) override;

private:
    void record(const std::string& op, const char* name = nullptr, std::string text = {});
    std::string buffer_name(ShaderBuffer* buffer) const;
    std::deque<char> buffers_;  // one byte per anonymous shader; its address is the handle
    ShaderBuffer* current_ = nullptr;
};

// Hands a fixed interface to the wrapper built on it.
class FixedFactory : public tav::LightFactory {
public:
    explicit FixedFactory(tavScene_api* api) : api_(api) {}
    tavScene_api* get_api() override { return api_; }
    void attach(tav::tavSceneapi_oo*) override {}
    void detach() override { api_ = nullptr; }

private:
    tavScene_api* api_;
};
