// The library's log: one line per message, appended to "sceneapi.log" in the
// resource folder of the installed renderer.
//
//   TAV_LOG(logDEBUG) << "loaded " << path;
//
// The level is tested first; only a message that passes it opens the file and
// builds its text. The line is written, and flushed, when the statement ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

enum LogLevel : int32_t {
    logERROR = 0,
    logWARNING = 1,
    logINFO = 2,
    logDEBUG = 3,
    logDEBUG1 = 4,
    logDEBUG2 = 5,
    logDEBUG3 = 6,
    logDEBUG4 = 7,
    logNONE = 8,
};

// Messages of a level above this one are not written.
extern int reporting_level;

// Local time HH:MM:SS, ".", and the milliseconds since the process's first
// time stamp, modulo 1000, in three digits.
std::string NowTime();

template <typename Output>
class Log {
public:
    Log() = default;
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
    virtual ~Log();

    // Writes the prefix (unit, line, time, level) and answers the stream that
    // takes the message.
    std::ostringstream& begin_line(LogLevel level, const char* source_path, int32_t source_line);

    static std::string level_text(LogLevel level);

protected:
    std::ostringstream os;
};

class Output2FILE {
public:
    // The process-wide stream, opened on first use; null while no resource
    // folder is found or the file cannot be opened (retried next time).
    static FILE*& log_stream();
    // The same pointer, without trying to open anything.
    static FILE*& stream();
    static void output(const std::string& text);
};

class FILELog : public Log<Output2FILE> {};

template <typename Output>
Log<Output>::~Log() {
    os << '\n';
    Output::output(os.str());
}

template <typename Output>
std::ostringstream& Log<Output>::begin_line(LogLevel level, const char* source_path, int32_t source_line) {
    std::string path(source_path);
    std::size_t cut = path.find_last_of("\\/");
    os << (cut == std::string::npos ? path : path.substr(cut + 1)) << ':' << source_line << " - " << NowTime() << ' '
       << level_text(level) << ": ";
    os << ' ';
    return os;
}

template <typename Output>
std::string Log<Output>::level_text(LogLevel level) {
    static const char* const texts[] = {"ERROR",  "WARNING", "INFO",   "DEBUG", "DEBUG1",
                                        "DEBUG2", "DEBUG3",  "DEBUG4", "NONE"};
    return texts[level];
}

#define TAV_LOG(level)                                           \
    if ((level) > reporting_level || !Output2FILE::log_stream()) \
        ;                                                        \
    else                                                         \
        FILELog().begin_line((level), __FILE__, __LINE__)
