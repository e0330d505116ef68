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

// The path and mode as UTF-8 (open_file_utf8). A path that is not valid
// UTF-8 never opens a file of another name: on POSIX its bytes are the name,
// on Windows it fails with EINVAL.
FILE* open_utf8_file(const std::string& path, const std::string& mode);

// Takes over an open stream and answers one on the same file that remembers
// the cause (errno) of its first failed write in *first_error, also when the
// write happened in a flush made elsewhere (fflush(NULL)). *first_error must
// outlast the stream. Where the system cannot, the stream itself is answered
// and *first_error stays 0.
FILE* remember_write_errors(FILE* stream, int* first_error);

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
int duplicate_descriptor(int fd);                 // -1 on failure
bool redirect_descriptor(int from, int to);       // `to` then refers to what `from` does
FILE* open_descriptor(int fd, const char* mode);  // null on failure
void close_descriptor(int fd);
void set_binary_mode(int fd);  // no line-end translation

// Whether anything, file or folder, is at the narrow path (_access, mode 0).
bool narrow_path_exists(const char* path);

// ---- registry ---------------------------------------------------------------
// The Win32 registry calls the installation lookup makes, with their status
// codes. On POSIX the registry is a read-only view of one registry export file
// named by the environment variable SCENEAPI_REGISTRY (both roots in one
// file); without that file both roots are empty.

struct RegKeyHandle;
using RegKey = RegKeyHandle*;  // HKEY on Windows

constexpr long reg_success = 0;         // ERROR_SUCCESS
constexpr long reg_file_not_found = 2;  // ERROR_FILE_NOT_FOUND
constexpr long reg_invalid_handle = 6;  // ERROR_INVALID_HANDLE
constexpr long reg_more_data = 234;     // ERROR_MORE_DATA
constexpr uint32_t reg_type_sz = 1;     // REG_SZ
constexpr uint32_t reg_type_dword = 4;  // REG_DWORD

RegKey reg_current_user();   // HKEY_CURRENT_USER
RegKey reg_local_machine();  // HKEY_LOCAL_MACHINE

// RegOpenKeyExW(parent, subkey, 0, KEY_READ, &key).
long reg_open_key(RegKey parent, const std::wstring& subkey, RegKey& key);
// RegCloseKey; closing a root does nothing.
long reg_close_key(RegKey key);
// RegQueryValueExW: size holds the room in bytes and receives the size of the
// value; reg_more_data (nothing copied) when the value does not fit.
long reg_query_value(RegKey key, const std::wstring& name, uint32_t& type, void* data, uint32_t& size);
// Keys opened through reg_open_key and not closed yet (roots not counted).
int reg_open_key_count();

// ---- processes --------------------------------------------------------------

// Starts the executable at path with no arguments and no shell, in the
// caller's environment and current folder, and does not wait for it; true
// when the process was created. No zombie stays behind when it ends.
bool start_process(const std::wstring& path);

// ---- dynamic libraries ------------------------------------------------------

struct LibraryHandle;
using Library = LibraryHandle*;  // HMODULE on Windows

// LoadLibraryW; null when the file does not load.
Library load_library(const std::wstring& path);
// GetProcAddress; null when the library does not export the name.
void* library_symbol(Library library, const char* name);
// FreeLibrary.
void free_library(Library library);

// ---- time -------------------------------------------------------------------

// Suspends the calling thread for at least that many milliseconds.
void sleep_milliseconds(uint32_t ms);

// Milliseconds since an arbitrary fixed start, wrapping at 32 bits (GetTickCount).
uint32_t tick_count();

// The current local time as HH:MM:SS (hours 00 to 23); false when the system
// cannot format it.
bool local_time_hms(std::string* text);

// ---- temporary files and the current process --------------------------------

// The user's folder for temporary files (GetTempPathW), ending in the path
// separator; empty when the system names none.
std::wstring temp_folder();

// Creates a new, empty file "<folder><prefix><hex digits>.tmp" under a name no
// other file has (GetTempFileNameW with unique number 0) and answers its path;
// empty when no such file could be made. folder ends in the path separator.
// The file reserves the name: nobody else is handed it while the file exists.
std::wstring create_temp_file(const std::wstring& folder, const std::wstring& prefix);

// Creates the file new for writing (binary, or text with the system's line
// ends), readable by the user only,
// and never through a link: a file already there is removed first only when it
// is a plain file of the user's own (a leftover of an earlier run); anything
// else there (a link, a folder, a file of someone else) makes the creation
// fail. Null with errno set on failure (O_CREAT|O_EXCL|O_NOFOLLOW, 0600; on
// Windows CREATE_NEW).
FILE* create_private_file(const std::wstring& path, bool text);

// The calling process's id (GetCurrentProcessId).
uint32_t current_process_id();

// Removes the file (DeleteFileW); false when it could not, for example because
// there was none.
bool delete_file(const std::wstring& path);

}  // namespace tav::os
