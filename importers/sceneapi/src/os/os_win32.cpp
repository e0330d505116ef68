// Win32 side of the operating-system layer.
#include "os/os.h"

#include <windows.h>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace tav::os {

// ---- files and paths --------------------------------------------------------

// Wide text is UTF-16 here; the UTF-8 code page replaces malformed input with
// U+FFFD (no MB_ERR_INVALID_CHARS), so a conversion never fails on content.
std::wstring utf8_to_wide(const std::string& text) {
    // MultiByteToWideChar treats a zero length as an error, so empty text is answered before the
    // call.
    if (text.empty()) return std::wstring();
    // This first call has no output buffer and just measures. The explicit length, in place of -1,
    // keeps a terminating null out of the count and carries nulls inside the text through.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], length);
    return out;
}

std::string wide_to_utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    // Same two-step conversion as in utf8_to_wide: measure, allocate exactly that many bytes, then
    // convert into them.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], length, nullptr, nullptr);
    return out;
}

const wchar_t path_separator = L'\\';

FILE* open_file(const std::wstring& path, const std::wstring& mode) { return _wfopen(path.c_str(), mode.c_str()); }

FILE* open_utf8_file(const std::string& path, const std::string& mode) {
    // Converted leniently, a malformed path would name another file.
    if (!path.empty() && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                                             nullptr, 0) <= 0) {
        // errno is set by hand because no C runtime call has failed here; callers can then read
        // the reason as they would after a failed _wfopen.
        errno = EINVAL;
        return nullptr;
    }
    return open_file(utf8_to_wide(path), utf8_to_wide(mode));
}

// The C runtime has no hook on a stream's writes.
FILE* remember_write_errors(FILE* stream, int* first_error) {
    *first_error = 0;
    return stream;
}

bool opens_for_reading(const std::wstring& path) {
    // _SH_DENYNO lets other processes keep reading and writing the file while this probe holds it
    // open.
    FILE* stream = _wfsopen(path.c_str(), L"r", _SH_DENYNO);
    if (stream == nullptr) return false;
    std::fclose(stream);
    return true;
}

bool file_mode(const std::wstring& path, unsigned* mode) {
    struct _stat64 status;
    if (_wstat64(path.c_str(), &status) != 0) return false;
    *mode = static_cast<unsigned>(status.st_mode);
    return true;
}

// True says that the file could be opened, not that its size was found: a failed seek or tell
// still returns true with a size of 0.
bool opened_file_size(const std::wstring& path, uint64_t* size) {
    FILE* stream = _wfsopen(path.c_str(), L"rb", _SH_DENYNO);
    if (stream == nullptr) return false;
    // The 64-bit seek and tell are needed because long has 32 bits on Windows, which would limit
    // the plain calls to files under 2 GB.
    const bool at_end = _fseeki64(stream, 0, SEEK_END) == 0;
    const __int64 position = at_end ? _ftelli64(stream) : -1;
    std::fclose(stream);
    *size = position > 0 ? static_cast<uint64_t>(position) : 0;
    return true;
}

int descriptor_of(FILE* stream) { return _fileno(stream); }

int duplicate_descriptor(int fd) { return _dup(fd); }

// _dup2 returns 0 on success, unlike POSIX dup2, which returns the new descriptor.
bool redirect_descriptor(int from, int to) { return _dup2(from, to) == 0; }

FILE* open_descriptor(int fd, const char* mode) { return _fdopen(fd, mode); }

void close_descriptor(int fd) { _close(fd); }

// In binary mode the runtime neither turns line feeds into CR LF pairs nor takes Ctrl-Z as the end
// of input.
void set_binary_mode(int fd) { _setmode(fd, _O_BINARY); }

// Mode 0 asks for existence alone, not for read or write permission.
bool narrow_path_exists(const char* path) { return _access(path, 0) == 0; }

// ---- registry ---------------------------------------------------------------

namespace {
// Keys opened by reg_open_key and not yet closed by reg_close_key. The predefined roots are not
// counted.
std::atomic<int> open_key_count{0};

HKEY to_hkey(RegKey key) { return reinterpret_cast<HKEY>(key); }
}  // namespace

RegKey reg_current_user() { return reinterpret_cast<RegKey>(HKEY_CURRENT_USER); }
RegKey reg_local_machine() { return reinterpret_cast<RegKey>(HKEY_LOCAL_MACHINE); }

long reg_open_key(RegKey parent, const std::wstring& subkey, RegKey& key) {
    HKEY opened = nullptr;
    LONG rc = RegOpenKeyExW(to_hkey(parent), subkey.c_str(), 0, KEY_READ, &opened);
    // The caller's key is written on success alone, and the count goes up just there, so each
    // counted key has a handle that reg_close_key must release.
    if (rc == ERROR_SUCCESS) {
        key = reinterpret_cast<RegKey>(opened);
        ++open_key_count;
    }
    return rc;
}

long reg_close_key(RegKey key) {
    // The roots are predefined handles that reg_open_key did not produce; closing one is a
    // successful no-op and must not lower the count.
    if (key == reg_current_user() || key == reg_local_machine()) return ERROR_SUCCESS;
    LONG rc = RegCloseKey(to_hkey(key));
    if (rc == ERROR_SUCCESS) --open_key_count;
    return rc;
}

// On entry size is the room in data, in bytes; on return it is what RegQueryValueExW reported,
// which for ERROR_MORE_DATA is the size needed. The locals exist because DWORD is unsigned long, a
// different type from uint32_t, so the references cannot be passed directly.
long reg_query_value(RegKey key, const std::wstring& name, uint32_t& type, void* data, uint32_t& size) {
    DWORD t = 0;
    DWORD n = size;
    LONG rc = RegQueryValueExW(to_hkey(key), name.c_str(), nullptr, &t, static_cast<BYTE*>(data), &n);
    type = t;
    size = n;
    return rc;
}

int reg_open_key_count() { return open_key_count; }

// ---- processes --------------------------------------------------------------

bool start_process(const std::wstring& path) {
    if (path.empty()) return false;
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info;
    ZeroMemory(&info, sizeof info);
    // The path goes in as the application name with no command line, so it is taken as it stands:
    // no search along PATH and no splitting at blanks. The child inherits no handles.
    BOOL ok = CreateProcessW(path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
    // Closing these handles does not end the process; it just gives up our hold on it, and nothing
    // here waits for it. After a failed start the zeroed info keeps both closes from running.
    if (info.hProcess) CloseHandle(info.hProcess);
    if (info.hThread) CloseHandle(info.hThread);
    return ok != FALSE;
}

// ---- dynamic libraries ------------------------------------------------------

Library load_library(const std::wstring& path) { return reinterpret_cast<Library>(LoadLibraryW(path.c_str())); }

void* library_symbol(Library library, const char* name) {
    if (!library) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

void free_library(Library library) {
    // Null is accepted, so the result of a failed load_library may be passed on unchecked.
    if (library) FreeLibrary(reinterpret_cast<HMODULE>(library));
}

// ---- time -------------------------------------------------------------------

void sleep_milliseconds(uint32_t ms) { Sleep(ms); }

// The counter wraps to 0 after about 49.7 days. Unsigned subtraction of two readings still gives
// the right interval across one wrap.
uint32_t tick_count() { return GetTickCount(); }

bool local_time_hms(std::string* text) {
    char buffer[200];
    // A null time means the current local time. The quoted colons are literal, so the user's own
    // separator is not used: five past nine gives 09:05:00. On failure text is left as it was.
    const int length =
        GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, "HH':'mm':'ss", buffer, static_cast<int>(sizeof buffer));
    if (length <= 0) return false;
    text->assign(buffer);
    return true;
}

// ---- temporary files and the current process --------------------------------

std::wstring temp_folder() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    // When the buffer is too small GetTempPathW returns the size it needs instead of the length
    // written, so a value above MAX_PATH means that folder holds no path.
    if (length == 0 || length > MAX_PATH) return std::wstring();
    return std::wstring(folder, length);
}

std::wstring create_temp_file(const std::wstring& folder, const std::wstring& prefix) {
    wchar_t path[MAX_PATH];
    // With a unique number of 0 the call picks a free name and also creates the empty file, which
    // stays on disk until the caller removes it.
    if (GetTempFileNameW(folder.c_str(), prefix.c_str(), 0, path) == 0) return std::wstring();
    return path;
}

FILE* create_private_file(const std::wstring& path, bool text) {
    // The user's temporary folder is the user's own; a plain file there is ours.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // Directories and reparse points such as symbolic links are left in place; CREATE_NEW below
    // then fails on them.
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0)
        DeleteFileW(path.c_str());
    // CREATE_NEW fails if the name exists, even if it appeared after the deletion above. Share
    // mode 0 keeps others from opening the file until the stream is closed.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = GetLastError() == ERROR_FILE_EXISTS ? EEXIST : EACCES;
        return nullptr;
    }
    // Ownership moves outward: the descriptor takes over the handle, then the stream takes over
    // the descriptor. Each failure path therefore closes just the current owner; _close also
    // closes the handle.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | (text ? _O_TEXT : _O_BINARY));
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE* stream = _fdopen(fd, text ? "w" : "wb");
    if (stream == nullptr) _close(fd);
    return stream;
}

uint32_t current_process_id() { return static_cast<uint32_t>(GetCurrentProcessId()); }

bool delete_file(const std::wstring& path) { return DeleteFileW(path.c_str()) != 0; }

}  // namespace tav::os
