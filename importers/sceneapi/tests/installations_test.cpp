// Renderer installations in the registry, their values and the renderer start,
// against a registry each test writes itself.
#include "sceneapi/installations.h"

#include "sceneapi/helpers.h"
#include "test_registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <thread>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;
using testreg::Root;
using testreg::set_env;
using testreg::TestRegistry;

namespace {

constexpr Root hkcu = Root::current_user;
constexpr Root hklm = Root::local_machine;

TEST(VersionFromActivePath, ReadsTheNumberBeforeTheLastSeparator) {
    // The rows describe a search for single characters, not for the word: the number is read after
    // the last character that occurs in "Quorvex". In "Quorvex 8\bin" that is the x, giving 8; in
    // "Quorvex 8\er9" it is the later r, giving 9. A path that ends on such a character gives 0,
    // while -1 means there was no place to read from.
    struct Case {
        const wchar_t* path;
        int32_t version;
    } cases[] = {
        {L"C:\\Program Files\\Tavrin\\Quorvex 8\\", 8},
        {L"/opt/tavrin/Quorvex8", 8},                   // no closing separator
        {L"C:\\Program Files\\Tavrin\\Quorvex\\", -1},  // separator right after the word
        {L"Quorvex 8", -1},                             // no separator at all
        {L"C:\\Tavrin\\Quorvex 8\\bin", 8},             // no product character after it
        {L"C:\\Tavrin\\Quorvex 8\\er9", 9},             // 'r' of the word after the last separator
        {L"C:\\Tavrin\\Quorvex 8\\render", 0},          // nothing after the last 'r'
        {L"C:\\a/Quorvex 12\\", 12},                    // a slash counts before any backslash
        {L"D:\\apps\\", -1},                            // none of the word's characters
        {L"C:\\ORVEX 8\\", -1},                         // compared case-sensitively
        {L"C:\\Quorvex -3\\", -3},
        {L"C:\\Quorvex 99999999999\\", INT32_MAX},
        {L"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(version_from_active_path(c.path), c.version) << std::wstring(c.path).c_str();
}

class Installations : public testing::Test {
protected:
    // Runs after each test of this fixture and of those derived from it, so a lookup that leaks a
    // key on any tested route, failed ones included, is reported by the test that caused it.
    void TearDown() override { EXPECT_EQ(tav::os::reg_open_key_count(), 0) << "a registry key stayed open"; }

    // GoogleTest builds a new fixture object for each test, so no test sees the values another one
    // wrote.
    TestRegistry reg;
};

// A lookup setup, the range asked for, and the installation that must win,
// told by its "BinFolder" text (empty: none).
struct Choice {
    const char* what;
    std::function<void(TestRegistry&)> setup;
    // Both ends belong to the range: 8 to 8 accepts version 8, and 9 to 8 accepts nothing.
    int32_t min_version, max_version;
    std::wstring bin_folder;
    // Not looked at when bin_folder is empty; the test then expects the caller's variable to be
    // left as it was.
    int32_t version;
};

// GoogleTest finds this by argument type and prints the description instead of the raw bytes of
// the struct.
void PrintTo(const Choice& c, std::ostream* os) { *os << c.what; }

// Writes to the base key itself, which the empty subkey name stands for. The version named here
// need not belong to an installation that exists.
void set_active_path(TestRegistry& r, Root root, int version) {
    r.set_string(root, L"", L"QuorvexActivePath",
                 L"C:\\Program Files\\Tavrin\\Quorvex " + std::to_wstring(version) + L"\\");
}

void with(TestRegistry& r, Root root, std::initializer_list<int> versions) {
    for (int v : versions) r.add_installation(root, v);
}

// A valid installation under a subkey name of our choice.
void add_named(TestRegistry& r, Root root, const std::wstring& subkey) {
    // Version 77 is added for its real program file and resource folder, which the named subkey
    // then borrows.
    r.add_installation(root, 77);
    r.set_string(root, subkey, L"BinName", r.bin_name(root, 77));
    r.set_string(root, subkey, L"ResourceFolder", r.resource_folder(root, 77));
    r.set_string(root, subkey, L"BinFolder", L"named");
    // Without its "BinName" the helper installation no longer validates, so only the named subkey
    // can be the one found.
    r.remove_value(root, L"Quorvex 77", L"BinName");
}

std::wstring padded_active_path(std::size_t length) {
    // The tail has 11 units and the drive 2, so a length of 1023 gets 1010 filler letters. The
    // length must be at least 13, or the unsigned subtraction wraps. The letter a does not occur
    // in "Quorvex", so the filler leaves the version at 8.
    std::wstring tail = L"\\Quorvex 8\\";
    return L"C:" + std::wstring(length - 2 - tail.size(), L'a') + tail;
}

class ChoosesInstallation : public Installations, public testing::WithParamInterface<Choice> {};

TEST_P(ChoosesInstallation, BestWithinTheRange) {
    const Choice& c = GetParam();
    c.setup(reg);
    // An impossible version, to show that a failed lookup does not write to the output.
    int32_t version = -77;
    EXPECT_EQ(read_bin_folder(c.min_version, c.max_version, version), c.bin_folder) << c.what;
    EXPECT_EQ(version, c.bin_folder.empty() ? -77 : c.version) << c.what;

    // The same setup is looked up a second time through the lower-level call, which hands an open
    // key to its caller.
    tav::os::RegKey key = nullptr;
    int32_t found_version = -77;
    long status = find_installation(c.min_version, c.max_version, key, found_version);
    EXPECT_EQ(status, c.bin_folder.empty() ? installation_not_found : installation_found) << c.what;
    EXPECT_EQ(key != nullptr, !c.bin_folder.empty()) << c.what;
    // The key belongs to the caller now; left open, it would make TearDown fail.
    if (key) tav::os::reg_close_key(key);
}

// Together the rows fix the order of the lookup. Within one root the active path is tried first,
// then "QuorvexVersion", then a scan for the highest version; a step whose version is out of range
// gives way to the next. Between the roots the higher version wins, and the current user wins a
// tie.
INSTANTIATE_TEST_SUITE_P(
    Registry, ChoosesInstallation,
    testing::Values(Choice{"no registry values", [](TestRegistry&) {}, 8, 8, L"", 0},
                    Choice{"current user wins a tie",
                           [](TestRegistry& r) {
                               with(r, hkcu, {8});
                               with(r, hklm, {8});
                           },
                           8, 8, L"hkcu-bin-8", 8},
                    Choice{"higher version in the local machine",
                           [](TestRegistry& r) {
                               with(r, hkcu, {8});
                               with(r, hklm, {9});
                           },
                           5, 20, L"hklm-bin-9", 9},
                    Choice{"range 8 to 8 keeps the user's 8",
                           [](TestRegistry& r) {
                               // The range is applied before the roots are compared: the machine's
                               // 9 is higher but not allowed, so it cannot push out the user's 8.
                               with(r, hkcu, {8});
                               with(r, hklm, {9});
                           },
                           8, 8, L"hkcu-bin-8", 8},
                    Choice{"local machine only", [](TestRegistry& r) { with(r, hklm, {8}); }, 8, 8, L"hklm-bin-8", 8},
                    Choice{"scan takes the highest in range",
                           [](TestRegistry& r) {
                               // 4 and 21 lie outside 5 to 20, which leaves 7 and 9 to compete.
                               with(r, hkcu, {4, 7, 9, 21});
                           },
                           5, 20, L"hkcu-bin-9", 9},
                    Choice{"empty range", [](TestRegistry& r) { with(r, hkcu, {8}); }, 9, 8, L"", 0},
                    Choice{"active path before a higher scan",
                           [](TestRegistry& r) {
                               // Version 9 is valid and in range, yet the active path's 8 is
                               // taken, because the scan is not reached.
                               with(r, hkcu, {8, 9});
                               set_active_path(r, hkcu, 8);
                           },
                           5, 20, L"hkcu-bin-8", 8},
                    Choice{"active path out of range: the version value decides",
                           [](TestRegistry& r) {
                               // The active path's 21 exceeds 20 and is passed over. The version
                               // value then gives 8, where a scan would have given 12.
                               with(r, hkcu, {8, 12, 21});
                               set_active_path(r, hkcu, 21);
                               r.set_string(hkcu, L"", L"QuorvexVersion", L"Quorvex 8");
                           },
                           5, 20, L"hkcu-bin-8", 8},
                    Choice{"active path out of range: the scan decides",
                           [](TestRegistry& r) {
                               // With 9 outside the range and no version value set, the scan is
                               // what finds 8.
                               with(r, hkcu, {8, 9});
                               set_active_path(r, hkcu, 9);
                           },
                           8, 8, L"hkcu-bin-8", 8},
                    Choice{"version value before a higher scan",
                           [](TestRegistry& r) {
                               with(r, hkcu, {8, 9});
                               r.set_string(hkcu, L"", L"QuorvexVersion", L"Quorvex 8");
                           },
                           5, 20, L"hkcu-bin-8", 8},
                    Choice{"version value without a blank reads as 0",
                           [](TestRegistry& r) {
                               // The subkey is a complete installation, so the version alone rules
                               // it out: the number is read after a blank, there is none, and 0 is
                               // below 5. The scan does not pick it up either.
                               add_named(r, hkcu, L"Quorvex8");
                               r.set_string(hkcu, L"", L"QuorvexVersion", L"Quorvex8");
                           },
                           5, 20, L"", 0},
                    Choice{"version value without digits after the blank",
                           [](TestRegistry& r) {
                               add_named(r, hkcu, L"Quorvex x");
                               r.set_string(hkcu, L"", L"QuorvexVersion", L"Quorvex x");
                           },
                           5, 20, L"", 0},
                    Choice{"version value naming a subkey of another name",
                           [](TestRegistry& r) {
                               // The text before the blank is not compared with the product name.
                               // "Renderer 8" gives version 8, and the whole text is used as the
                               // name of the subkey to open.
                               add_named(r, hkcu, L"Renderer 8");
                               r.set_string(hkcu, L"", L"QuorvexVersion", L"Renderer 8");
                           },
                           8, 8, L"named", 8},
                    Choice{"BinName names a missing file",
                           [](TestRegistry& r) {
                               with(r, hkcu, {8});
                               // The registry value stays and only the file goes, so validation
                               // has to look at the disk and not just at the value.
                               fs::remove(fs::path(r.bin_name(hkcu, 8)));
                           },
                           8, 8, L"", 0},
                    Choice{"BinName names a folder",
                           [](TestRegistry& r) {
                               with(r, hkcu, {8});
                               // The path exists, but a folder does not pass as a program.
                               r.set_string(hkcu, L"Quorvex 8", L"BinName", r.dir().wstring());
                           },
                           8, 8, L"", 0},
                    Choice{"no BinName",
                           [](TestRegistry& r) {
                               with(r, hkcu, {8});
                               r.remove_value(hkcu, L"Quorvex 8", L"BinName");
                           },
                           8, 8, L"", 0},
                    Choice{"ResourceFolder names a missing folder",
                           [](TestRegistry& r) {
                               with(r, hkcu, {8});
                               fs::remove(fs::path(r.resource_folder(hkcu, 8)));
                           },
                           8, 8, L"", 0},
                    Choice{"ResourceFolder names a file",
                           [](TestRegistry& r) {
                               with(r, hkcu, {8});
                               // The reverse mix-up: an existing file does not pass as the
                               // resource folder.
                               r.set_string(hkcu, L"Quorvex 8", L"ResourceFolder", r.bin_name(hkcu, 8));
                           },
                           8, 8, L"", 0},
                    Choice{"an invalid user installation leaves the machine's",
                           [](TestRegistry& r) {
                               with(r, hkcu, {8});
                               with(r, hklm, {8});
                               // In a tie the user's installation would win. Here it fails
                               // validation, and the search goes on to the local machine instead
                               // of giving up.
                               fs::remove(fs::path(r.bin_name(hkcu, 8)));
                           },
                           8, 8, L"hklm-bin-8", 8},
                    Choice{"ResourceFolder longer than BinName",
                           [](TestRegistry& r) {
                               with(r, hkcu, {8});
                               // The extra 120 characters make this text longer than the program's
                               // path, so a buffer length carried over from the "BinName" read
                               // would be too small for it.
                               fs::path deep = fs::path(r.resource_folder(hkcu, 8)) / std::string(120, 'r');
                               fs::create_directories(deep);
                               r.set_string(hkcu, L"Quorvex 8", L"ResourceFolder", deep.wstring());
                           },
                           8, 8, L"hkcu-bin-8", 8},
                    // 1023 UTF-16 units and the null fill the 2048 bytes of the lookup read exactly.
                    Choice{"active path of 1023 units is read",
                           [](TestRegistry& r) {
                               // Version 12 makes the outcome visible: 8 means the active path was
                               // read, 12 means it was skipped and the scan decided.
                               with(r, hkcu, {8, 12});
                               r.set_string(hkcu, L"", L"QuorvexActivePath", padded_active_path(1023));
                           },
                           5, 20, L"hkcu-bin-8", 8},
                    Choice{"active path of 1024 units does not fit",
                           [](TestRegistry& r) {
                               // 1024 units and the null need 2050 bytes, two more than the read
                               // offers. The value is then treated as absent, not cut short.
                               with(r, hkcu, {8, 12});
                               r.set_string(hkcu, L"", L"QuorvexActivePath", padded_active_path(1024));
                           },
                           5, 20, L"hkcu-bin-12", 12}),
    [](const auto& info) { return testreg::case_name(info); });

TEST_F(Installations, AKeyHandedOutReplacesTheOneHeld) {
    reg.add_installation(hkcu, 8);
    tav::os::RegKey key = nullptr;
    // The variable enters the lookup holding a live key, so it serves as input as well as output:
    // overwriting it without closing would leave two keys open.
    ASSERT_EQ(tav::os::reg_open_key(tav::os::reg_current_user(), registry_base_key, key), tav::os::reg_success);
    int32_t version = 0;
    ASSERT_EQ(find_installation(8, 8, key, version), installation_found);
    EXPECT_EQ(version, 8);
    EXPECT_EQ(tav::os::reg_open_key_count(), 1);  // the base key held before was closed
    tav::os::reg_close_key(key);

    key = nullptr;
    // There is no version 9, so validation fails, and a key that was null must stay null.
    EXPECT_EQ(validate_installation_key(tav::os::reg_current_user(), registry_base_key + L"Quorvex 9", key),
              installation_not_found);
    EXPECT_EQ(key, nullptr);
}

// The caller's reads have 520 bytes: 259 UTF-16 units and the null.
TEST_F(Installations, CallerReadsHold259Units) {
    reg.add_installation(hkcu, 8);
    // The limit counts UTF-16 units even where wchar_t has 32 bits: 257 letters and the emoji are
    // 258 wide characters there but 259 units, which fits. One more letter makes 260.
    struct Case {
        std::wstring text;
        bool fits;
    } cases[] = {
        {std::wstring(259, L'f'), true},
        {std::wstring(260, L'f'), false},
        {std::wstring(257, L'f') + L"\U0001F600", true},  // two units for the emoji
        {std::wstring(258, L'f') + L"\U0001F600", false},
        {L"C:\\Programme\\Gr\u00FC\u00DFe\\\u65E5\u672C", true},
    };
    for (const auto& c : cases) {
        reg.set_string(hkcu, L"Quorvex 8", L"BinFolder", c.text);
        int32_t version = -1;
        // Text that is too long comes back empty, not truncated, so the caller cannot mistake part
        // of a path for a folder.
        EXPECT_EQ(read_bin_folder(8, 8, version), c.fits ? c.text : L"") << c.text.size();
        EXPECT_EQ(version, 8);  // the installation is found either way
    }
}

// Validation reads "BinName" with 2048 bytes, the caller with 520: a name of
// 260 units validates but is not handed out. "./" pads the text, not the path.
TEST_F(Installations, BinNameOfTheCallersRoom) {
    reg.add_installation(hkcu, 8);
    for (std::size_t length : {259u, 260u}) {
        std::wstring dir = reg.dir().wstring() + tav::os::path_separator;
        std::wstring pad;
        std::wstring name = L"bin.exe";
        // Each "./" adds two characters, so an odd gap is first made even by one x in the file
        // name. A gap of 5 becomes one x and two "./".
        while (dir.size() + pad.size() + name.size() < length) {
            if ((length - dir.size() - pad.size() - name.size()) % 2)
                name = L"x" + name;
            else
                pad += std::wstring(L".") + tav::os::path_separator;
        }
        // Written without the padding. The padded text leads to the same file, because "./" stays
        // in the folder it is in.
        testreg::write_file(fs::path(dir + name), "renderer");
        std::wstring bin_name = dir + pad + name;
        // Also catches a scratch path that is already too long, where the loop above adds nothing.
        ASSERT_EQ(bin_name.size(), length);
        reg.set_string(hkcu, L"Quorvex 8", L"BinName", bin_name);
        EXPECT_EQ(read_bin_name(8, 8), length == 259 ? bin_name : L"");
        // Succeeds for both lengths, which shows that the installation was accepted and that only
        // the caller's read of "BinName" failed.
        EXPECT_EQ(read_resource_folder(8, 8), reg.resource_folder(hkcu, 8));
    }
}

struct Ports {
    const char* what;
    std::function<void(TestRegistry&)> setup;
    // 0 when both ports were read, -1 when only the first was, and -2 when the first was not. The
    // value -3, for no installation in the range, has its own test below.
    int status;
    int32_t first, last;
};

void PrintTo(const Ports& c, std::ostream* os) { *os << c.what; }

// Appears in no setup as a port, so finding it afterwards proves that the output was not written.
constexpr int32_t unchanged = -7;

class ReadsPorts : public Installations, public testing::WithParamInterface<Ports> {};

TEST_P(ReadsPorts, FirstAndLast) {
    const Ports& c = GetParam();
    reg.add_installation(hkcu, 8);
    c.setup(reg);
    int32_t first = unchanged, last = unchanged;
    // On -1 the first port has already been stored, so a caller that needs both must look at the
    // status, not at the values.
    EXPECT_EQ(read_live_link_ports(5, 20, first, last), c.status) << c.what;
    EXPECT_EQ(first, c.first) << c.what;
    EXPECT_EQ(last, c.last) << c.what;
}

// The argument type picks the registry type: 33880u is stored as a DWORD, L"33880" as text.
void port(TestRegistry& r, const wchar_t* name, uint32_t value) { r.set_dword(hkcu, L"Quorvex 8", name, value); }
void port(TestRegistry& r, const wchar_t* name, const std::wstring& text) {
    r.set_string(hkcu, L"Quorvex 8", name, text);
}

// Leading blanks are skipped, so 250 of them and five digits still read as 33880. With 251 the
// text no longer fits, which counts as having no first port at all.
INSTANTIATE_TEST_SUITE_P(
    Registry, ReadsPorts,
    testing::Values(
        Ports{"both DWORD",
              [](TestRegistry& r) {
                  port(r, L"LiveLinkPort", 33880u);
                  port(r, L"LiveLinkMaxPort", 33890u);
              },
              0, 33880, 33890},
        Ports{"both text",
              [](TestRegistry& r) {
                  port(r, L"LiveLinkPort", L"33880");
                  port(r, L"LiveLinkMaxPort", L"33890");
              },
              0, 33880, 33890},
        Ports{"DWORD, no last", [](TestRegistry& r) { port(r, L"LiveLinkPort", 33880u); }, -1, 33880, unchanged},
        Ports{"text, no last", [](TestRegistry& r) { port(r, L"LiveLinkPort", L"33880"); }, -1, 33880, unchanged},
        Ports{"DWORD first, text last",
              [](TestRegistry& r) {
                  // The type of the first value settles how the last one is read. Text after a
                  // DWORD is not converted; it counts as missing.
                  port(r, L"LiveLinkPort", 33880u);
                  port(r, L"LiveLinkMaxPort", L"33890");
              },
              -1, 33880, unchanged},
        Ports{"no first", [](TestRegistry& r) { port(r, L"LiveLinkMaxPort", 33890u); }, -2, unchanged, unchanged},
        // A one-character text fits in four bytes, but is not a DWORD.
        Ports{"short texts",
              [](TestRegistry& r) {
                  port(r, L"LiveLinkPort", L"5");
                  port(r, L"LiveLinkMaxPort", L"7");
              },
              0, 5, 7},
        Ports{"text without digits",
              [](TestRegistry& r) {
                  // Text without digits is no error: it reads as port 0 and the status is still 0,
                  // so the caller has to reject that port itself.
                  port(r, L"LiveLinkPort", L"port");
                  port(r, L"LiveLinkMaxPort", L"9");
              },
              0, 0, 9},
        // 255 units and the null fill the 512 bytes of the text read.
        Ports{"text of 255 units",
              [](TestRegistry& r) { port(r, L"LiveLinkPort", std::wstring(250, L' ') + L"33880"); }, -1, 33880,
              unchanged},
        Ports{"text of 256 units",
              [](TestRegistry& r) { port(r, L"LiveLinkPort", std::wstring(251, L' ') + L"33880"); }, -2, unchanged,
              unchanged}),
    [](const auto& info) { return testreg::case_name(info); });

TEST_F(Installations, NoInstallationInTheRangeHasNoPorts) {
    reg.add_installation(hkcu, 8);
    // The port exists, but under version 8, which the range 9 to 20 leaves out. The status must
    // not be mixed up with -2, where an installation was found.
    reg.set_dword(hkcu, L"Quorvex 8", L"LiveLinkPort", 33880);
    int32_t first = unchanged, last = unchanged;
    EXPECT_EQ(read_live_link_ports(9, 20, first, last), -3);
    EXPECT_EQ(first, unchanged);
    EXPECT_EQ(last, unchanged);
}

// The test build's own path, as the system that runs the program spells it.
std::wstring proof_program() {
    // PROOF_PROGRAM is a macro the build has to supply; without it this file does not compile.
    std::wstring path = fs::path(PROOF_PROGRAM).wstring();
#ifdef _WIN32
    if (!path.empty() && path[0] == L'/') {  // built on Linux, run under Wine
        for (auto& c : path)
            if (c == L'/') c = L'\\';
        // Wine maps drive Z: to the root of the Unix file system by default, so "/build/x" becomes
        // "Z:\build\x".
        path = L"Z:" + path;
    }
#endif
    return path;
}

// The program runs on its own: poll for its proof, bounded.
void wait_for(const fs::path& proof) {
    // Gives up after 2000 waits of 5 ms, about ten seconds, without reporting anything, so the
    // caller has to check for the file itself.
    for (int i = 0; i < 2000 && !fs::exists(proof); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

#ifndef _WIN32
timespec modified(const fs::path& p) {
    struct stat status {};
    stat(p.c_str(), &status);
    return status.st_mtim;
}

void set_modified(const fs::path& p, timespec t) {
    // The first entry is the access time, the second the modification time; both are set to the
    // same moment.
    const timespec times[2] = {t, t};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// Rewrites the file with the first port's digits replaced, keeping its size.
void replace_port(const fs::path& p, const std::string& from, const std::string& to) {
    std::string bytes = read_all(p);
    const std::size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    // The size is kept only if both texts have the same length. A longer replacement is used below
    // to change the size on purpose.
    bytes.replace(at, from.size(), to);
    testreg::write_file(p, bytes);
}

int32_t first_port() {
    int32_t first = 0, last = 0;
    // Any status but 0 becomes -1, so a test that uses this must set the last port too.
    return read_live_link_ports(8, 8, first, last) == 0 ? first : -1;
}

// A lookup opens many keys; the file is parsed once and again only when its
// path, size or modification time changes.
TEST_F(Installations, TheRegistryFileIsParsedOnceUntilItChanges) {
    reg.add_installation(hkcu, 8);
    // Registry files spell a DWORD as eight hex digits, so 0x1000 appears as "00001000", the text
    // that replace_port searches for.
    reg.set_dword(hkcu, L"Quorvex 8", L"LiveLinkPort", 0x1000);
    reg.set_dword(hkcu, L"Quorvex 8", L"LiveLinkMaxPort", 0x1010);
    const fs::path file = reg.dir() / "registry.reg";
    EXPECT_EQ(first_port(), 0x1000);

    const timespec then = modified(file);
    replace_port(file, "00001000", "00002000");
    // Putting the old time back leaves path, size and time as they were; only the content differs,
    // and that alone must not trigger a new parse.
    set_modified(file, then);
    EXPECT_EQ(first_port(), 0x1000) << "same path, size and time: the kept parse";

    // One nanosecond earlier, or 1 if the field is 0, since -1 is not a valid value. An older time
    // counts as a change just as a newer one does.
    set_modified(file, timespec{then.tv_sec, then.tv_nsec == 0 ? 1 : then.tv_nsec - 1});
    EXPECT_EQ(first_port(), 0x2000) << "another modification time";

    // The added CR LF makes the file two bytes longer and leaves only a blank line behind.
    replace_port(file, "00002000", "00003000\r\n");
    // The same time as in the step before, so the size is the only difference.
    set_modified(file, timespec{then.tv_sec, then.tv_nsec == 0 ? 1 : then.tv_nsec - 1});
    EXPECT_EQ(first_port(), 0x3000) << "another size";

    const fs::path other = reg.dir() / "other.reg";
    fs::copy_file(file, other);
    replace_port(other, "00003000", "00004000");
    // The copy gets the original's time and its replaced digits keep the length, which leaves the
    // path as the only difference.
    set_modified(other, modified(file));
    set_env("SCENEAPI_REGISTRY", other.string());
    EXPECT_EQ(first_port(), 0x4000) << "another path";
}

TEST_F(Installations, ThreadsLookUpTogether) {
    reg.add_installation(hkcu, 8);
    reg.set_dword(hkcu, L"Quorvex 8", L"LiveLinkPort", 0x1000);
    reg.set_dword(hkcu, L"Quorvex 8", L"LiveLinkMaxPort", 0x1010);
    std::vector<std::thread> threads;
    // Each thread counts in its own element and the vector is not resized, so no lock is needed.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            // Failures are counted here and checked once on the main thread. The 200 lookups also
            // open and close keys side by side, so TearDown checks the shared key count as well.
            for (int k = 0; k < 50; ++k) wrong[t] += first_port() != 0x1000;
        });
    }
    // The counts may be read only after every thread has ended.
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}
#endif

TEST_F(Installations, StartRendererRunsTheBinNameWithoutArguments) {
    reg.add_installation(hkcu, 8);
    // Replaces the data file with a real program that writes its findings to the file named by
    // SCENEAPI_PROOF_FILE. The variable has to be set before the start, because a process takes
    // over its environment when it is created.
    reg.set_string(hkcu, L"Quorvex 8", L"BinName", proof_program());
    fs::path proof = reg.dir() / "proof.txt";
    set_env("SCENEAPI_PROOF_FILE", proof.string());

    ASSERT_TRUE(start_renderer(8, 8));
    wait_for(proof);
    ASSERT_TRUE(fs::exists(proof)) << "the started program left no proof";
    // rfind with position 0 tests for a prefix. An argc of 1 means the program got its own name
    // and nothing else.
    EXPECT_EQ(read_all(proof).rfind("argc=1 ", 0), 0u) << read_all(proof);
#ifndef _WIN32
    // The host's standard streams stay the host's: none reaches the renderer.
    EXPECT_NE(read_all(proof).find("null_streams=3"), std::string::npos) << read_all(proof);
    // Neither the renderer nor a helper process is our child: no zombie can stay.
    errno = 0;
    // With WNOHANG, 0 would mean that a child is still running. Only -1 with ECHILD says there is
    // none at all.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
#endif
}

#ifndef _WIN32
// A host may ignore SIGCHLD (its children then vanish unreaped): the start
// still knows whether the program was started.
TEST_F(Installations, StartRendererWorksWhenTheHostIgnoresChildren) {
    reg.add_installation(hkcu, 8);
    reg.set_string(hkcu, L"Quorvex 8", L"BinName", proof_program());
    fs::path proof = reg.dir() / "proof.txt";
    set_env("SCENEAPI_PROOF_FILE", proof.string());
    struct sigaction ignore {
    }, old{};
    // While SIGCHLD is ignored, the system discards a child's exit status and waitpid ends with
    // ECHILD, so the start cannot rely on that status to learn whether the program ran.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ignore, &old);
    bool started = start_renderer(8, 8);
    reg.set_string(hkcu, L"Quorvex 8", L"BinName", reg.bin_name(hkcu, 8));  // a data file
    // The opposite answer under the same conditions: a start that took the missing status for
    // success would return true here.
    bool data_file_started = start_renderer(8, 8);
    // The setting applies to the whole process. It is restored before the checks so that later
    // tests see ordinary child handling.
    sigaction(SIGCHLD, &old, nullptr);
    EXPECT_TRUE(started);
    EXPECT_FALSE(data_file_started);
    wait_for(proof);
    EXPECT_TRUE(fs::exists(proof));
}
#endif

TEST_F(Installations, StartRendererFailsWithoutAStartableProgram) {
    EXPECT_FALSE(start_renderer(8, 8));  // no installation
    reg.add_installation(hkcu, 8);       // "BinName" is a plain data file
    // The data file is enough for validation, which asks only for an existing file, so the failure
    // has to come from the attempt to run it.
    EXPECT_FALSE(start_renderer(8, 8));
    EXPECT_FALSE(start_renderer(9, 20));
    // Goes straight to the OS layer, past the lookup: an empty command must also be reported as a
    // failed start.
    EXPECT_FALSE(tav::os::start_process(L""));
}

}  // namespace
