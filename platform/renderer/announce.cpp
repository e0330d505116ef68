/*
 * Lets running renderers be found through a folder of small text files, one per process and named
 * after its id. announce() writes the file and withdraw() deletes it; running_renderers() turns
 * the folder back into a sorted list. A process that ends without withdrawing leaves its file
 * behind, so the list is filtered by process_alive(). The keys announce() prints and those
 * read_field() looks up must stay the same.
 */
#include "announce.h"

#include "os/os.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvex::renderer {
namespace {

std::string file_of(const std::string& folder, int64_t process_id) {
    return folder + "/" + std::to_string(process_id) + ".renderer";
}

namespace fs = std::filesystem;

// Accepts at most 511 bytes, since a full buffer may mean there is more. On failure text is
// unchanged.
bool read_small_file(const std::string& path, std::string& text) {
    FILE* f = open_utf8(path, L"rb");
    if (!f) return false;
    char buffer[512];
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    if (n == sizeof buffer) return false;  // far too long for an announcement
    text.assign(buffer, n);
    return true;
}

// Takes the first line that starts with the key and "=", and leaves value alone on failure. From
// "livelink_port=-1" it reads -1.
bool read_field(const std::string& text, const char* key, int64_t& value) {
    const std::string prefix = std::string(key) + "=";
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, prefix.size(), prefix) == 0) {
            const std::string digits = text.substr(at + prefix.size(), end - at - prefix.size());
            // The largest int64_t has 19 digits. A 19-digit number can still overflow, which errno
            // reports below.
            if (digits.empty() || digits.size() > 19) return false;
            char* stop = nullptr;
            errno = 0;
            const long long v = std::strtoll(digits.c_str(), &stop, 10);
            if (errno != 0 || *stop != '\0') return false;
            value = v;
            return true;
        }
        at = end + 1;
    }
    return false;
}

}  // namespace

void make_private_folder(const std::string& folder) {
#ifdef _WIN32
    std::error_code ignored;
    fs::create_directory(fs::u8path(folder), ignored);
#else
    ::mkdir(folder.c_str(), 0700);
#endif
}

FILE* open_utf8(const std::string& path, const wchar_t* mode) {
    return tav::os::open_file(tav::os::utf8_to_wide(path), mode);
}

std::string announcement_folder(const std::string& resource_folder) { return resource_folder + "/running"; }

bool announce(const std::string& folder, const Announcement& a) {
    make_private_folder(folder);
    const std::string path = file_of(folder, a.process_id);
    // Same folder, so the rename stays on one file system and readers never meet a half-written
    // file. The ".tmp" ending makes running_renderers() skip it.
    const std::string temporary = path + ".tmp";
    FILE* f = open_utf8(temporary, L"wb");
    if (!f) return false;
    const int written =
        std::fprintf(f, "version_major=%d\nprocess_id=%lld\nlivelink_port=%d\nstarted_ns=%lld\n", a.version_major,
                     static_cast<long long>(a.process_id), a.livelink_port, static_cast<long long>(a.started_ns));
    // Buffered text may reach the disk only here, so a full disk can show up as a failed close.
    const bool closed = std::fclose(f) == 0;
    std::error_code renamed;
    if (written >= 0 && closed) fs::rename(fs::u8path(temporary), fs::u8path(path), renamed);
    if (written < 0 || !closed || renamed) {
        fs::remove(fs::u8path(temporary), renamed);
        return false;
    }
    return true;
}

void withdraw(const std::string& folder, int64_t process_id) {
    std::error_code ignored;
    fs::remove(fs::u8path(file_of(folder, process_id)), ignored);
}

#ifdef _WIN32
bool process_alive(int64_t process_id) {
    // Larger ids would be cut to 32 bits and name another process: 4294967297 would become 1.
    if (process_id <= 0 || process_id > 0xffffffff) return false;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process_id));
    // Access denied still proves that the process exists.
    if (!process) return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool alive = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return alive;
}

bool terminate_process(int64_t process_id) {
    if (process_id <= 0 || process_id > 0xffffffff) return false;
    HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(process_id));
    if (!process) return false;
    // TerminateProcess() only starts the ending, so success is reported once the process is gone,
    // within 10 seconds.
    const bool ended = ::TerminateProcess(process, 1) && ::WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}
#else
// A zombie has ended: it only waits for its parent to collect it.
bool process_alive(int64_t process_id) {
    // For kill(), zero and negative ids address process groups.
    if (process_id <= 0 || process_id > 0x7fffffff) return false;
    // Signal 0 sends nothing and only checks; EPERM means the process exists but belongs to
    // someone else.
    if (::kill(static_cast<pid_t>(process_id), 0) != 0 && errno != EPERM) return false;
    std::string stat;
    if (!read_small_file("/proc/" + std::to_string(process_id) + "/stat", stat)) return true;
    // The process name is in parentheses and may contain ")" itself, so the last one counts. In
    // "42 (a) b) Z 1" the state is two characters after it.
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}
#endif

std::vector<Announcement> running_renderers(const std::string& folder) {
    std::vector<Announcement> list;
    std::error_code error;
    // A missing folder sets the error, which skips the loop and gives an empty list.
    fs::directory_iterator entries(fs::u8path(folder), error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().u8string();
        const std::string suffix = ".renderer";
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::string text;
        if (!read_small_file(folder + "/" + name, text)) continue;
        int64_t version = 0, pid = 0, port = 0, started = 0;
        if (!read_field(text, "version_major", version) || !read_field(text, "process_id", pid) ||
            !read_field(text, "livelink_port", port) || !read_field(text, "started_ns", started))
            continue;
        // The file name must agree with its content; a copied or renamed file is not a renderer.
        if (name != std::to_string(pid) + suffix) continue;
        if (!process_alive(pid)) continue;
        Announcement a;
        // Clamped before narrowing to int, so a huge number cannot wrap around. A port of 70000
        // becomes 65535, and -1 is kept.
        a.version_major = static_cast<int>(std::clamp<int64_t>(version, 0, 1000));
        a.process_id = pid;
        a.livelink_port = static_cast<int>(std::clamp<int64_t>(port, -1, 65535));
        a.started_ns = started;
        list.push_back(a);
    }
    // Oldest first. Ids settle equal start times, so the order does not depend on the folder
    // listing.
    std::sort(list.begin(), list.end(), [](const Announcement& x, const Announcement& y) {
        return x.started_ns != y.started_ns ? x.started_ns < y.started_ns : x.process_id < y.process_id;
    });
    return list;
}

}  // namespace quorvex::renderer
