// The log file in the renderer's resource folder: where it goes, when it is
// opened and started afresh, and the exact line it holds.
#include "sceneapi/log.h"

#include "test_registry.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ctime>

namespace fs = std::filesystem;
using testreg::Root;

namespace {

#ifdef _WIN32
const std::string line_end = "\r\n";  // text mode
#else
const std::string line_end = "\n";
#endif

void close_log() {
    FILE*& file = Output2FILE::stream();
    if (file) std::fclose(file);
    file = nullptr;
}

class LogFile : public testing::Test {
protected:
    void SetUp() override {
        close_log();
        reg.add_installation(Root::current_user, 8);
    }
    void TearDown() override { close_log(); }

    fs::path log_path() const { return fs::path(reg.resource_folder(Root::current_user, 8)) / "sceneapi.log"; }
    std::string log_text() const { return read_all(log_path()); }

    testreg::TestRegistry reg;
};

// "HH:MM:SS.mmm"
bool is_stamp(const std::string& s) {
    if (s.size() != 12) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char want = i == 2 || i == 5 ? ':' : i == 8 ? '.' : '9';
        if (want == '9' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != want) return false;
    }
    return true;
}

// Splits "<prefix><stamp><suffix>" where the stamp has its fixed length.
void expect_line(const std::string& line, const std::string& prefix, const std::string& suffix) {
    ASSERT_EQ(line.size(), prefix.size() + 12 + suffix.size()) << line;
    EXPECT_EQ(line.substr(0, prefix.size()), prefix) << line;
    EXPECT_TRUE(is_stamp(line.substr(prefix.size(), 12))) << line;
    EXPECT_EQ(line.substr(prefix.size() + 12), suffix) << line;
}

TEST(LogLevels, Texts) {
    const char* texts[] = {"ERROR", "WARNING", "INFO", "DEBUG", "DEBUG1", "DEBUG2", "DEBUG3", "DEBUG4", "NONE"};
    for (int level = logERROR; level <= logNONE; ++level) {
        EXPECT_EQ(FILELog::level_text(static_cast<LogLevel>(level)), texts[level]);
    }
    EXPECT_EQ(reporting_level, logDEBUG4);
}

TEST(NowTime, IsTheLocalClockTime) {
    auto clock = [] {
        std::time_t now = std::time(nullptr);
        char text[16];
        std::strftime(text, sizeof text, "%H:%M:%S", std::localtime(&now));
        return std::string(text);
    };
    std::string before = clock();
    std::string stamp = NowTime();
    std::string after = clock();
    ASSERT_TRUE(is_stamp(stamp)) << stamp;
    std::string hms = stamp.substr(0, 8);
    EXPECT_TRUE(hms == before || hms == after) << stamp << " " << before;
}

TEST_F(LogFile, LineShowsUnitLineTimeLevelAndMessage) {
    struct Case {
        const char* source;
        const char* unit;
    } cases[] = {
        {"quorvexlive_loader.cpp", "quorvexlive_loader.cpp"},
        {"/src/importers/sceneapi/src/quorvexlive_loader.cpp", "quorvexlive_loader.cpp"},
        {"C:\\src\\sceneapi\\loader.cpp", "loader.cpp"},
        {"C:\\src/mixed\\last.cpp", "last.cpp"},
        {"src\\dir/", ""},
    };
    std::size_t offset = 0;
    for (const auto& c : cases) {
        FILELog().begin_line(logDEBUG4, c.source, 218) << "loaded " << 42;
        std::string text = log_text();
        std::string line = text.substr(offset);
        offset = text.size();
        expect_line(line, std::string(c.unit) + ":218 - ", " DEBUG4:  loaded 42" + line_end);
    }
}

TEST_F(LogFile, EveryLevelButNoneIsWritten) {
    for (int level = logERROR; level <= logNONE; ++level) {
        TAV_LOG(static_cast<LogLevel>(level)) << "level " << level;
    }
    std::string text = log_text();
    for (int level = logERROR; level <= logDEBUG4; ++level) {
        std::string tail =
            " " + FILELog::level_text(static_cast<LogLevel>(level)) + ":  level " + std::to_string(level) + line_end;
        EXPECT_NE(text.find(tail), std::string::npos) << tail;
    }
    EXPECT_EQ(text.find("NONE"), std::string::npos);
    EXPECT_EQ(text.find("level 8"), std::string::npos);
}

TEST_F(LogFile, AMessageAboveTheLevelTouchesNothing) {
    int built = 0;
    auto part = [&] { return ++built; };
    TAV_LOG(logNONE) << part();
    EXPECT_EQ(built, 0);
    EXPECT_EQ(Output2FILE::stream(), nullptr);
    EXPECT_FALSE(fs::exists(log_path()));

    TAV_LOG(logERROR) << part();
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(fs::exists(log_path()));
}

TEST_F(LogFile, SizeDecidesAppendOrAfresh) {
    struct Case {
        uintmax_t size;
        bool kept;
    } cases[] = {{0x1400000 - 1, true}, {0x1400000, false}, {0x1400000 + 1, false}};
    for (const auto& c : cases) {
        close_log();
        testreg::write_file(log_path(), "old");
        fs::resize_file(log_path(), c.size);
        const int at = __LINE__ + 1;  // the line of the log statement below
        TAV_LOG(logINFO) << "new";
        std::string text = read_all(log_path());
        std::string line = c.kept ? text.substr(c.size) : text;
        expect_line(line, "log_test.cpp:" + std::to_string(at) + " - ", " INFO:  new" + line_end);
        EXPECT_EQ(text.substr(0, 3), c.kept ? "old" : "log") << c.size;
    }
}

TEST_F(LogFile, ANewLogIsCreated) {
    ASSERT_FALSE(fs::exists(log_path()));
    const int at = __LINE__ + 1;  // the line of the log statement below
    TAV_LOG(logWARNING) << "first";
    std::string text = log_text();
    expect_line(text, "log_test.cpp:" + std::to_string(at) + " - ", " WARNING:  first" + line_end);
}

TEST_F(LogFile, TwoMessagesOpenTheFileOnce) {
    TAV_LOG(logINFO) << "one";
    // Had the second message looked again, it would go to the other folder.
    reg.add_installation(Root::current_user, 9);
    TAV_LOG(logINFO) << "two";
    std::string text = log_text();
    EXPECT_NE(text.find("one"), std::string::npos);
    EXPECT_NE(text.find("two"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::path(reg.resource_folder(Root::current_user, 9)) / "sceneapi.log"));
}

TEST(LogWithoutInstallation, NothingIsWrittenAndTheNextMessageLooksAgain) {
    close_log();
    testreg::TestRegistry reg;
    testing::internal::CaptureStderr();
    TAV_LOG(logERROR) << "lost";
    EXPECT_EQ(Output2FILE::stream(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    reg.add_installation(Root::local_machine, 20);
    TAV_LOG(logERROR) << "found";
    std::string text = read_all(fs::path(reg.resource_folder(Root::local_machine, 20)) / "sceneapi.log");
    EXPECT_EQ(text.find("lost"), std::string::npos);
    EXPECT_NE(text.find("found"), std::string::npos);
    close_log();
}

TEST_F(LogFile, AFailedOpenIsReportedAndRetried) {
    fs::create_directory(log_path());  // a folder cannot be opened as the log
    testing::internal::CaptureStderr();
    TAV_LOG(logERROR) << "dropped";
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Output2FILE::stream(), nullptr);
    EXPECT_EQ(err.rfind("could not open log file:\nopening log: ", 0), 0u) << err;

    fs::remove(log_path());
    TAV_LOG(logERROR) << "kept";
    std::string text = log_text();
    EXPECT_EQ(text.find("dropped"), std::string::npos);
    EXPECT_NE(text.find("kept"), std::string::npos);
}

}  // namespace
