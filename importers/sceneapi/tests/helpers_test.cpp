// The library's path, file, text and time helpers, and the OS layer under them.
#include <sceneapi/helpers.h>

#include "os/os.h"
#include "recording_scene.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#endif

namespace {

// The scratch folder hands out UTF-8 paths while the path helpers take wide text, so a wrong
// answer from utf8_to_wide would also show up in the file tests below.
std::wstring wide(const std::string& utf8) { return tav::os::utf8_to_wide(utf8); }

TEST(JoinPath, AlwaysAddsOneSeparator) {
    const std::wstring s(1, tav::os::path_separator);
    struct Case {
        std::wstring a, b, joined;
    };
    // Joining is plain text work: a separator goes in even when the left side already ends with
    // one or a side is empty, so "folder/" and "x" give "folder//x" and two empty texts give a
    // lone separator.
    const std::vector<Case> cases = {
        {L"folder", L"sceneapi.log", L"folder" + s + L"sceneapi.log"},
        {L"", L"sceneapi.log", s + L"sceneapi.log"},
        {L"folder" + s, L"x", L"folder" + s + s + L"x"},
        {L"folder", L"", L"folder" + s},
        {L"", L"", s},
    };
    // The joined lengths are 19, 13, 9, 7 and 1, so the length in the message is enough to tell
    // which row failed.
    for (const auto& c : cases) EXPECT_EQ(join_path(c.a, c.b), c.joined) << c.joined.size();
#ifndef _WIN32
    EXPECT_EQ(join_path(L"/opt/quorvex", L"bin"), L"/opt/quorvex/bin");
#endif
}

TEST(WstringToInt, ConvertsTheLeadingNumber) {
    struct Case {
        std::wstring text;
        int32_t value;
        std::size_t end;
    };
    // The end counts everything consumed, leading blanks and sign included: two spaces, a tab and
    // "-17" make 6. Without a digit both value and end are 0. Numbers out of range stop at the
    // int32_t limits but still consume all their digits.
    const std::vector<Case> cases = {
        {L"42", 42, 2},
        {L"8abc", 8, 1},
        {L"abc", 0, 0},
        {L"", 0, 0},
        {L"  \t-17x", -17, 6},
        {L"+33", 33, 3},
        {L"-", 0, 0},
        {L"0x1A", 0, 1},  // base 10: the x ends it
        {L"007", 7, 3},
        {L"2147483647", INT32_MAX, 10},
        {L"2147483648", INT32_MAX, 10},
        {L"-2147483648", INT32_MIN, 11},
        {L"-99999999999999999999", INT32_MIN, 21},
        {L"1 2", 1, 1},
    };
    for (const auto& c : cases) {
        // No row ends at 99, so a call that leaves the end unwritten fails, even where nothing
        // could be converted.
        std::size_t end = 99;
        EXPECT_EQ(wstring_to_int(c.text, &end, 10), c.value) << c.text.size();
        EXPECT_EQ(end, c.end) << c.text.size();
        EXPECT_EQ(wstring_to_int(c.text), c.value);
    }
    // A null end pointer is accepted, and the base is honoured: 15 * 16 + 15 = 255.
    EXPECT_EQ(wstring_to_int(L"ff", nullptr, 16), 255);
}

TEST(IntToWstring, WritesDecimal) {
    struct Case {
        int32_t value;
        std::wstring text;
    };
    // INT32_MIN has no positive counterpart in 32 bits, so negating the value before writing its
    // digits would overflow on that row.
    const std::vector<Case> cases = {
        {-5, L"-5"}, {0, L"0"}, {8, L"8"}, {33880, L"33880"}, {INT32_MAX, L"2147483647"}, {INT32_MIN, L"-2147483648"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(int_to_wstring(c.value), c.text);
        EXPECT_EQ(wstring_to_int(c.text), c.value);
    }
}

TEST(FileHelpers, AnswerForFilesFoldersAndMissingPaths) {
    ScratchDir dir;
    // The size is counted in bytes on disk: '1', '2', CR, LF and '5' make 5. A read that folded CR
    // LF into one character would give 4.
    dir.write("five.bin", "12\r\n5");
    dir.write("empty.txt", "");
    dir.write("\xC3\xA9t\xC3\xA9.log", "abc");  // non-ASCII name
    std::filesystem::create_directory(dir.path() / "folder");
    struct Case {
        std::string name;
        bool directory;
        bool exists;
        uint64_t size;
    };
    // A size of 0 does not tell an empty file from a folder or a missing path; only file_exists
    // separates them, and it answers false for a folder.
    const std::vector<Case> cases = {
        {"five.bin", false, true, 5}, {"empty.txt", false, true, 0}, {"\xC3\xA9t\xC3\xA9.log", false, true, 3},
        {"folder", true, false, 0},   {"missing", false, false, 0},  {"missing/deeper", false, false, 0},
    };
    for (const auto& c : cases) {
        const std::wstring path = wide(dir.utf8(c.name));
        EXPECT_EQ(is_directory(path), c.directory) << c.name;
        EXPECT_EQ(file_exists(path), c.exists) << c.name;
        EXPECT_EQ(file_size(path), c.size) << c.name;
    }
    EXPECT_FALSE(is_directory(L""));
    EXPECT_FALSE(file_exists(L""));
    EXPECT_EQ(file_size(L""), 0u);
}

#ifndef _WIN32
TEST(FileHelpers, DeviceAndFifoAnswerAtOnce) {
    ScratchDir dir;
    const std::string fifo = dir.utf8("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // No writer on the other end: an ordinary blocking open would hang here.
    EXPECT_TRUE(file_exists(wide(fifo)));
    EXPECT_EQ(file_size(wide(fifo)), 0u);
    EXPECT_FALSE(is_directory(wide(fifo)));
    EXPECT_TRUE(file_exists(L"/dev/null"));
    EXPECT_EQ(file_size(L"/dev/null"), 0u);
}

// A socket's and a block device's modes carry the directory bit as part of
// their file type; neither is a folder for an installation check.
TEST(FileHelpers, SocketsAndDevicesAreNoFolders) {
    ScratchDir dir;
    const std::string socket_path = dir.utf8("socket");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array. A long scratch path must stop the test here, before the
    // copy of the text and its null runs past the end.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    // Binding is what creates the socket's entry in the file system; nothing has to listen on it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // S_IFDIR is 0040000 and S_IFSOCK is 0140000, so testing the directory bit alone would accept
    // a socket. The whole file type has to be compared.
    EXPECT_FALSE(is_directory(wide(socket_path)));
    ::close(fd);
    // One block device is enough. On a machine that shows none, the loop ends without checking
    // anything, and entries that cannot be queried are skipped.
    for (const auto& entry : std::filesystem::directory_iterator("/dev")) {
        std::error_code ignored;
        if (entry.is_block_file(ignored)) {
            EXPECT_FALSE(is_directory(entry.path().wstring())) << entry.path();
            break;
        }
    }
    EXPECT_TRUE(is_directory(wide(dir.utf8(""))));
}
#endif

TEST(OpenFileUtf8, CreatesTheNamedFile) {
    ScratchDir dir;
    // The name holds characters of two, three and four UTF-8 bytes; the last one takes a surrogate
    // pair in UTF-16.
    const std::string name = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80.qsc";
    FILE* file = open_file_utf8(dir.utf8(name), "wb+");
    ASSERT_NE(file, nullptr);
    std::fputs("x", file);
    std::fclose(file);
    // Reading back through std::filesystem checks the name on disk by a route that does not use
    // the helper.
    EXPECT_EQ(read_all(dir.path() / std::filesystem::u8path(name)), "x");

    // Cleared first, so that an ENOENT left by an earlier call cannot satisfy the check.
    errno = 0;
    EXPECT_EQ(open_file_utf8(dir.utf8("no/such/folder"), "wb+"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(open_file_utf8("", "wb+"), nullptr);
}

// Bytes that are no UTF-8 never name another file (U+FFFD in place of each).
TEST(OpenFileUtf8, MalformedUtf8NeverOpensAnotherName) {
    ScratchDir dir;
    const std::string folder = dir.utf8("");
    // 0xFF cannot occur in UTF-8, and 0xC3 opens a two-byte character that is cut off here.
    FILE* file = open_file_utf8(folder + "bad\xFF\xC3", "wb");
#ifdef _WIN32
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(errno, EINVAL);
#else
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    struct stat status;
    EXPECT_EQ(::stat((folder + "bad\xFF\xC3").c_str(), &status), 0) << "the bytes as given name the file";
#endif
    // This is the name a lossy conversion would have created, one U+FFFD for each bad byte.
    EXPECT_FALSE(file_exists(wide(folder + "bad\xEF\xBF\xBD\xEF\xBF\xBD")));
}

TEST(ScenePrintf, FormatsAndCutsAt4095) {
    RecordingScene scene;
    scene_printf(&scene, "//---id:%d---\n", 1);
    scene_printf(&scene, "%s|%5.2f", "a", 1.5);
    scene_printf(&scene, "100%%");
    // Text over the limit is cut and the rest dropped, not sent on in a second call: four prints
    // must leave exactly four recorded calls.
    const std::string long_text(5000, 'y');
    scene_printf(&scene, "%s", long_text.c_str());
    ASSERT_EQ(scene.calls.size(), 4u);
    EXPECT_EQ(scene.calls[0], "raw_text //---id:1---\n");
    EXPECT_EQ(scene.calls[1], "raw_text a| 1.50");
    EXPECT_EQ(scene.calls[2], "raw_text 100%");
    EXPECT_EQ(scene.calls[3], "raw_text " + std::string(4095, 'y'));
}

TEST(SleepMs, WaitsAtLeastTheTime) {
    sleep_ms(0);
    const auto before = std::chrono::steady_clock::now();
    const uint32_t ticks = tav::os::tick_count();
    sleep_ms(2);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(2));
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFFF to 1 it gives 2. A
    // counter that ran backwards would give a value near 2^32 and fail.
    EXPECT_LT(static_cast<uint32_t>(tav::os::tick_count() - ticks), 60000u);  // moves forward
}

TEST(LocalTime, IsHoursMinutesSeconds) {
    std::string text;
    ASSERT_TRUE(tav::os::local_time_hms(&text));
    // Must hold before the fixed positions below are read.
    ASSERT_EQ(text.size(), 8u) << text;
    for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u}) EXPECT_TRUE(text[i] >= '0' && text[i] <= '9') << text;
    EXPECT_EQ(text[2], ':');
    EXPECT_EQ(text[5], ':');
    EXPECT_LE(std::stoi(text.substr(0, 2)), 23);
}

// Shortens each run of U+FFFD to one, so results that differ only in the number of replacements
// compare equal.
std::wstring collapse_replacements(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text)
        if (c != 0xFFFD || out.empty() || out.back() != 0xFFFD) out += c;
    return out;
}

// Wide text is UTF-32 on POSIX and UTF-16 on Windows; these cases hold for both
// except where a character needs two UTF-16 units.
TEST(Utf8, ConvertsBothWaysAndReplacesMalformedInput) {
    const std::wstring bad(1, static_cast<wchar_t>(0xFFFD));
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    // A truncated but valid start is replaced as one unit: E2 82 gives one mark. A byte that
    // cannot follow its lead is judged alone, so E0 80 AF gives three. "a\xFF" and "b" are
    // separate literals because the escape would otherwise take in the b as a hex digit.
    const std::vector<Case> cases = {
        {"", L""},
        {"plain", L"plain"},
        {"caf\xC3\xA9", L"caf\u00E9"},
        {"\xE2\x82\xAC", L"\u20AC"},
        {"a\xFF"
         "b",
         L"a" + bad + L"b"},  // never a lead byte
        {"\x80", bad},        // lone continuation
        {"\xC3", bad},        // cut short at the end
        {"\xE2\x82"
         "x",
         bad + L"x"},                                 // cut short before a letter
        {"\xC0\xAF", bad + bad},                      // overlong slash
        {"\xE0\x80\xAF", bad + bad + bad},            // overlong, three bytes
        {"\xED\xA0\x80", bad + bad + bad},            // a surrogate
        {"\xF4\x90\x80\x80", bad + bad + bad + bad},  // above U+10FFFF
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& c : cases) {
        // How many U+FFFD a bad sequence gives differs between Windows
        // versions; here the Unicode rule is kept exactly.
        if (sizeof(wchar_t) == 4)
            EXPECT_EQ(tav::os::utf8_to_wide(c.utf8), c.wide) << c.utf8;
        else
            EXPECT_EQ(collapse_replacements(tav::os::utf8_to_wide(c.utf8)), collapse_replacements(c.wide)) << c.utf8;
    }
    // Only well-formed rows can be converted back to the same bytes. They are picked by index, so
    // a row inserted above shifts 12 away from the embedded null case.
    for (const auto& c : {cases[0], cases[1], cases[2], cases[3], cases[12]})
        EXPECT_EQ(tav::os::wide_to_utf8(c.wide), c.utf8);

    const std::string emoji = "\xF0\x9F\x98\x80";
    EXPECT_EQ(tav::os::wide_to_utf8(tav::os::utf8_to_wide(emoji)), emoji);
    if (sizeof(wchar_t) == 4) {
        EXPECT_EQ(tav::os::utf8_to_wide(emoji), std::wstring(1, static_cast<wchar_t>(0x1F600)));
        // A lone surrogate and a value above U+10FFFF have no UTF-8 form; each becomes the three
        // bytes of U+FFFD.
        const std::wstring invalid = {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)};
        EXPECT_EQ(tav::os::wide_to_utf8(invalid), "\xEF\xBF\xBD\xEF\xBF\xBD");
    }
}

}  // namespace
