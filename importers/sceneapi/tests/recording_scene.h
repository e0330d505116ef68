// A scene interface that writes nothing and keeps one line per call, so that
// tests can see exactly what reached the interface and with which values.
#pragma once

#include <sceneapi/tavScene_api.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

// Stands in for a real scene by turning each interface call into one line of text appended to a
// shared list. The overrides format their arguments with the private helpers and pass the line to
// add, which stores it and gives back the preset answer. Parameter values arrive as untyped
// pointers, so value_text decodes them by type code during the call. No nesting is checked: an end
// without a begin is recorded like any other call. Tests compare the list with literal strings, so
// changing a format here changes what they must expect.
class RecordingScene : public tavScene_api {
public:
    // Grows in call order and is not cleared here; a test that wants one phase alone clears it
    // first. RecordingFactory appends its own hooks to this list too, which makes the order
    // between factory and scene visible.
    std::vector<std::string> calls;

    void reserved_1() override { add("reserved_1"); }
    bool begin_group(const char* name, bool instance) override {
        // The flag is spelled out as a word, so the group "a" gives "begin_group a instance" or
        // "begin_group a define". Objects and materials follow the same pattern.
        return add("begin_group " + text(name) + (instance ? " instance" : " define"));
    }
    void end_group() override { add("end_group"); }
    bool begin_object(const char* name, bool instance) override {
        return add("begin_object " + text(name) + (instance ? " instance" : " define"));
    }
    void end_object() override { add("end_object"); }
    bool begin_geometry(const char* type) override { return add("begin_geometry " + text(type)); }
    void end_geometry() override { add("end_geometry"); }
    bool begin_animation(const char* a, const char* b) override {
        return add("begin_animation " + text(a) + " " + text(b));
    }
    bool end_animation() override { return add("end_animation"); }
    bool begin_load(const char* module) override { return add("begin_load " + text(module)); }
    void end_load() override { add("end_load"); }
    bool begin_options() override { return add("begin_options"); }
    void end_options() override { add("end_options"); }
    bool begin_camera(const char* name) override { return add("begin_camera " + text(name)); }
    void end_camera() override { add("end_camera"); }
    bool begin_image() override { return add("begin_image"); }
    void end_image() override { add("end_image"); }
    bool begin_output(const char* a, const char* b, const char* c) override {
        return add("begin_output " + text(a) + " " + text(b) + " " + text(c));
    }
    void end_output() override { add("end_output"); }
    bool begin_light(const char* name) override { return add("begin_light " + text(name)); }
    void end_light() override { add("end_light"); }
    bool begin_accel(const char* name) override { return add("begin_accel " + text(name)); }
    void end_accel() override { add("end_accel"); }
    void transform(const double m[16]) override { add("transform " + matrix(m)); }
    void set_transform(const double m[16]) override { add("set_transform " + matrix(m)); }
    void scale(const double& x, const double& y, const double& z) override { add("scale " + numbers({x, y, z})); }
    void rotate(const double& x, const double& y, const double& z) override { add("rotate " + numbers({x, y, z})); }
    void translate(const double& x, const double& y, const double& z) override {
        add("translate " + numbers({x, y, z}));
    }
    bool begin_matrix(const char* name) override { return add("begin_matrix " + text(name)); }
    void end_matrix() override { add("end_matrix"); }
    bool begin_material(const char* name, bool instance) override {
        return add("begin_material " + text(name) + (instance ? " instance" : " define"));
    }
    bool material_reference(const char* name) override { return add("material_reference " + text(name)); }
    void end_material() override { add("end_material"); }
    // The buffer pointer is left out of the line because its contents are not inspected; the kind
    // is what a test can compare.
    void shader_inline(int kind, ShaderBuffer*) override { add("shader_inline " + std::to_string(kind)); }
    void shader_reference(int kind, int id) override {
        add("shader_reference " + std::to_string(kind) + " " + std::to_string(id));
    }
    bool begin_shader(const char* name, const char* type) override {
        return add("begin_shader " + text(name) + " " + text(type));
    }
    bool begin_shader_id(const char* type, unsigned id) override {
        return add("begin_shader_id " + text(type) + " " + std::to_string(id));
    }
    void end_shader() override { add("end_shader"); }
    ShaderBuffer* shader_buffer() override {
        add("shader_buffer");
        // Null whatever answer is set to, so code driven by this scene gets no buffer to write
        // into.
        return nullptr;
    }
    void push_shader_buffer() override { add("push_shader_buffer"); }
    void pop_shader_buffer() override { add("pop_shader_buffer"); }
    bool parameter(const char* name, int type, const void* value) override {
        // The type code goes before the decoded value, so a wrong type shows even where the value
        // prints the same. The value is read before the call returns, so the caller's storage need
        // not live longer than that.
        return add("parameter " + text(name) + " " + std::to_string(type) + " " + value_text(type, value));
    }
    bool parameter_reference(const char* name, int id) override {
        return add("parameter_reference " + text(name) + " " + std::to_string(id));
    }
    bool parameter_shader(const char* name, ShaderBuffer*) override { return add("parameter_shader " + text(name)); }
    bool begin_array(const char* name) override { return add("begin_array " + text(name)); }
    void end_array() override { add("end_array"); }
    // Records the element's type code and does not read the element. Arrays passed whole through
    // parameter do show their contents.
    void array_element(int type, const void*) override { add("array_element " + std::to_string(type)); }
    // The bool from add converts to int, so the caller gets 1 or 0 according to answer.
    int reserved_51() override { return add("reserved_51"); }
    int reserved_52() override { return add("reserved_52"); }
    int reserved_53() override { return add("reserved_53"); }
    void attribute(const char* name, const char* value) override { add("attribute " + text(name) + " " + text(value)); }
    void raw_text(const char* value) override { add("raw_text " + text(value)); }
    void set_options(unsigned flags) override { add("set_options " + std::to_string(flags)); }
    void version(int version) override { add("version " + std::to_string(version)); }
    void reserved_58() override { add("reserved_58"); }
    // The float widens to double for numbers; six significant digits hide the widening error, so
    // 0.1f prints as 0.1.
    void progress(const char* name, float value) override { add("progress " + text(name) + " " + numbers({value})); }
    // Keeps the byte count without the bytes, as binary_data does; a test cannot tell two icons of
    // equal length apart.
    void icon(const unsigned char*, int length) override { add("icon " + std::to_string(length)); }
    void binary_data(const char* key, const unsigned char*, int length) override {
        add("binary_data " + text(key) + " " + std::to_string(length));
    }
    void id(unsigned id) override { add("id " + std::to_string(id)); }
    void flags(unsigned flags) override { add("flags " + std::to_string(flags)); }
    bool reserved_64() override { return add("reserved_64"); }
    bool render() override { return add("render"); }
    void print(const char* value) override { add("print " + text(value)); }
    void error(const char* value) override { add("error " + text(value)); }

    // What every recorded operation answers.
    bool answer = true;

private:
    // Stores the line before answering, so a call that is refused with false is still on record.
    // The void operations drop the result.
    bool add(const std::string& call) {
        calls.push_back(call);
        return answer;
    }
    // Building a std::string from a null pointer is undefined, so null gets a visible text of its
    // own.
    static std::string text(const char* value) { return value ? value : "(null)"; }
    // Uses the stream's default format of six significant digits: 1000.0 becomes "1000" and
    // 1234567.0 becomes "1.23457e+06". Expected strings must be written in that form. The gap is
    // empty before the first number, so there is no leading space.
    static std::string numbers(std::initializer_list<double> values) {
        std::ostringstream out;
        const char* gap = "";
        for (double v : values) {
            out << gap << v;
            gap = " ";
        }
        return out.str();
    }
    // Prints the 16 values in memory order without transposing, so the line shows the layout the
    // caller passed.
    static std::string matrix(const double* m) {
        return numbers(
            {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]});
    }
    // Copies the bytes instead of casting the pointer, so the address need not be aligned for T. T
    // must be trivially copyable and p must have sizeof(T) readable bytes.
    template <typename T>
    static T load(const void* p) {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // The value as its type code says it is laid out; arrays show their
    // count and elements.
    static std::string value_text(int type, const void* value) {
        // Comes before the switch because every decoding branch reads through the pointer.
        if (value == nullptr) return "(null)";
        const auto* bytes = static_cast<const unsigned char*>(value);
        switch (type) {
            case ValueType::string:
                // The quotes make an empty string visible as "" and keep it distinct from a null
                // value.
                return "\"" + text(static_cast<const char*>(value)) + "\"";
            case ValueType::float1:
                return numbers({load<float>(bytes)});
            case ValueType::double1:
                return numbers({load<double>(bytes)});
            case ValueType::int1:
                return std::to_string(load<int32_t>(bytes));
            case ValueType::boolean:
                // Booleans are read as four bytes, so the value must point to an int32. The prefix
                // separates them from int1: the value 1 gives "int32 1" here and "1" there.
                return "int32 " + std::to_string(load<int32_t>(bytes));
            case ValueType::float3:
                // The three floats are packed, at byte offsets 0, 4 and 8; the doubles below sit
                // at 0, 8 and 16.
                return numbers({load<float>(bytes), load<float>(bytes + 4), load<float>(bytes + 8)});
            case ValueType::double3:
                return numbers({load<double>(bytes), load<double>(bytes + 8), load<double>(bytes + 16)});
            default:
                break;
        }
        // A code with neither a case above nor the array bit prints "?", so an unexpected type
        // shows up in the comparison instead of being read with a guessed size.
        if ((type & ValueType::array) == 0) return "?";
        // For arrays the value points to a descriptor with a count and a data pointer, not to the
        // elements themselves.
        const auto array = load<ValueArray>(bytes);
        const int element = type & 0xFF;
        // per is the number of components in one element and size the bytes of one component. The
        // defaults fit int32 and float elements; a matrix4 has 16 doubles, hence the 16 and 8
        // below.
        std::size_t per = 1, size = 4;
        if (element == ValueType::float3) per = 3;
        if (element == ValueType::matrix4) per = 16, size = 8;
        if (element == ValueType::double1) size = 8;
        std::string out = "count " + std::to_string(array.count) + " [";
        const auto* data = static_cast<const unsigned char*>(array.data);
        // The printed count is in elements while the loop runs over components: two float3
        // elements give "count 2 [" followed by six numbers. With a count of zero the data pointer
        // is not read and the result is "count 0 []".
        for (std::size_t i = 0; i < array.count * per; ++i) {
            if (i) out += " ";
            if (element == ValueType::int1)
                out += std::to_string(load<int32_t>(data + i * size));
            else if (size == 8)
                out += numbers({load<double>(data + i * size)});
            else
                out += numbers({load<float>(data + i * size)});
        }
        return out + "]";
    }
};
