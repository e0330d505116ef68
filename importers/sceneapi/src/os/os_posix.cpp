// POSIX side of the operating-system layer.
#include "os/os.h"

#include <cerrno>
#include <type_traits>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
            length = 2; c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3; c = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;         // overlong
            if (lead == 0xED) high = 0x9F;        // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4; c = lead & 0x07;
            if (lead == 0xF0) low = 0x90;         // overlong
            if (lead == 0xF4) high = 0x8F;        // above U+10FFFF
        } else {
            out += static_cast<wchar_t>(replacement_character);
            ++i;
            continue;
        }
        std::size_t taken = 1;
        bool valid = true;
        for (; taken < length; ++taken) {
            if (i + taken >= n) { valid = false; break; }
            const unsigned char byte = p[i + taken];
            const bool in_range = taken == 1 ? (byte >= low && byte <= high) : is_continuation(byte);
            if (!in_range) { valid = false; break; }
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

// ---- registry ---------------------------------------------------------------

// ---- processes --------------------------------------------------------------

// ---- dynamic libraries ------------------------------------------------------

// ---- time -------------------------------------------------------------------

void sleep_milliseconds(uint32_t ms) {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

uint32_t tick_count() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                        static_cast<uint64_t>(now.tv_nsec) / 1000000u;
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

}  // namespace tav::os
