// The scene interface: everything that describes a scene for the renderer
// goes through this table. The renderer's live library implements the same
// table slot by slot, so the order of the virtual operations below is fixed
// and must never change.
#pragma once

#include <cstdint>

// Form of a parameter or array element value.
struct ValueType {
    // Unscoped inside the struct, so a code is written ValueType::float3 yet converts to the plain
    // int that parameter and array_element take. The numbers are explicit and have gaps (8 and 11
    // are unused), so a lookup cannot assume a dense range.
    enum Code : int32_t {
        float3 = 1,
        float4 = 2,
        float1 = 3,
        double1 = 4,
        double3 = 5,
        int1 = 6,
        boolean = 7,
        matrix4 = 9,
        string = 10,
        string_ref = 13,
        float2 = 14,
        float4_alt = 15,
        int2 = 16,
        int3 = 17,
        int4 = 18,
        int1_alt = 23,
        // Bit 15 alone, well above the largest plain code, 23, so it cannot collide with one of
        // them.
        array = 0x8000,
        shader_buffer = 0x10000,
    };
};

// An array value: the caller owns the elements; they are read during the call only.
struct ValueArray {
    // Untyped, and the struct carries no element type either, so the receiver has to learn it
    // elsewhere before it can step through the elements.
    const void* data;
    uint32_t count;
};

// Opaque to callers: made and owned by the implementation, valid until the
// scene interface is destroyed.
struct ShaderBuffer;

// Each operation has its own name on purpose of the table: some compilers group overloaded
// virtuals together, so adding an overload could move slots even when the declarations keep their
// order.
class tavScene_api {
public:
    // Counted as one slot, as in the Microsoft C++ ABI. The Itanium ABI, which GCC and Clang use
    // on Linux, gives a virtual destructor two entries, so there each later index is one higher
    // than the number noted here.
    virtual ~tavScene_api() {}                                    // 0
    // Holds its position: without it connect would move from slot 2 to slot 1. Being pure, it
    // still needs a body in an implementation that is to be instantiated.
    virtual void reserved_1() = 0;                                // 1
    // Has a body instead of being pure, so an implementation without a link can leave it out; a
    // call then answers false.
    virtual bool connect(const char* host, int port, int mode) {  // 2
        (void)host;
        (void)port;
        (void)mode;
        return false;
    }
    virtual bool disconnect() { return false; }                               // 3
    virtual bool reserved_4() { return false; }                               // 4
    virtual bool begin_group(const char* name, bool instance) = 0;            // 5
    virtual void end_group() = 0;                                             // 6
    virtual bool begin_object(const char* name, bool instance) = 0;           // 7
    virtual void end_object() = 0;                                            // 8
    virtual bool begin_geometry(const char* type) = 0;                        // 9
    virtual void end_geometry() = 0;                                          // 10
    virtual bool begin_animation(const char* first, const char* second) = 0;  // 11
    // Unlike the other end operations, this one returns a bool; changing it to void for symmetry
    // would break the agreed signature.
    virtual bool end_animation() = 0;                                         // 12
    // A LightModule opens its block here with its module name, then writes its options as
    // parameters and closes with end_load.
    virtual bool begin_load(const char* module) = 0;                          // 13
    virtual void end_load() = 0;                                              // 14
    virtual bool begin_options() = 0;                                         // 15
    virtual void end_options() = 0;                                           // 16
    virtual bool begin_camera(const char* name) = 0;                          // 17
    virtual void end_camera() = 0;                                            // 18
    virtual bool begin_image() = 0;                                           // 19
    virtual void end_image() = 0;                                             // 20
    virtual bool begin_output(const char* first, const char* second,
                              const char* third) = 0;                               // 21
    virtual void end_output() = 0;                                                  // 22
    virtual bool begin_light(const char* name) = 0;                                 // 23
    virtual void end_light() = 0;                                                   // 24
    virtual bool begin_accel(const char* name) = 0;                                 // 25
    virtual void end_accel() = 0;                                                   // 26
    // The 16 is not enforced, since an array parameter is just a pointer; the caller must supply
    // sixteen doubles.
    virtual void transform(const double m[16]) = 0;                                 // 27
    virtual void set_transform(const double m[16]) = 0;                             // 28
    // The references pass addresses across the library boundary. Taking the doubles by value would
    // still compile here but no longer match the other side.
    virtual void scale(const double& x, const double& y, const double& z) = 0;      // 29
    virtual void rotate(const double& x, const double& y, const double& z) = 0;     // 30
    virtual void translate(const double& x, const double& y, const double& z) = 0;  // 31
    virtual bool begin_matrix(const char* name) = 0;                                // 32
    virtual void end_matrix() = 0;                                                  // 33
    virtual bool begin_material(const char* name, bool instance) = 0;               // 34
    virtual bool material_reference(const char* name) = 0;                          // 35
    virtual void end_material() = 0;                                                // 36
    virtual void shader_inline(int kind, ShaderBuffer* buffer) = 0;                 // 37
    virtual void shader_reference(int kind, int id) = 0;                            // 38
    virtual bool begin_shader(const char* name, const char* type) = 0;              // 39
    // Shares end_shader with begin_shader. The type comes first here but second there.
    virtual bool begin_shader_id(const char* type, unsigned id) = 0;                // 40
    virtual void end_shader() = 0;                                                  // 41
    // ShaderBuffer is only declared, so callers get one from here and pass it on to shader_inline
    // or parameter_shader.
    virtual ShaderBuffer* shader_buffer() = 0;                                      // 42
    virtual void push_shader_buffer() = 0;                                          // 43
    virtual void pop_shader_buffer() = 0;                                           // 44
    // Nothing checks type against value: with float3 the pointer must lead to three floats, or the
    // read runs past the caller's data.
    virtual bool parameter(const char* name, int type, const void* value) = 0;      // 45
    virtual bool parameter_reference(const char* name, int id) = 0;                 // 46
    virtual bool parameter_shader(const char* name, ShaderBuffer* buffer) = 0;      // 47
    virtual bool begin_array(const char* name) = 0;                                 // 48
    virtual void end_array() = 0;                                                   // 49
    virtual void array_element(int type, const void* value) = 0;                    // 50
    virtual int reserved_51() = 0;                                                  // 51
    virtual int reserved_52() = 0;                                                  // 52
    virtual int reserved_53() = 0;                                                  // 53
    virtual void attribute(const char* name, const char* value) = 0;                // 54
    // Receives finished text from scene_printf, so a percent sign in it is literal and must not be
    // formatted again.
    virtual void raw_text(const char* text) = 0;                                    // 55
    virtual void set_options(unsigned flags) = 0;                                   // 56
    virtual void version(int version) = 0;                                          // 57
    virtual void reserved_58() = 0;                                                 // 58
    virtual void progress(const char* text, float value) = 0;                       // 59
    virtual void icon(const unsigned char* bytes, int length) = 0;                  // 60
    // The explicit length lets the bytes contain zeros, while key ends at its first zero.
    virtual void binary_data(const char* key, const unsigned char* bytes,
                             int length) = 0;  // 61
    virtual void id(unsigned id) = 0;          // 62
    virtual void flags(unsigned flags) = 0;    // 63
    virtual bool reserved_64() = 0;            // 64
    virtual bool render() = 0;                 // 65
    virtual void print(const char* text) = 0;  // 66
    // Last slot. An operation appended after it leaves the existing indexes alone, but a library
    // built with the shorter table has no entry for it.
    virtual void error(const char* text) = 0;  // 67
};
