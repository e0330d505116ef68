// The scene-file writer's records, its life cycle and the printers every
// statement goes through.
#include <sceneapi/tavScene_api_file.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <new>

// ---------------------------------------------------------------------------
// ShaderBuffer

ShaderBuffer::ShaderBuffer() : tag{"ERROR"}, text(nullptr), length(0), capacity(-1), binary(0) {}

ShaderBuffer::~ShaderBuffer() { delete[] text; }

// A count of 0 means that bytes is a null-terminated string to be measured. A positive count is
// taken literally and marks the buffer as binary from then on, and a negative one is ignored.
void ShaderBuffer::append(const char* bytes, int count) {
    if (count < 0) return;
    if (count == 0) {
        const size_t text_length = std::strlen(bytes);
        if (text_length > static_cast<size_t>(INT_MAX)) throw std::bad_alloc();
        count = static_cast<int>(text_length);
    } else {
        binary = 1;
    }
    const long long needed = static_cast<long long>(length) + count + 1;
    if (needed >= capacity) {
        // Computed in long long so that the limit can be tested before narrowing to int. Capacity
        // starts at -1, so a first append of 10 bytes gives 10 - 2 + 512 = 520.
        const long long grown = static_cast<long long>(count) + 2LL * capacity + 512;
        if (grown + 2 > INT_MAX) throw std::bad_alloc();
        char* fresh = new char[static_cast<size_t>(grown) + 2];
        if (text) std::memcpy(fresh, text, static_cast<size_t>(length));
        // The bytes may be this buffer's own text: copy them before the old
        // storage goes.
        std::memcpy(fresh + length, bytes, static_cast<size_t>(count));
        delete[] text;
        text = fresh;
        capacity = static_cast<int>(grown);
    } else {
        std::memmove(text + length, bytes, static_cast<size_t>(count));
    }
    length += count;
    text[length] = '\0';
}

// ---------------------------------------------------------------------------
// GrowableStack

template <typename T>
GrowableStack<T>::GrowableStack() : storage(new T[32]()), capacity(32), count(0) {}

template <typename T>
GrowableStack<T>::~GrowableStack() {
    delete[] storage;
}

// Growth happens while one slot is still free, going from 32 to 96 and so on. The elements are
// moved with memcpy, so T must be trivially copyable, as the types instantiated below are.
template <typename T>
void GrowableStack<T>::push(T value) {
    if (count + 1 >= capacity) {
        const uint32_t grown = 2 * capacity + 32;
        T* fresh = new T[grown]();
        std::memcpy(static_cast<void*>(fresh), storage, sizeof(T) * count);
        delete[] storage;
        storage = fresh;
        capacity = grown;
    }
    storage[count++] = value;
}

// On an empty stack this returns the bottom slot without lowering count: the first value pushed,
// or zero if there was none, since new storage is zeroed.
template <typename T>
T GrowableStack<T>::pop() {
    if (count > 0) --count;
    return storage[count];
}

// The member definitions are in this source file, so another element type needs its own
// instantiation line here.
template struct GrowableStack<int>;
template struct GrowableStack<char>;
template struct GrowableStack<ShaderBuffer*>;

// ---------------------------------------------------------------------------
// BinaryAccumulator

BinaryAccumulator::~BinaryAccumulator() { delete[] storage; }

void BinaryAccumulator::push(uint32_t word) {
    if (count >= capacity) {
        // A full store of 65536 words grows to 196608. The sum is made in long long because count
        // and capacity are held as int.
        const long long grown = static_cast<long long>(count) + capacity + 65536;
        if (grown > INT_MAX) throw std::bad_alloc();
        uint32_t* fresh = new uint32_t[static_cast<size_t>(grown)];
        if (count > 0) std::memcpy(fresh, storage, sizeof(uint32_t) * static_cast<size_t>(count));
        delete[] storage;
        storage = fresh;
        capacity = static_cast<int>(grown);
    }
    storage[count++] = word;
}

// ---------------------------------------------------------------------------
// Life cycle

tavScene_api_file::tavScene_api_file(FILE* file_, bool binary_arrays_)
    : shader_buffers(new GrowableStack<ShaderBuffer*>),
      saved_buffers(new GrowableStack<ShaderBuffer*>),
      file(file_),
      binary_arrays(binary_arrays_),
      format_buffer(new char[text_limit + 1]),
      line_buffer(new char[text_limit + 1]) {
    // The null at the bottom is what ends the destructor's loop over this stack.
    shader_buffers->push(nullptr);
    format_buffer[0] = '\0';
    line_buffer[0] = '\0';
    // Last, so that a failed allocation above leaves the locale alone.
    if (const char* current = std::setlocale(LC_NUMERIC, nullptr)) {
        // The name is copied because the string setlocale returns may be overwritten by the next
        // call, which follows at once. The "C" locale then gives numbers a decimal point whatever
        // the user's setting; it holds for the whole process until the destructor.
        saved_locale = current;
        has_saved_locale = true;
    }
    std::setlocale(LC_NUMERIC, "C");
}

tavScene_api_file::~tavScene_api_file() {
    format_buffer.reset();
    line_buffer.reset();
    if (has_saved_locale) std::setlocale(LC_NUMERIC, saved_locale.c_str());
    // This frees the stack's array, not the buffers it points to; buffers are deleted from
    // shader_buffers alone.
    saved_buffers.reset();
    while (ShaderBuffer* buffer = shader_buffers->pop()) delete buffer;
    shader_buffers.reset();
}

// ---------------------------------------------------------------------------
// Printers

void tavScene_api_file::print_raw(const char* format, ...) {
    if (!file) return;
    va_list args;
    va_start(args, format);
    if (buffer_mode) {
        if (current_buffer) {
            // Buffered text is cut at text_limit characters, while the direct path below has no
            // such limit. A formatting error appends nothing.
            if (std::vsnprintf(format_buffer.get(), text_limit + 1, format, args) < 0) format_buffer[0] = '\0';
            current_buffer->append(format_buffer.get(), 0);
        }
    } else {
        std::vfprintf(file, format, args);
    }
    va_end(args);
}

void tavScene_api_file::print_indented(const char* format, ...) {
    va_list args;
    va_start(args, format);
    print_indented_v(format, args);
    va_end(args);
}

void tavScene_api_file::print_indented_v(const char* format, va_list args) {
    if (!file) return;
    const int formatted = std::vsnprintf(format_buffer.get(), text_limit + 1, format, args);
    size_t length = formatted < 0 ? 0 : static_cast<size_t>(formatted);
    // vsnprintf reports the length the full text would have had, so it is lowered to what the
    // buffer really holds.
    if (length > static_cast<size_t>(text_limit)) length = text_limit;
    format_buffer[length] = '\0';

    const int indent = (option_flags & indent_off) ? 0 : indent_level;
    const char* chunk = format_buffer.get();
    if (indent > 0) {
        char* line = line_buffer.get();
        const size_t limit = text_limit;
        const size_t blanks = static_cast<size_t>(indent);
        size_t out = 0;
        // Blanks count against the same limit as text, so a deep indent shortens what is written
        // instead of overrunning line_buffer.
        auto put_blanks = [&] {
            const size_t n = blanks < limit - out ? blanks : limit - out;
            std::memset(line + out, ' ', n);
            out += n;
        };
        put_blanks();
        for (size_t i = 0; i < length && out < limit; ++i) {
            line[out++] = chunk[i];
            // Blanks follow every line feed except one that ends the text: with an indent of 2,
            // "a\nb\n" becomes "  a\n  b\n". indent_level is thus a number of blanks.
            if (chunk[i] == '\n' && i + 1 < length) put_blanks();
        }
        line[out] = '\0';
        chunk = line;
        length = out;
    }

    if (buffer_mode) {
        // The count of 0 passes the chunk as a string, which leaves the buffer's binary mark
        // unset; write_shader_buffer depends on that mark.
        if (current_buffer) current_buffer->append(chunk, 0);
    } else if (length > 0) {
        std::fwrite(chunk, 1, length, file);
    }
}

// Empty text still receives its leading blanks, so this writes the indentation and nothing else.
void tavScene_api_file::write_indent() { print_indented("%s", ""); }

void tavScene_api_file::write_raw(const void* bytes, size_t count) {
    // A count of 0 must stop here, since append would take it as a request to measure a string.
    if (!file || count == 0) return;
    if (buffer_mode) {
        if (!current_buffer) return;
        if (count > static_cast<size_t>(INT_MAX)) throw std::bad_alloc();
        current_buffer->append(static_cast<const char*>(bytes), static_cast<int>(count));
    } else {
        std::fwrite(bytes, 1, count, file);
    }
}

// Builds the output in line_buffer and flushes it whenever the next two digits would not fit, so
// any length can be written. No indentation is added.
void tavScene_api_file::write_hex(const char* prefix, const unsigned char* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    char* out = line_buffer.get();
    const size_t room = text_limit + 1;
    out[0] = prefix[0];
    out[1] = prefix[1];
    size_t used = 2;
    for (size_t i = 0; i < count; ++i) {
        if (used + 2 > room) {
            write_raw(out, used);
            used = 0;
        }
        out[used++] = digits[bytes[i] >> 4];
        out[used++] = digits[bytes[i] & 0xF];
    }
    write_raw(out, used);
}

void tavScene_api_file::write_string(const char* text) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t length = 0;
    bool plain = true;
    for (; bytes[length]; ++length) {
        const unsigned char c = bytes[length];
        // These characters would break a quoted string or be altered by indentation, so one of
        // them sends the whole text out in hex: a"b becomes xX612262.
        if (c == '\n' || c == '\r' || c == '"' || c >= 0x80) plain = false;
    }
    if (plain) {
        print_indented("\"%s\"", text);
    } else {
        write_hex("xX", bytes, length);
    }
}

void tavScene_api_file::write_string_level0(const char* text) {
    // The indent is set aside for this one string and then put back, so the quoted form starts
    // without blanks.
    const int saved = indent_level;
    indent_level = 0;
    write_string(text);
    indent_level = saved;
}

void tavScene_api_file::write_bytes_hex(const unsigned char* bytes, int count) {
    // A count of zero or less writes the bare prefix.
    write_hex("bX", bytes, count > 0 ? static_cast<size_t>(count) : 0);
}

void tavScene_api_file::write_shader_buffer(const ShaderBuffer* buffer) {
    if (!buffer) return;
    // Binary content may hold nulls and must go out byte for byte. Text is indented and passed
    // through "%s", so percent signs in it are not read as format directives.
    if (buffer->binary) {
        write_raw(buffer->text, buffer->length > 0 ? static_cast<size_t>(buffer->length) : 0);
    } else {
        print_indented("%s", buffer->text ? buffer->text : "");
    }
}
