// The few operating-system calls the library and the plug-in make. Two
// implementations: os_win32.cpp (the Win32 calls of the real target) and
// os_posix.cpp (this machine). Everything above this header is the same on both.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tav::os {

// ---- files and paths --------------------------------------------------------

// UTF-8 <-> wide text without any help from the locale. Malformed input never
// fails: each bad sequence becomes U+FFFD.
std::wstring utf8_to_wide(const std::string& text);
std::string wide_to_utf8(const std::wstring& text);

// What join_path puts between its parts.
extern const wchar_t path_separator;

// The C runtime's open on a wide path (_wfopen); null with errno set on failure.
FILE* open_file(const std::wstring& path, const std::wstring& mode);

// Whether the path opens for shared, read-only input. A folder does not.
bool opens_for_reading(const std::wstring& path);

// The path's file mode as its status reports it (_wstat64); false when the
// status cannot be read. The directory bit is 0x4000 on both systems.
bool file_mode(const std::wstring& path, unsigned* mode);

// Size in bytes of the file opened as a binary stream positioned at its end;
// false when it cannot be opened (a folder cannot).
bool opened_file_size(const std::wstring& path, uint64_t* size);

// Descriptors of the C runtime (_fileno, _dup, _dup2, _fdopen, _close, _setmode).
int descriptor_of(FILE* stream);
int duplicate_descriptor(int fd);                    // -1 on failure
bool redirect_descriptor(int from, int to);          // `to` then refers to what `from` does
FILE* open_descriptor(int fd, const char* mode);     // null on failure
void close_descriptor(int fd);
void set_binary_mode(int fd);                        // no line-end translation

// ---- registry ---------------------------------------------------------------

// ---- processes --------------------------------------------------------------

// ---- dynamic libraries ------------------------------------------------------

// ---- time -------------------------------------------------------------------

// Suspends the calling thread for at least that many milliseconds.
void sleep_milliseconds(uint32_t ms);

// Milliseconds since an arbitrary fixed start, wrapping at 32 bits (GetTickCount).
uint32_t tick_count();

// The current local time as HH:MM:SS (hours 00 to 23); false when the system
// cannot format it.
bool local_time_hms(std::string* text);

// ---- temporary files and the current process --------------------------------

}  // namespace tav::os
