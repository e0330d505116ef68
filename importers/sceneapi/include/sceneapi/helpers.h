// Small path, file, text and time helpers of the library. Paths are wide
// texts, except where a name says UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class tavScene_api;

// Opens the file with the C runtime's wide-character open; path and mode are
// UTF-8. Null (errno set) when it cannot be opened. A path that is not valid
// UTF-8 never opens another name: on POSIX its bytes are the name, on Windows
// the open fails (EINVAL).
FILE* open_file_utf8(const std::string& path, const std::string& mode);

// Formats at most 4095 characters (the rest is cut) and hands the text to the
// interface's raw_text.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void scene_printf(tavScene_api* api, const char* format, ...);

// True only when the path's status can be read and says it is a folder.
bool is_directory(const std::wstring& path);

// True when the path opens for reading; false for folders and missing paths.
bool file_exists(const std::wstring& path);

// Size in bytes; 0 when the file cannot be opened.
uint64_t file_size(const std::wstring& path);

// a, the separator, b: the separator is added even when a is empty or already
// ends in one.
std::wstring join_path(const std::wstring& a, const std::wstring& b);

// Leading white space, an optional sign and the digits up to the first
// non-digit; 0 when no digit follows. Values beyond 32 bits saturate. When
// end is given it receives the index of the first character not used (0 when
// nothing was converted).
int32_t wstring_to_int(const std::wstring& text, std::size_t* end = nullptr, int base = 10);

// Decimal text, "-" in front of negative values.
std::wstring int_to_wstring(int32_t value);

// Suspends the calling thread for that many milliseconds.
void sleep_ms(uint32_t ms);
