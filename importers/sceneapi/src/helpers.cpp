#include "sceneapi/helpers.h"

#include "os/os.h"
#include "sceneapi/tavScene_api.h"

#include <climits>
#include <cstdarg>
#include <cwchar>

FILE* open_file_utf8(const std::string& path, const std::string& mode) { return tav::os::open_utf8_file(path, mode); }

void scene_printf(tavScene_api* api, const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0 || api == nullptr) return;
    api->raw_text(buffer);
}

bool is_directory(const std::wstring& path) {
    // The file type is a field of the mode, not a set of bits (S_ISDIR): a
    // socket or a block device has the directory bit too.
    constexpr unsigned type_field = 0xF000, directory_type = 0x4000;
    unsigned mode = 0;
    return tav::os::file_mode(path, &mode) && (mode & type_field) == directory_type;
}

bool file_exists(const std::wstring& path) { return tav::os::opens_for_reading(path); }

uint64_t file_size(const std::wstring& path) {
    uint64_t size = 0;
    return tav::os::opened_file_size(path, &size) ? size : 0;
}

std::wstring join_path(const std::wstring& a, const std::wstring& b) {
    std::wstring joined;
    joined.reserve(a.size() + 1 + b.size());
    joined += a;
    joined += tav::os::path_separator;
    joined += b;
    return joined;
}

int32_t wstring_to_int(const std::wstring& text, std::size_t* end, int base) {
    const wchar_t* begin = text.c_str();
    wchar_t* stop = nullptr;
    long value = std::wcstol(begin, &stop, base);
    // long is 32 bits on Windows, where wcstol itself saturates; do the same here.
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    if (end != nullptr) *end = static_cast<std::size_t>(stop - begin);
    return static_cast<int32_t>(value);
}

std::wstring int_to_wstring(int32_t value) {
    wchar_t buffer[256];
    const int length = std::swprintf(buffer, sizeof buffer / sizeof buffer[0], L"%d", static_cast<int>(value));
    return length > 0 ? std::wstring(buffer, static_cast<std::size_t>(length)) : std::wstring();
}

void sleep_ms(uint32_t ms) { tav::os::sleep_milliseconds(ms); }
