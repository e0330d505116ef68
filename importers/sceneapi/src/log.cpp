/*
 * Builds time stamps and writes text to a log file that is opened on the first output and then
 * kept in a static pointer, which the stream functions hand out by reference.
 */
#include "sceneapi/log.h"

#include "os/os.h"
#include "sceneapi/helpers.h"
#include "sceneapi/installations.h"

#include <cerrno>
#include <iostream>

int reporting_level = logDEBUG4;

namespace {
// From this size on, the next process starts the log afresh.
constexpr uint64_t log_size_limit = 0x1400000;  // 20 MiB
}  // namespace

std::string NowTime() {
    std::string clock;
    if (!tav::os::local_time_hms(&clock)) return "Error in NowTime()";
    static const uint32_t log_first_tick = tav::os::tick_count();
    // Milliseconds since the first call, modulo 1000, not the clock's own fraction: 2345 ms after
    // it gives .345.
    long fraction = static_cast<long>(static_cast<int32_t>(tav::os::tick_count() - log_first_tick)) % 1000;
    char text[100];
    std::snprintf(text, sizeof text, "%s.%03ld", clock.c_str(), fraction);
    return text;
}

FILE*& Output2FILE::stream() {
    static FILE* file = nullptr;
    return file;
}

FILE*& Output2FILE::log_stream() {
    FILE*& file = stream();
    // A failed attempt leaves the pointer null, so the next output tries again.
    if (file) return file;
    std::wstring folder = read_resource_folder(5, 20);
    if (folder.empty()) return file;
    std::wstring path = join_path(folder, L"sceneapi.log");
    // The size is checked only at opening; later output can pass the limit.
    file = tav::os::open_file(path, file_size(path) < log_size_limit ? L"a" : L"w");
    if (!file) {
        int open_error = errno;  // the report must show why the open failed
        std::cerr << "could not open log file:" << std::endl;
        errno = open_error;
        std::perror("opening log");
    }
    return file;
}

void Output2FILE::output(const std::string& text) {
    FILE* file = log_stream();
    if (!file) return;
    std::fprintf(file, "%s", text.c_str());
    // Hands each text to the system at once, so a crash does not lose it.
    std::fflush(file);
}
