// The temporary folder, the reservation files that name temporary files, the
// process id and file deletion.
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include "os/os.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using tav::os::utf8_to_wide;
using tav::os::wide_to_utf8;

// Runs the temporary-file functions against the real file system, with files kept in a scratch
// folder that disappears with the fixture. Paths are converted between UTF-8 and wide strings at
// each call, because the functions tested take and return wide text.
class TempFiles : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so a TMPDIR left set would reach later tests.
    void TearDown() override { unsetenv("TMPDIR"); }
    ScratchDir scratch_;
};

TEST_F(TempFiles, TemporaryFolderEndsInASeparator) {
    struct Case {
        const char* tmpdir;  // null: unset
        std::string folder;
    } cases[] = {
        {nullptr, "/tmp/"},
        {"", "/tmp/"},
        {"/var/tmp", "/var/tmp/"},
        {"/var/tmp/", "/var/tmp/"},
        {"/home/\xc3\xa9lise/tmp", "/home/\xc3\xa9lise/tmp/"},
    };
    // An empty TMPDIR counts as unset, and a separator already present is not doubled.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpdir ? c.tmpdir : "(unset)");
        if (c.tmpdir)
            setenv("TMPDIR", c.tmpdir, 1);
        else
            unsetenv("TMPDIR");
        EXPECT_EQ(wide_to_utf8(tav::os::temp_folder()), c.folder);
    }
}

TEST_F(TempFiles, ReservationFilesAreNewEmptyAndUnique) {
    const std::wstring where = utf8_to_wide(scratch_.path().u8string() + "/");
    std::set<std::string> names;
    // The files are not deleted in between, so each round must find a name still free.
    for (int i = 0; i < 200; ++i) {
        const std::string path = wide_to_utf8(tav::os::create_temp_file(where, L"jt"));
        ASSERT_FALSE(path.empty());
        const std::string name = fs::u8path(path).filename().u8string();
        EXPECT_EQ(fs::u8path(path).parent_path(), scratch_.path());
        // "jt", one to four upper-case hex digits, ".tmp"
        ASSERT_GE(name.size(), 7u);
        // The bounds are 2 + 1 + 4 = 7 and 2 + 4 + 4 = 10 characters. Taking 6 off the size leaves
        // the digits: jt2A.tmp has 8, so two are checked.
        ASSERT_LE(name.size(), 10u);
        EXPECT_EQ(name.substr(0, 2), "jt");
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
        EXPECT_EQ(name.substr(2, name.size() - 6).find_first_not_of("0123456789ABCDEF"), std::string::npos) << name;
        EXPECT_EQ(fs::file_size(fs::u8path(path)), 0u);
        EXPECT_TRUE(names.insert(name).second) << name;
    }
}

TEST_F(TempFiles, AnExistingFileIsNeverHandedOut) {
    // Every name but one is taken: the one that is left must come out, and
    // the files already there stay as they are.
    const std::string base = scratch_.path().u8string() + "/";
    // Numbering starts at 1: jt0.tmp is not created, yet the second request below must fail, so 0
    // is not a number that may be handed out.
    for (unsigned n = 1; n <= 0xFFFF; ++n) {
        if (n == 0x2A) continue;
        char name[16];
        std::snprintf(name, sizeof name, "jt%X.tmp", n);
        const int fd = open((base + name).c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "taken", 5), 5);
        close(fd);
    }
    // This call creates jt2A.tmp, which takes the last free name and makes the next call return an
    // empty path.
    EXPECT_EQ(wide_to_utf8(tav::os::create_temp_file(utf8_to_wide(base), L"jt")), base + "jt2A.tmp");
    EXPECT_EQ(tav::os::create_temp_file(utf8_to_wide(base), L"jt"), L"");  // all names taken
    EXPECT_EQ(read_all(scratch_.path() / "jt1.tmp"), "taken");
}

TEST_F(TempFiles, NoReservationInAFolderThatCannotTakeIt) {
    // The parent folders do not exist, and the result must be empty.
    const std::string missing = scratch_.path().u8string() + "/no/such/";
    EXPECT_EQ(tav::os::create_temp_file(utf8_to_wide(missing), L"jt"), L"");
}

TEST_F(TempFiles, DeleteFileAndProcessId) {
    scratch_.write("a.jt", "x");
    const std::wstring path = utf8_to_wide(scratch_.utf8("a.jt"));
    EXPECT_TRUE(tav::os::delete_file(path));
    EXPECT_FALSE(fs::exists(scratch_.path() / "a.jt"));
    EXPECT_FALSE(tav::os::delete_file(path));  // nothing left to delete
    EXPECT_EQ(tav::os::current_process_id(), static_cast<uint32_t>(getpid()));
}

}  // namespace
