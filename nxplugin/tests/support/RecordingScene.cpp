/*
 * Keeps a log of scene calls: each recorded method appends one SceneCall to calls through record,
 * and those with numbers or a type code then complete that entry through calls.back(). Raw
 * parameter memory passes through decode, which turns it into doubles according to its type code.
 * Anonymous shaders get handles from buffers_, and buffer_name writes these as ordinals, so the
 * log holds no addresses that change from run to run. Tests read the log back through lines,
 * calls_of and parameter.
 */
#include "RecordingScene.h"

#include <cstdint>
#include <sstream>
#include <stdexcept>

// Doubles are compared exactly, without a tolerance, so an expected value must be built with the
// same precision as the one recorded.
bool SceneCall::operator==(const SceneCall& o) const {
    return op == o.op && name == o.name && type == o.type && values == o.values && text == o.text;
}

namespace {

// Gives the number of components in one element. Types not listed count as one component, which
// covers the scalars.
size_t widthOf(int element) {
    switch (element) {
        case ValueType::float3:
        case ValueType::double3:
        case ValueType::int3:
            return 3;
        case ValueType::float4:
        case ValueType::float4_alt:
        case ValueType::int4:
            return 4;
        case ValueType::float2:
        case ValueType::int2:
            return 2;
        case ValueType::matrix4:
            return 16;
        default:
            return 1;
    }
}

// count values of the element type at data, as doubles.
void decode(int element, const void* data, size_t count, std::vector<double>& out) {
    // Two float3 elements give n = 6, and the loop then indexes the components as one flat run.
    const size_t n = count * widthOf(element);
    for (size_t i = 0; i < n; ++i) switch (element) {
            case ValueType::float1:
            case ValueType::float2:
            case ValueType::float3:
            case ValueType::float4:
            case ValueType::float4_alt:
                out.push_back(static_cast<const float*>(data)[i]);
                break;
            case ValueType::double1:
            case ValueType::double3:
            case ValueType::matrix4:
                out.push_back(static_cast<const double*>(data)[i]);
                break;
            // Codes without a case above are read as 32-bit integers, so data must hold four
            // readable bytes for each component.
            default:
                out.push_back(static_cast<const int32_t*>(data)[i]);
        }
}

}  // namespace

// A null name is stored as an empty string. The text has no such check: a const char* passed for
// it becomes a std::string before the call, so it must not be null.
void RecordingScene::record(const std::string& op, const char* name, std::string text) {
    SceneCall c;
    c.op = op;
    c.name = name ? name : "";
    c.text = std::move(text);
    calls.push_back(std::move(c));
}

// Finds the handle by address and returns its one-based position, so the second anonymous shader
// is "#2". A handle that did not come from this scene gives "#?", and null gives "#null".
std::string RecordingScene::buffer_name(ShaderBuffer* buffer) const {
    for (size_t i = 0; i < buffers_.size(); ++i)
        if (reinterpret_cast<const ShaderBuffer*>(&buffers_[i]) == buffer) return "#" + std::to_string(i + 1);
    return buffer ? "#?" : "#null";
}

// Numbers are printed with the stream's default six significant digits, so 0.03937008 appears as
// 0.0393701. Use calls where exact values matter.
std::vector<std::string> RecordingScene::lines() const {
    std::vector<std::string> out;
    for (const SceneCall& c : calls) {
        std::ostringstream s;
        s << c.op;
        if (!c.name.empty()) s << ' ' << c.name;
        // A type of zero leaves no trace in the line, just as an empty name or text doesn't.
        if (c.type) s << ' ' << c.type;
        for (double v : c.values) s << ' ' << v;
        if (!c.text.empty()) s << ' ' << c.text;
        out.push_back(s.str());
    }
    return out;
}

// Returns copies, which stay valid after clear() or further recording.
std::vector<SceneCall> RecordingScene::calls_of(const std::string& op) const {
    std::vector<SceneCall> out;
    for (const SceneCall& c : calls)
        if (c.op == op) out.push_back(c);
    return out;
}

// nth counts from zero and goes down only when both op and name match, because && stops earlier
// otherwise. With nth = 1 the first match lowers it to 0 and the second is returned. The pointer
// leads into calls, so a later recorded call or clear() can invalidate it.
const SceneCall* RecordingScene::parameter(const std::string& name, size_t nth) const {
    for (const SceneCall& c : calls)
        if (c.op == "parameter" && c.name == name && nth-- == 0) return &c;
    return nullptr;
}

bool RecordingScene::begin_group(const char* name, bool instance) {
    record("begin_group", name, instance ? "instance" : "definition");
    return true;
}
void RecordingScene::end_group() { record("end_group"); }
bool RecordingScene::begin_object(const char* name, bool instance) {
    record("begin_object", name, instance ? "instance" : "definition");
    return true;
}
void RecordingScene::end_object() { record("end_object"); }
bool RecordingScene::begin_geometry(const char* type) {
    record("begin_geometry", type);
    return true;
}
void RecordingScene::end_geometry() { record("end_geometry"); }
bool RecordingScene::begin_animation(const char* a, const char* b) {
    record("begin_animation", a, b);
    return true;
}
// Returns false, unlike the other recorded calls with a bool result.
bool RecordingScene::end_animation() {
    record("end_animation");
    return false;
}
bool RecordingScene::begin_load(const char* module) {
    record("begin_load", module);
    return true;
}
void RecordingScene::end_load() { record("end_load"); }
bool RecordingScene::begin_options() {
    record("begin_options");
    return true;
}
void RecordingScene::end_options() { record("end_options"); }
bool RecordingScene::begin_camera(const char* name) {
    record("begin_camera", name);
    return true;
}
void RecordingScene::end_camera() { record("end_camera"); }
bool RecordingScene::begin_image() {
    record("begin_image");
    return true;
}
void RecordingScene::end_image() { record("end_image"); }
// The second and third strings share the text field, separated by a space, and neither may be
// null.
bool RecordingScene::begin_output(const char* a, const char* b, const char* c) {
    record("begin_output", a, std::string(b) + " " + c);
    return true;
}
void RecordingScene::end_output() { record("end_output"); }
bool RecordingScene::begin_light(const char* name) {
    record("begin_light", name);
    return true;
}
void RecordingScene::end_light() { record("end_light"); }
bool RecordingScene::begin_accel(const char* name) {
    record("begin_accel", name);
    return true;
}
void RecordingScene::end_accel() { record("end_accel"); }
void RecordingScene::transform(const double m[16]) {
    record("transform");
    // Copies all 16 numbers, so the caller's matrix need not outlive the call.
    calls.back().values.assign(m, m + 16);
}
void RecordingScene::set_transform(const double m[16]) {
    record("set_transform");
    calls.back().values.assign(m, m + 16);
}
void RecordingScene::scale(const double& x, const double& y, const double& z) {
    record("scale");
    calls.back().values = {x, y, z};
}
void RecordingScene::rotate(const double& x, const double& y, const double& z) {
    record("rotate");
    calls.back().values = {x, y, z};
}
void RecordingScene::translate(const double& x, const double& y, const double& z) {
    record("translate");
    calls.back().values = {x, y, z};
}
bool RecordingScene::begin_matrix(const char* name) {
    record("begin_matrix", name);
    return true;
}
void RecordingScene::end_matrix() { record("end_matrix"); }
bool RecordingScene::begin_material(const char* name, bool instance) {
    record("begin_material", name, instance ? "instance" : "definition");
    return true;
}
bool RecordingScene::material_reference(const char* name) {
    record("material_reference", name);
    return true;
}
void RecordingScene::end_material() { record("end_material"); }
void RecordingScene::shader_inline(int kind, ShaderBuffer* buffer) {
    record("shader_inline", nullptr, buffer_name(buffer));
    // The kind is stored as the type, so kind 3 with the first buffer prints as "shader_inline 3
    // #1".
    calls.back().type = kind;
}
void RecordingScene::shader_reference(int kind, int id) {
    record("shader_reference");
    // Both numbers go into values, where a zero is still printed, as in "shader_reference 0 5".
    calls.back().values = {double(kind), double(id)};
}
bool RecordingScene::begin_shader(const char* name, const char* type) {
    // A null name marks an anonymous shader, which gets a new byte whose address serves as its
    // handle. Appending to a deque leaves existing elements in place, so earlier handles stay
    // valid; a vector could move them.
    if (!name) {
        buffers_.push_back(0);
        current_ = reinterpret_cast<ShaderBuffer*>(&buffers_.back());
    }
    record("begin_shader", type, name ? name : buffer_name(current_));
    return true;
}
bool RecordingScene::begin_shader_id(const char* type, unsigned id) {
    record("begin_shader_id", type, std::to_string(id));
    return true;
}
void RecordingScene::end_shader() { record("end_shader"); }
// Returns the handle of the latest anonymous shader, or null before the first one. It points to a
// single byte, so it can be compared and passed back but not used as a real ShaderBuffer.
ShaderBuffer* RecordingScene::shader_buffer() {
    record("shader_buffer", nullptr, buffer_name(current_));
    return current_;
}
void RecordingScene::push_shader_buffer() { record("push_shader_buffer"); }
void RecordingScene::pop_shader_buffer() { record("pop_shader_buffer"); }
bool RecordingScene::parameter(const char* name, int type, const void* value) {
    record("parameter", name);
    SceneCall& c = calls.back();
    c.type = type;
    // With the array bit set, value points to a ValueArray rather than to the data itself.
    // Clearing the bit leaves the element type, so a float3 array with count 4 is decoded to 12
    // numbers.
    if (type & ValueType::array) {
        const ValueArray* array = static_cast<const ValueArray*>(value);
        decode(type & ~ValueType::array, array->data, array->count, c.values);
    } else if (type == ValueType::string || type == ValueType::string_ref) {
        // For strings, value is the character pointer itself, not a pointer to one.
        c.text = static_cast<const char*>(value);
    } else {
        decode(type, value, 1, c.values);
    }
    // The check for empty keeps a parameter with an empty name from throwing when no failure was
    // requested. The name is not reset, so each later match throws too.
    if (!throw_on_parameter.empty() && throw_on_parameter == name)
        throw std::runtime_error("scene interface failed at " + throw_on_parameter);
    return true;
}
bool RecordingScene::parameter_reference(const char* name, int id) {
    record("parameter_reference", name, std::to_string(id));
    return true;
}
bool RecordingScene::parameter_shader(const char* name, ShaderBuffer* buffer) {
    record("parameter_shader", name, buffer_name(buffer));
    return true;
}
bool RecordingScene::begin_array(const char* name) {
    record("begin_array", name);
    return true;
}
void RecordingScene::end_array() { record("end_array"); }
// Each element becomes its own entry between begin_array and end_array, whereas an array passed to
// parameter fills a single entry.
void RecordingScene::array_element(int type, const void* value) {
    record("array_element");
    calls.back().type = type;
    decode(type, value, 1, calls.back().values);
}
void RecordingScene::attribute(const char* name, const char* value) { record("attribute", name, value); }
void RecordingScene::raw_text(const char* text) { record("raw_text", nullptr, text); }
void RecordingScene::set_options(unsigned flags) {
    record("set_options");
    calls.back().values = {double(flags)};
}
void RecordingScene::version(int v) {
    record("version");
    calls.back().values = {double(v)};
}
void RecordingScene::progress(const char* text, float value) {
    record("progress", text);
    // Widening a float to double is exact but keeps its rounding, so 0.1f is not equal to the
    // double 0.1.
    calls.back().values = {value};
}
// Only the length is kept; the bytes are ignored, so a change in content alone does not show in
// the log.
void RecordingScene::icon(const unsigned char*, int length) {
    record("icon");
    calls.back().values = {double(length)};
}
void RecordingScene::binary_data(const char* key, const unsigned char*, int length) {
    record("binary_data", key);
    calls.back().values = {double(length)};
}
void RecordingScene::id(unsigned n) {
    record("id");
    calls.back().values = {double(n)};
}
void RecordingScene::flags(unsigned n) {
    record("flags");
    calls.back().values = {double(n)};
}
bool RecordingScene::render() {
    record("render");
    return true;
}
void RecordingScene::print(const char* text) { record("print", nullptr, text); }
void RecordingScene::error(const char* text) { record("error", nullptr, text); }
