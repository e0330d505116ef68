// Parameters, values and arrays of the scene-file writer, in text and as
// binary blocks.
#include <sceneapi/tavScene_api_file.h>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// The bit that marks an array; the remaining bits hold the code of its elements.
const int array_flag = ValueType::array;

// What a parameter's value pointer stands for: two codes pass the address
// of a pointer variable.
const void* resolve(int type, const void* value) {
    // Tested first because the two cases below read through the pointer. The pointer they fetch
    // may itself be null, which write_value() handles by writing nothing.
    if (!value) return nullptr;
    // Only the plain codes match. An array of string_ref also carries the array bit, so its
    // ValueArray passes through unchanged.
    if (type == ValueType::string_ref) return *static_cast<const char* const*>(value);
    if (type == ValueType::shader_buffer) return *static_cast<ShaderBuffer* const*>(value);
    return value;
}

// The renderer reads an out-of-range float as "unset": NaN and anything at
// or beyond the largest float become -1.
double float_or_unset(double v) { return (std::isnan(v) || std::fabs(v) >= static_cast<double>(FLT_MAX)) ? -1.0 : v; }

// Takes element codes without the array bit. A code added here also needs a branch in
// write_array() or write_text_array(), or it would come out as empty brackets.
bool has_array_form(int code) {
    switch (code) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 9:
        case 10:
        case 13:
        case 23:
            return true;
        default:
            return false;
    }
}

// Binary letter and scalars per element of the codes that have a binary form; 0 when none.
char binary_form(int code, unsigned& scalars, size_t& scalar_size) {
    // Defaults for one 4-byte value per element, overridden below. Both outputs are set even when
    // 0 is returned.
    scalars = 1;
    scalar_size = 4;
    switch (code) {
        case 1:
            scalars = 3;
            return 'c';
        case 3:
            return 'f';
        case 4:
            scalar_size = 8;
            return 'r';
        case 6:
        case 23:
            return 'i';
        default:
            return 0;
    }
}

}  // namespace

bool tavScene_api_file::parameter(const char* name, int type, const void* value) {
    const void* resolved = resolve(type, value);
    // In statement form a line is the bare name and the value. In list form the name goes through
    // write_string() and a comma ends the entry, as the blocks opened with nest(false) expect.
    if (statement_style) {
        print_indented("%s ", name);
        write_value(type, resolved);
        print_raw("\n");
    } else {
        write_string(name);
        print_raw(" ");
        write_value(type, resolved);
        print_raw(",\n");
    }
    return true;
}

// Does not look at statement_style: the entry has the list form with its comma, so it belongs in a
// block written as a list.
bool tavScene_api_file::parameter_reference(const char* name, int id) {
    write_string(name);
    print_raw(" ! %d,\n", id);
    return true;
}

bool tavScene_api_file::parameter_shader(const char* name, ShaderBuffer* buffer) {
    // Without a definition " ! " would dangle before the comma: nothing at all.
    if (!buffer) return true;
    write_string(name);
    print_raw(" ! ");
    write_shader_buffer(buffer);
    print_indented(",\n");
    return true;
}

// Expects a pointer already passed through resolve(): for both string codes it points at the
// characters, not at a pointer to them.
void tavScene_api_file::write_value(int type, const void* value) {
    if (!value) return;
    // Must precede the switch, whose cases are plain codes without the array bit.
    if (type & array_flag) {
        write_array(type & ~array_flag, *static_cast<const ValueArray*>(value));
        return;
    }
    // Three views of the same address; each case reads only the one that fits its type.
    const float* f = static_cast<const float*>(value);
    const double* d = static_cast<const double*>(value);
    const int* n = static_cast<const int*>(value);
    switch (type) {
        case ValueType::float3:
            print_raw("%g %g %g", f[0], f[1], f[2]);
            break;
        case ValueType::float4:
        case ValueType::float4_alt:
            print_raw("%g %g %g %g", f[0], f[1], f[2], f[3]);
            break;
        case ValueType::float1:
            print_raw("%g", float_or_unset(f[0]));
            break;
        case ValueType::double1:
            // Sixteen decimals, not sixteen significant digits: 0.5 becomes 0.5000000000000000,
            // and 1e-20 is written as zero.
            print_raw("%16.16f", d[0]);
            break;
        case ValueType::double3:
            print_raw("%g %g %g", d[0], d[1], d[2]);
            break;
        case ValueType::int1:
        case ValueType::int1_alt:
            print_raw("%d", n[0]);
            break;
        case ValueType::boolean:
            // The value is read as an int, so the caller must pass the address of an int and not
            // of a bool. In arrays the same kind of flag is written as 1 or 0.
            print_raw("%s", n[0] ? "on" : "off");
            break;
        case ValueType::matrix4:
            write_matrix(MatrixLine::value, d);
            break;
        case ValueType::string:
        case ValueType::string_ref:
            write_string_level0(static_cast<const char*>(value));
            break;
        case ValueType::float2:
            print_raw("%g %g", f[0], f[1]);
            break;
        case ValueType::int2:
            print_raw("%d %d", n[0], n[1]);
            break;
        case ValueType::int3:
            print_raw("%d %d %d", n[0], n[1], n[2]);
            break;
        case ValueType::int4:
            print_raw("%d %d %d %d", n[0], n[1], n[2], n[3]);
            break;
        case ValueType::shader_buffer: {
            // The buffer is written at a fixed level of 2, however deep the current block is; the
            // real level comes back afterwards so that the enclosing end still balances.
            const int saved = indent_level;
            indent_level = 2;
            write_shader_buffer(static_cast<const ShaderBuffer*>(value));
            indent_level = saved;
            break;
        }
        default:
            break;
    }
}

// An 8-byte header, then the data. The count is the number of scalars and goes out low byte first
// on any machine: 300 gives the bytes 2C 01 00 00. The data is copied as it lies in memory.
void tavScene_api_file::write_block(char letter, uint32_t count, const void* data, size_t bytes) {
    const unsigned char header[8] = {
        0x01,
        0x02,
        0x03,
        static_cast<unsigned char>(letter),
        static_cast<unsigned char>(count),
        static_cast<unsigned char>(count >> 8),
        static_cast<unsigned char>(count >> 16),
        static_cast<unsigned char>(count >> 24),
    };
    write_raw(header, sizeof header);
    write_raw(data, bytes);
}

void tavScene_api_file::write_array(int code, const ValueArray& array) {
    // Checked before the opening bracket, so an unsupported element code leaves no half-written
    // array.
    if (!has_array_form(code)) return;
    print_raw("[ ");
    unsigned scalars;
    size_t scalar_size;
    const char letter = binary_form(code, scalars, scalar_size);
    // A letter of 0 means the elements have no binary form; they are then written as text even
    // when binary arrays are switched on.
    if (binary_arrays && letter) {
        // Counts scalars, not elements: ten elements of code 1 give 30 scalars and 120 bytes.
        const uint32_t count = array.count * scalars;
        write_block(letter, count, array.data, static_cast<size_t>(array.count) * scalars * scalar_size);
    } else if (code == ValueType::matrix4) {
        const double* m = static_cast<const double*>(array.data);
        for (uint32_t i = 0; i < array.count; ++i) {
            write_indent();
            // The matrices lie one after another, sixteen doubles each, so matrix i starts at
            // double 16 * i.
            write_matrix(MatrixLine::array_element, m + 16 * static_cast<size_t>(i));
            print_raw("%s", i + 1 < array.count ? ",\n" : "\n");
        }
    } else if (code == ValueType::string || code == ValueType::string_ref) {
        const char* const* texts = static_cast<const char* const*>(array.data);
        for (uint32_t i = 0; i < array.count; ++i) {
            write_string_level0(texts[i]);
            print_raw("%s", i + 1 < array.count ? "," : " ");
            if (i > 0 && i % 8 == 0) write_indent();
            print_raw("\n");
        }
    } else {
        write_text_array(code, array);
    }
    print_raw("] ");
}

// A comma follows each element but the last, which gets a space. The line breaks after index 8, 16
// and so on, so the first line holds nine elements and later ones eight: 20 elements give lines of
// 9, 8 and 3.
void tavScene_api_file::write_text_array(int code, const ValueArray& array) {
    const float* f = static_cast<const float*>(array.data);
    const double* d = static_cast<const double*>(array.data);
    const int* n = static_cast<const int*>(array.data);
    for (uint32_t i = 0; i < array.count; ++i) {
        const char* sep = i + 1 < array.count ? "," : " ";
        // Widened so that the products below are computed in size_t rather than in 32 bits.
        const size_t k = i;
        switch (code) {
            case 1:
                print_raw("%g %g %g%s", f[3 * k], f[3 * k + 1], f[3 * k + 2], sep);
                break;
            case 2:
                print_raw("%g %g %g %g%s", f[4 * k], f[4 * k + 1], f[4 * k + 2], f[4 * k + 3], sep);
                break;
            case 3:
                print_raw("%g%s", float_or_unset(f[k]), sep);
                break;
            case 4:
                print_raw("%16.16f%s", float_or_unset(d[k]), sep);
                break;
            case 5:
                print_raw("%g %g %g%s", d[3 * k], d[3 * k + 1], d[3 * k + 2], sep);
                break;
            case 6:
            case 23:
                print_raw("%d%s", n[k], sep);
                break;
            case 7:
                print_raw("%d%s", n[k] ? 1 : 0, sep);
                break;
            default:
                // Stops at the first element, since no later one could be written either.
                return;
        }
        if (i > 0 && i % 8 == 0) {
            print_raw("\n");
            write_indent();
        }
    }
}

// ---------------------------------------------------------------------------
// Incremental arrays

bool tavScene_api_file::begin_array(const char* name) {
    // Resets both ways of collecting: element_count steers the separators in text, accumulator
    // holds the words in binary. There is one of each, so arrays cannot be nested.
    element_count = 0;
    write_string(name);
    print_raw(" [\n");
    ++indent_level;
    write_indent();
    accumulator.count = 0;
    return true;
}

void tavScene_api_file::array_element(int type, const void* value) {
    // Only these three types are gathered for a binary block; others are written as text at once,
    // even with binary arrays on. In the gathered case a null value is dropped.
    if (binary_arrays && (type == ValueType::float3 || type == ValueType::float1 || type == ValueType::int1)) {
        if (!value) return;
        // The values' own bits, gathered as words.
        uint32_t words[3];
        const bool triple = type == ValueType::float3;
        std::memcpy(words, value, triple ? sizeof words : sizeof words[0]);
        if (triple) {
            // One letter covers the whole block and the last element sets it, so the elements of
            // one array must share a type.
            binary_letter = 'c';
            accumulator.push(words[0]);
            accumulator.push(words[1]);
            accumulator.push(words[2]);
        } else {
            binary_letter = type == ValueType::float1 ? 'f' : 'i';
            accumulator.push(words[0]);
        }
        return;
    }
    const void* resolved = resolve(type, value);
    if (element_count > 0) {
        // The separator precedes each element after the first, so none trails at the end. Triples
        // go two to a line, with breaks before the third and fifth; other types go six to a line,
        // with breaks before the seventh and thirteenth.
        const bool line_break = type == ValueType::float3 ? element_count % 2 == 0 : element_count % 6 == 0;
        if (line_break) {
            print_raw(",\n");
            write_indent();
        } else {
            print_raw(", ");
        }
    }
    write_value(type, resolved);
    ++element_count;
}

void tavScene_api_file::end_array() {
    // In text mode the elements are already out and only the bracket remains. Two gathered triples
    // make six words: a count of 6 and 24 bytes, counted in scalars as in write_array().
    if (binary_arrays && accumulator.count > 0) {
        write_block(binary_letter, static_cast<uint32_t>(accumulator.count), accumulator.storage,
                    static_cast<size_t>(accumulator.count) * sizeof(uint32_t));
        accumulator.count = 0;
    }
    print_raw(" ],\n");
    --indent_level;
}
