// POSIX side of the operating-system layer.
#include "os/os.h"

#include "reg_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>
#include <dlfcn.h>

extern char** environ;

namespace tav::os {

// ---- files and paths --------------------------------------------------------

namespace {

constexpr char32_t replacement_character = 0xFFFD;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

// Wide text is UTF-32 here. A malformed sequence yields one U+FFFD for its
// longest valid beginning (the Unicode "maximal subpart" rule, as Windows does).
std::wstring utf8_to_wide(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            out += static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t c = 0;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            out += static_cast<wchar_t>(replacement_character);
            ++i;
            continue;
        }
        std::size_t taken = 1;
        bool valid = true;
        for (; taken < length; ++taken) {
            if (i + taken >= n) {
                valid = false;
                break;
            }
            const unsigned char byte = p[i + taken];
            const bool in_range = taken == 1 ? (byte >= low && byte <= high) : is_continuation(byte);
            if (!in_range) {
                valid = false;
                break;
            }
            c = (c << 6) | (byte & 0x3F);
        }
        out += static_cast<wchar_t>(valid ? c : replacement_character);
        i += taken;
    }
    return out;
}

std::string wide_to_utf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        auto c = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(w));
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacement_character;
        append_utf8(out, c);
    }
    return out;
}

const wchar_t path_separator = L'/';

FILE* open_file(const std::wstring& path, const std::wstring& mode) {
    return std::fopen(wide_to_utf8(path).c_str(), wide_to_utf8(mode).c_str());
}

FILE* open_utf8_file(const std::string& path, const std::string& mode) {
    return std::fopen(path.c_str(), mode.c_str());
}

namespace {

// A stream over its own descriptor whose writes note the first failure.
struct WatchedFile {
    int fd;
    int* first_error;
};

ssize_t watched_write(void* cookie, const char* data, size_t size) {
    auto* file = static_cast<WatchedFile*>(cookie);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(file->fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (*file->first_error == 0) *file->first_error = n < 0 ? errno : EIO;
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

ssize_t watched_read(void* cookie, char* data, size_t size) {
    ssize_t n;
    do {
        n = ::read(static_cast<WatchedFile*>(cookie)->fd, data, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

int watched_seek(void* cookie, off64_t* offset, int whence) {
    const off64_t at = ::lseek64(static_cast<WatchedFile*>(cookie)->fd, *offset, whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

int watched_close(void* cookie) {
    auto* file = static_cast<WatchedFile*>(cookie);
    const int closed = ::close(file->fd);
    delete file;
    return closed;
}

}  // namespace

FILE* remember_write_errors(FILE* stream, int* first_error) {
    *first_error = 0;
    const int fd = ::fcntl(::fileno(stream), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return stream;
    auto* file = new WatchedFile{fd, first_error};
    FILE* watched = ::fopencookie(file, "w+", {watched_read, watched_write, watched_seek, watched_close});
    if (!watched) {
        ::close(fd);
        delete file;
        return stream;
    }
    std::fclose(stream);
    return watched;
}

namespace {

// Non-blocking, so that a FIFO or a device answers at once instead of hanging.
int open_for_status(const std::wstring& path, struct stat* status) {
    const int fd = ::open(wide_to_utf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, status) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// Linux lets a folder be opened for reading; Windows does not, and callers
// rely on folders failing.
bool opens_for_reading(const std::wstring& path) {
    struct stat status;
    const int fd = open_for_status(path, &status);
    if (fd < 0) return false;
    ::close(fd);
    return !S_ISDIR(status.st_mode);
}

bool file_mode(const std::wstring& path, unsigned* mode) {
    struct stat status;
    if (::stat(wide_to_utf8(path).c_str(), &status) != 0) return false;
    *mode = static_cast<unsigned>(status.st_mode);
    return true;
}

bool opened_file_size(const std::wstring& path, uint64_t* size) {
    struct stat status;
    const int fd = open_for_status(path, &status);
    if (fd < 0) return false;
    ::close(fd);
    if (S_ISDIR(status.st_mode)) return false;
    *size = S_ISREG(status.st_mode) ? static_cast<uint64_t>(status.st_size) : 0;
    return true;
}

int descriptor_of(FILE* stream) { return ::fileno(stream); }

int duplicate_descriptor(int fd) { return ::dup(fd); }

bool redirect_descriptor(int from, int to) {
    int result;
    do {
        result = ::dup2(from, to);
    } while (result < 0 && errno == EINTR);
    return result >= 0;
}

FILE* open_descriptor(int fd, const char* mode) { return ::fdopen(fd, mode); }

void close_descriptor(int fd) { ::close(fd); }

void set_binary_mode(int) {}

bool narrow_path_exists(const char* path) { return access(path, F_OK) == 0; }

// ---- registry ---------------------------------------------------------------

struct RegKeyHandle {
    std::shared_ptr<const regfile::RegistryFile> file;  // null for the two roots
    regfile::Root root;
    std::u32string path;
};

namespace {

RegKeyHandle hkey_current_user{nullptr, regfile::Root::current_user, U""};
RegKeyHandle hkey_local_machine{nullptr, regfile::Root::local_machine, U""};

std::mutex open_keys_mutex;
std::set<RegKey> open_keys;

bool is_root(RegKey key) { return key == &hkey_current_user || key == &hkey_local_machine; }

bool is_open(RegKey key) {
    std::lock_guard<std::mutex> lock(open_keys_mutex);
    return open_keys.count(key) != 0;
}

std::u32string to_u32(const std::wstring& s) { return std::u32string(s.begin(), s.end()); }

// The registry as it stands in the file now, as every lookup on Windows sees
// the live registry. Parsing a whole-hive export takes long and a lookup opens
// many keys, so the parsed file is kept until its path, size or modification
// time changes.
struct ParsedFile {
    std::string path;
    off_t size = -1;
    timespec modified{};
    std::shared_ptr<const regfile::RegistryFile> registry;
};

std::mutex parsed_file_mutex;
ParsedFile parsed_file;

bool same_version(const ParsedFile& kept, const std::string& path, const struct stat& status) {
    return kept.registry && kept.path == path && kept.size == status.st_size &&
           kept.modified.tv_sec == status.st_mtim.tv_sec && kept.modified.tv_nsec == status.st_mtim.tv_nsec;
}

std::shared_ptr<const regfile::RegistryFile> load_registry_file() {
    const char* variable = std::getenv("SCENEAPI_REGISTRY");
    if (!variable || !*variable) return nullptr;
    const std::string path = variable;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(parsed_file_mutex);
    if (same_version(parsed_file, path, status)) {
        ::close(fd);
        return parsed_file.registry;
    }
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    auto registry =
        std::make_shared<const regfile::RegistryFile>(regfile::RegistryFile::parse(bytes.data(), bytes.size()));
    // Only a regular file has a size and time that tell its versions apart.
    if (S_ISREG(status.st_mode)) parsed_file = ParsedFile{path, status.st_size, status.st_mtim, registry};
    return registry;
}

}  // namespace

RegKey reg_current_user() { return &hkey_current_user; }
RegKey reg_local_machine() { return &hkey_local_machine; }

long reg_open_key(RegKey parent, const std::wstring& subkey, RegKey& key) {
    std::shared_ptr<const regfile::RegistryFile> file;
    if (is_root(parent))
        file = load_registry_file();
    else if (is_open(parent))
        file = parent->file;
    else
        return reg_invalid_handle;
    std::u32string path;
    if (!file || !regfile::RegistryFile::join(parent->path, to_u32(subkey), path) ||
        !file->has_key(parent->root, path)) {
        return reg_file_not_found;
    }
    key = new RegKeyHandle{file, parent->root, path};
    std::lock_guard<std::mutex> lock(open_keys_mutex);
    open_keys.insert(key);
    return reg_success;
}

long reg_close_key(RegKey key) {
    if (is_root(key)) return reg_success;
    {
        std::lock_guard<std::mutex> lock(open_keys_mutex);
        if (open_keys.erase(key) == 0) return reg_invalid_handle;
    }
    delete key;
    return reg_success;
}

long reg_query_value(RegKey key, const std::wstring& name, uint32_t& type, void* data, uint32_t& size) {
    if (is_root(key)) return reg_file_not_found;  // the file holds no values at a root
    if (!is_open(key)) return reg_invalid_handle;
    const regfile::Value* value = key->file->find_value(key->root, key->path, to_u32(name));
    if (!value) return reg_file_not_found;
    uint32_t room = size;
    type = value->type;
    size = static_cast<uint32_t>(value->data.size());
    if (value->data.size() > room) return reg_more_data;
    if (!value->data.empty()) std::memcpy(data, value->data.data(), value->data.size());
    return reg_success;
}

int reg_open_key_count() {
    std::lock_guard<std::mutex> lock(open_keys_mutex);
    return static_cast<int>(open_keys.size());
}

// ---- processes --------------------------------------------------------------

namespace {

// In the intermediate child: spawn the program and answer 0 or the error.
int spawn_detached(const char* path) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    // The renderer outlives the host's action: holding the host's standard
    // streams would keep its pipes open (a caller reading them would hang)
    // and let the renderer write into them. Windows gives it none either.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // No handle inheritance.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    posix_spawnattr_init(&attr);
    // A fresh process: no signal blocked or ignored because the host wanted it so.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(path), nullptr};
    pid_t pid;
    int rc = posix_spawn(&pid, path, &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

}  // namespace

// The renderer outlives the call and is never waited for, yet must not stay a
// zombie of the host (NX) when it ends. A short-lived intermediate child
// spawns it and exits at once, so the renderer becomes a child of init, which
// reaps it; we reap only the intermediate, by its pid. This leaves the host's
// SIGCHLD disposition alone and needs no thread of ours that could outlive an
// unloaded plug-in. The spawn's result comes back through a close-on-exec
// pipe, which also works when the host ignores SIGCHLD.
bool start_process(const std::wstring& wpath) {
    if (wpath.empty()) return false;
    std::string path = wide_to_utf8(wpath);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0) {
        close(fds[0]);
        int rc = spawn_detached(path.c_str());
        ssize_t written = write(fds[1], &rc, sizeof rc);
        _exit(written == sizeof rc ? 0 : 1);
    }
    close(fds[1]);
    int rc = -1;
    ssize_t got;
    do {
        got = read(fds[0], &rc, sizeof rc);
    } while (got < 0 && errno == EINTR);
    close(fds[0]);
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return got == sizeof rc && rc == 0;
}

// ---- dynamic libraries ------------------------------------------------------

Library load_library(const std::wstring& path) {
    // Local binding: the live library's symbols never replace the host's.
    return static_cast<Library>(::dlopen(wide_to_utf8(path).c_str(), RTLD_NOW | RTLD_LOCAL));
}

void* library_symbol(Library library, const char* name) { return library ? ::dlsym(library, name) : nullptr; }

void free_library(Library library) {
    if (library) ::dlclose(library);
}

// ---- time -------------------------------------------------------------------

void sleep_milliseconds(uint32_t ms) {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

uint32_t tick_count() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

bool local_time_hms(std::string* text) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || ::localtime_r(&now, &local) == nullptr) return false;
    char buffer[200];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
    if (length == 0) return false;
    text->assign(buffer, length);
    return true;
}

// ---- temporary files and the current process --------------------------------

std::wstring temp_folder() {
    const char* folder = std::getenv("TMPDIR");
    std::string path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    if (path.back() != '/') path += '/';
    return utf8_to_wide(path);
}

std::wstring create_temp_file(const std::wstring& folder, const std::wstring& prefix) {
    const std::string stem = wide_to_utf8(folder) + wide_to_utf8(prefix);
    // Like Windows: up to four hex digits, starting at a number that differs
    // from process to process and call to call, never 0.
    static unsigned counter = 0;
    const unsigned start =
        static_cast<unsigned>(getpid()) * 2654435761u + static_cast<unsigned>(std::time(nullptr)) + counter++ * 40503u;
    for (unsigned attempt = 0; attempt < 0x10000u; ++attempt) {
        const unsigned number = (start + attempt) & 0xFFFFu;
        if (number == 0) continue;
        char digits[8];
        std::snprintf(digits, sizeof digits, "%X", number);
        const std::string path = stem + digits + ".tmp";
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return utf8_to_wide(path);
        }
        if (errno != EEXIST) return std::wstring();
    }
    return std::wstring();
}

FILE* create_private_file(const std::wstring& path, bool text) {
    const std::string narrow = wide_to_utf8(path);
    struct stat status;
    if (lstat(narrow.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid())
        unlink(narrow.c_str());
    const int fd = open(narrow.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    FILE* stream = fdopen(fd, text ? "w" : "wb");
    if (stream == nullptr) {
        const int cause = errno;
        close(fd);
        errno = cause;
    }
    return stream;
}

uint32_t current_process_id() { return static_cast<uint32_t>(getpid()); }

bool delete_file(const std::wstring& path) { return unlink(wide_to_utf8(path).c_str()) == 0; }

}  // namespace tav::os
