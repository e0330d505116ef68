// The scene-file writer: turns every operation of the scene interface into
// the text (and binary array blocks) of a scene file on a C stream. The same
// writer also serves any other byte stream a FILE* can stand for.
#pragma once

#include <sceneapi/tavScene_api.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#if defined(__GNUC__) || defined(__clang__)
#define TAV_PRINTF_LIKE(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define TAV_PRINTF_LIKE(fmt, first)
#endif

// The record behind the interface's shader buffer handle: the captured text
// of one anonymous shader definition.
struct ShaderBuffer {
    char tag[8];   // "ERROR" from creation, read by nothing
    char* text;    // captured bytes, always followed by a zero byte; null until the first append
    int length;    // captured bytes
    int capacity;  // room of text less 2 bytes; -1 at creation
    int binary;    // set by an append with an explicit length: output by length, not as text

    ShaderBuffer();
    ~ShaderBuffer();
    ShaderBuffer(const ShaderBuffer&) = delete;
    ShaderBuffer& operator=(const ShaderBuffer&) = delete;

    // count 0: bytes is a zero-terminated text; count > 0 marks the buffer binary.
    void append(const char* bytes, int count);
};

// Stack of plain elements (int, char, pointers) with zero-filled storage.
// Popping an empty stack yields the bottom element and leaves it empty.
template <typename T>
struct GrowableStack {
    T* storage;
    uint32_t capacity;
    uint32_t count;

    GrowableStack();
    ~GrowableStack();
    GrowableStack(const GrowableStack&) = delete;
    GrowableStack& operator=(const GrowableStack&) = delete;

    void push(T value);
    T pop();
};

// 32-bit words gathered by an incremental binary array.
struct BinaryAccumulator {
    uint32_t* storage = nullptr;
    int count = 0;
    int capacity = 0;

    BinaryAccumulator() = default;
    ~BinaryAccumulator();
    BinaryAccumulator(const BinaryAccumulator&) = delete;
    BinaryAccumulator& operator=(const BinaryAccumulator&) = delete;

    void push(uint32_t word);
};

class tavScene_api_file : public tavScene_api {
public:
    // The stream is not owned; a null stream writes nothing. While the writer
    // exists the process's numeric locale is "C".
    tavScene_api_file(FILE* file, bool binary_arrays);
    ~tavScene_api_file() override;
    tavScene_api_file(const tavScene_api_file&) = delete;
    tavScene_api_file& operator=(const tavScene_api_file&) = delete;

    void reserved_1() override;
    bool connect(const char* host, int port, int mode) override;
    bool disconnect() override;
    bool reserved_4() override;
    bool begin_group(const char* name, bool instance) override;
    void end_group() override;
    bool begin_object(const char* name, bool instance) override;
    void end_object() override;
    bool begin_geometry(const char* type) override;
    void end_geometry() override;
    bool begin_animation(const char* first, const char* second) override;
    bool end_animation() override;
    bool begin_load(const char* module) override;
    void end_load() override;
    bool begin_options() override;
    void end_options() override;
    bool begin_camera(const char* name) override;
    void end_camera() override;
    bool begin_image() override;
    void end_image() override;
    bool begin_output(const char* first, const char* second, const char* third) override;
    void end_output() override;
    bool begin_light(const char* name) override;
    void end_light() override;
    bool begin_accel(const char* name) override;
    void end_accel() override;
    void transform(const double m[16]) override;
    void set_transform(const double m[16]) override;
    void scale(const double& x, const double& y, const double& z) override;
    void rotate(const double& x, const double& y, const double& z) override;
    void translate(const double& x, const double& y, const double& z) override;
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
    int reserved_51() override;
    int reserved_52() override;
    int reserved_53() override;
    void attribute(const char* name, const char* value) override;
    void raw_text(const char* text) override;
    void set_options(unsigned flags) override;
    void version(int version) override;
    void reserved_58() override;
    void progress(const char* text, float value) override;
    void icon(const unsigned char* bytes, int length) override;
    void binary_data(const char* key, const unsigned char* bytes, int length) override;
    void id(unsigned id) override;
    void flags(unsigned flags) override;
    bool reserved_64() override;
    bool render() override;
    void print(const char* text) override;
    void error(const char* text) override;
    // Writer only, after the last slot of the interface.
    virtual bool modify_camera(const char* name);

    // The printers every operation writes through.
    void print_raw(const char* format, ...) TAV_PRINTF_LIKE(2, 3);
    void print_indented(const char* format, ...) TAV_PRINTF_LIKE(2, 3);
    void write_raw(const void* bytes, size_t count);
    void write_string(const char* text);
    void write_bytes_hex(const unsigned char* bytes, int count);
    void write_shader_buffer(const ShaderBuffer* buffer);
    // One value of the given code; value points at the value itself.
    void write_value(int type, const void* value);

    static constexpr int text_limit = 0xFFFFF;  // characters kept of one formatted chunk
    static constexpr unsigned indent_off = 0x400000;
    static constexpr unsigned binary_bit = 0x2;

private:
    void print_indented_v(const char* format, va_list args);
    void write_indent();
    void write_hex(const char* prefix, const unsigned char* bytes, size_t count);
    void write_string_level0(const char* text);
    void save_style();
    void restore_style();
    void nest(bool statements);
    void write_block_name(const char* name);
    void end_section(int which);
    bool open_section(int which, const char* opening, const char* name);
    void write_array(int code, const ValueArray& array);
    void write_text_array(int code, const ValueArray& array);
    enum class MatrixLine { transform, set_transform, value, array_element };
    void write_matrix(MatrixLine line, const double m[16]);
    void write_shader_keyword(int kind, const char* after);
    void save_shader_state();
    void write_block(char letter, uint32_t count, const void* data, size_t bytes);

    GrowableStack<int> indent_stack;
    std::unique_ptr<GrowableStack<ShaderBuffer*>> shader_buffers;
    std::unique_ptr<GrowableStack<ShaderBuffer*>> saved_buffers;
    GrowableStack<char> saved_buffer_modes;
    GrowableStack<char> saved_styles;
    bool buffer_mode = false;
    ShaderBuffer* current_buffer = nullptr;
    FILE* file;
    int indent_level = 0;
    int element_count = 0;
    bool statement_style = false;
    int section = 0;
    bool binary_arrays;
    char binary_letter = 'f';
    BinaryAccumulator accumulator;
    unsigned option_flags = 0x400001;
    std::unique_ptr<char[]> format_buffer;
    std::unique_ptr<char[]> line_buffer;
    bool has_saved_locale = false;
    std::string saved_locale;
};
