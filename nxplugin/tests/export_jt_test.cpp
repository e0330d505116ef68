// The JT export: the creator's calls, the configuration copy, the failures,
// and the tessellation option of each deliverable.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <nxsim/nxsim.hxx>

#include "QuorvexApplication.h"
#include "TestHooks.h"

namespace {

// Ends in an open bracket: the reason and a closing ")" are appended, as the expected texts below
// show.
const char* const kPvtransText =
    "Intermediary .jt export failed. Please ensure that you have the PVTRANS component of NX installed. (";

bool exists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// A missing file reads as an empty string, so a comparison with expected text fails instead of
// throwing.
std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An NX session with a displayed assembly, a temporary folder and an NX
// installation of the test's own.
class ExportJt : public ::testing::Test {
protected:
    // Both environment variables must be set before an export runs: TMPDIR decides where the
    // configuration copy goes, UGII_BASE_DIR where its source is looked for. Start-up does not run
    // here, so theSession and theUI are bound by hand.
    void SetUp() override {
        nxsim::reset();
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char name[] = "/tmp/export_jt_XXXXXX";
        root_ = mkdtemp(name);
        temp_ = root_ + "/temp/";
        base_ = root_ + "/nx";
        mkdir(temp_.c_str(), 0700);
        mkdir(base_.c_str(), 0700);
        mkdir((base_ + "/pvtrans").c_str(), 0700);
        setenv("TMPDIR", temp_.c_str(), 1);
        setenv("UGII_BASE_DIR", base_.c_str(), 1);
        NXOpen::Part* top = nxsim::createPart("gearbox");
        nxsim::addComponent(nxsim::setRootComponent(top, "GEARBOX"), "SHAFT_1", nxsim::createPart("shaft"));
        nxsim::setDisplayPart(top);
        nxsim::setWorkPart(top);
        theSession = NXOpen::Session::GetSession();
        theUI = NXOpen::UI::GetUI();
        jt_ = temp_ + "jt1A2C.jt";
    }
    // The variables belong to the whole process and would otherwise point later tests at a deleted
    // folder.
    void TearDown() override {
        unsetenv("UGII_BASE_DIR");
        unsetenv("TMPDIR");
        std::system(("rm -rf '" + root_ + "'").c_str());
        nxsim::reset();
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // export reads it. A second call replaces the first text.
    void writeSource(const std::string& text) {
        std::ofstream(base_ + "/pvtrans/tessUG.config", std::ios::binary) << text;
    }
    std::string configCopy() const { return temp_ + "tessUG.config"; }

    std::string root_, temp_, base_, jt_;
    // Constructed before SetUp runs, and kept across the resets inside the looping tests.
    QuorvexApplication app_;
};

TEST_F(ExportJt, TellsTheCreatorItsSettingsInOrderAndCleansUp) {
    writeSource("JtFileFormat \"8.1\"\n");
    // Set here so that the SetTessOption(2) line below does not depend on the value found.
    jtTessellationOption = 2;
    ASSERT_TRUE(app_.exportJt(jt_.c_str(), 1000.0f, 5.0f));

    ASSERT_EQ(nxsim::jtCreators().size(), 1u);
    const nxsim::JtCreatorRecord& record = nxsim::jtCreators()[0];
    // The whole list is compared, so an additional, missing or moved call fails the test.
    EXPECT_EQ(record.calls,
              (std::vector<std::string>{"SetIncludePmi(3)", "SetConfigFile(" + configCopy() + ")",
                                        "SetJtfileStructure(1)", "SetPreciseGeom(true)", "NewLevel()",
                                        "SetChordal(1000)", "SetAngular(5)", "SetTessOption(2)", "LodList()",
                                        "Append(0)", "SetOutputJtFile(" + jt_ + ")", "Commit()", "Destroy()"}));
    EXPECT_EQ(record.configText, "JtFileFormat \"9\"\n");
    EXPECT_TRUE(record.committed);
    // rfind with position 0 can match only at the start, so 0 means that the file begins with this
    // text.
    EXPECT_EQ(read(jt_).rfind("NXSIM JT 1\npart \"gearbox\"", 0), 0u);  // the caller reads it next
    EXPECT_FALSE(exists(configCopy()));                                 // the copy is gone after the export
    EXPECT_TRUE(nxsim::messageBoxes().empty());
}

// 0.1f widened to double is about 0.10000000149, not 0.1. The exact comparison holds only if the
// value is passed on without rounding or a detour through text.
TEST_F(ExportJt, TolerancesAreWidenedFromSinglePrecision) {
    ASSERT_TRUE(app_.exportJt(jt_.c_str(), 0.1f, 0.3f));
    const nxsim::JtLevel& level = nxsim::jtCreators()[0].levels.at(0);
    EXPECT_EQ(level.chordal, static_cast<double>(0.1f));
    EXPECT_EQ(level.angular, static_cast<double>(0.3f));
    EXPECT_TRUE(level.appended);
}

// In each line the text between the first two quotes after the first key becomes 9; quotes before
// the key do not count. So "a" "b" JtFileFormat = "10.0" # "c" changes only 10.0. With fewer than
// two quotes after the key the line stays as it is. Each line is written with a line end, so a
// last line without one gains it.
TEST_F(ExportJt, ConfigurationCopyForcesTheJtFileFormat) {
    // The key starts after 301 characters and 200 more follow the value, so reading the line in
    // short pieces would miss the key or insert line ends.
    const std::string longLine = std::string(300, 'x') + " JtFileFormat \"7.0\" " + std::string(200, 'y');
    const std::string longForced = std::string(300, 'x') + " JtFileFormat \"9\" " + std::string(200, 'y');
    struct Case {
        const char* name;
        std::string source;
        std::string copy;
    } cases[] = {
        {"quoted value", "JtFileFormat \"8.1\"\n", "JtFileFormat \"9\"\n"},
        {"quotes before the key stay", "\"a\" \"b\" JtFileFormat = \"10.0\" # \"c\"\n",
         "\"a\" \"b\" JtFileFormat = \"9\" # \"c\"\n"},
        {"empty value", "JtFileFormat \"\"\n", "JtFileFormat \"9\"\n"},
        {"no quote after the key", "\"v\" JtFileFormat 8.1\n", "\"v\" JtFileFormat 8.1\n"},
        {"one quote after the key", "JtFileFormat \"8.1\n", "JtFileFormat \"8.1\n"},
        {"only the first key of a line", "JtFileFormat \"1\" JtFileFormat \"2\"\n",
         "JtFileFormat \"9\" JtFileFormat \"2\"\n"},
        {"lines without the key, last without line end", "Tess \"1\"\n\nChordal 0.5", "Tess \"1\"\n\nChordal 0.5\n"},
        {"several lines", "A \"1\"\n  JtFileFormat  \"8\" ;\nB\n", "A \"1\"\n  JtFileFormat  \"9\" ;\nB\n"},
        {"a line longer than 99 characters is kept whole", longLine + "\nnext\n", longForced + "\nnext\n"},
        {"carriage returns stay", "JtFileFormat \"8\"\r\nX\r\n", "JtFileFormat \"9\"\r\nX\r\n"},
        {"empty source", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the creators of the previous case, so at(0) below is this case's own. The
        // displayed part goes too and has to be made again.
        nxsim::reset();
        nxsim::setDisplayPart(nxsim::createPart("p"));
        writeSource(c.source);
        ASSERT_TRUE(app_.exportJt(jt_.c_str(), 1000.0f, 5.0f));
        EXPECT_EQ(nxsim::jtCreators().at(0).configText, c.copy);
    }
}

// The configuration is optional: the creator still gets a copy, only an empty one, and commits.
TEST_F(ExportJt, WithoutNxConfigurationTheCopyIsEmptyAndTheExportGoesOn) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"installation without the file", [] {}},
        {"UGII_BASE_DIR not set", [] { unsetenv("UGII_BASE_DIR"); }},
        // A path cut to NX's 1024 bytes would name another file: it is not read at all.
        {"path longer than 1023 bytes",
         [this] {
             // The base folder has 24 characters; with the slash, the 1000 d's and the 22 of
             // /pvtrans/tessUG.config the path comes to 1047, above the limit of 1023.
             std::string deep = base_ + "/" + std::string(1000, 'd');
             setenv("UGII_BASE_DIR", deep.c_str(), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nxsim::reset();
        nxsim::setDisplayPart(nxsim::createPart("p"));
        // Undoes what the previous case did to the variable, and must come before arrange changes
        // it again.
        setenv("UGII_BASE_DIR", base_.c_str(), 1);
        c.arrange();
        ASSERT_TRUE(app_.exportJt(jt_.c_str(), 1000.0f, 5.0f));
        EXPECT_EQ(nxsim::jtCreators().at(0).configText, "");
        EXPECT_TRUE(nxsim::jtCreators().at(0).committed);
    }
}

TEST_F(ExportJt, CommitFailureShowsThePvtransMessageAndAnswersFalse) {
    writeSource("JtFileFormat \"8\"\n");
    nxsim::failJtCommit("Translator pvtrans not found");
    EXPECT_FALSE(app_.exportJt(jt_.c_str(), 1000.0f, 5.0f));

    ASSERT_EQ(nxsim::messageBoxes().size(), 1u);
    EXPECT_EQ(nxsim::messageBoxes()[0].title, "Quorvex plugin");
    EXPECT_EQ(nxsim::messageBoxes()[0].type, 0);
    // The reason inside the brackets is the message of the failed commit, unchanged.
    EXPECT_EQ(nxsim::messageBoxes()[0].text, std::string(kPvtransText) + "Translator pvtrans not found)");
    const nxsim::JtCreatorRecord& record = nxsim::jtCreators()[0];
    EXPECT_FALSE(record.committed);
    EXPECT_FALSE(record.destroyed);
    EXPECT_TRUE(exists(configCopy()));  // left behind on this path
}

TEST_F(ExportJt, UnwritableTemporaryFolderEndsInTheMessage) {
    // The folder is given without a final slash, yet the expected path has one before
    // tessUG.config: the separator is added when it is missing.
    setenv("TMPDIR", (root_ + "/no/such/folder").c_str(), 1);
    EXPECT_FALSE(app_.exportJt(jt_.c_str(), 1000.0f, 5.0f));
    ASSERT_EQ(nxsim::messageBoxes().size(), 1u);
    // Here the reason is the system's own error text, so the export stopped while making the copy,
    // before any commit.
    EXPECT_EQ(nxsim::messageBoxes()[0].text, std::string(kPvtransText) + "Could not create the file " + root_ +
                                                 "/no/such/folder/tessUG.config: No such file or directory)");
}

// The copy is made new for the user only: a leftover of the user's own is
// replaced; a link planted under its name is neither written through nor
// handed to NX, and the export fails.
TEST_F(ExportJt, TheConfigurationCopyIsMadeNewForTheUserOnly) {
    writeSource("JtFileFormat \"8.1\"\n");
    // Lies outside the temporary folder and is reachable from there only through the link.
    const std::string victim = root_ + "/victim";
    // The leftover comes first: its successful export removes the copy, which leaves the name free
    // for the link of the second case.
    const struct {
        const char* name;
        bool link;
    } cases[] = {{"a leftover of the user's", false}, {"a link to another file", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the boxes are cleared, so the displayed part from SetUp remains. The creators add
        // up as well, which is why back() is used below.
        nxsim::clearMessageBoxes();
        std::ofstream(victim) << "the user's file";
        if (c.link)
            ASSERT_EQ(symlink(victim.c_str(), configCopy().c_str()), 0);
        else
            std::ofstream(configCopy()) << "a copy left by an export that failed, longer than the new one\n";
        unsigned mode = 0;
        // The copy is deleted after a successful export, so its permissions can only be read while
        // the JT file is being written. lstat looks at the name itself and does not follow a link.
        nxsim::setJtWriter([&](const nxsim::JtExport&) {
            struct stat status;
            if (lstat(configCopy().c_str(), &status) == 0) mode = status.st_mode & 0777;
        });
        // The leftover case must succeed and the link case must fail.
        EXPECT_EQ(app_.exportJt(jt_.c_str(), 1000.0f, 5.0f), !c.link);
        EXPECT_EQ(read(victim), "the user's file");
        if (c.link) {
            ASSERT_EQ(nxsim::messageBoxes().size(), 1u);
            // "File exists" shows that the copy is created exclusively: a name still taken is
            // refused instead of opened.
            EXPECT_EQ(nxsim::messageBoxes()[0].text,
                      std::string(kPvtransText) + "Could not create the file " + configCopy() + ": File exists)");
            // Removes the link itself, not the file it points to.
            unlink(configCopy().c_str());
        } else {
            EXPECT_TRUE(nxsim::messageBoxes().empty());
            // The leftover was longer than the new text, so writing over it without replacing it
            // would leave a tail here.
            EXPECT_EQ(nxsim::jtCreators().back().configText, "JtFileFormat \"9\"\n");
            EXPECT_EQ(mode, 0600u);
        }
    }
}

#ifdef QUORVEX_DELIVERABLE_DIR
// Each deliverable, loaded as NX loads it, runs its own JT export against
// the same NX session.
TEST_F(ExportJt, EachDeliverablePassesItsReleasesTessellationOption) {
    struct Case {
        const char* deliverable;
        int tessOption;
    } cases[] = {
        {"quorvex8_nx8.5_plugin", 1}, {"quorvex8_nx9_plugin", 1},  {"quorvex8_nx10_plugin", 2},
        {"quorvex8_nx11_plugin", 2},  {"quorvex8_nx12_plugin", 2}, {"quorvex8_nx_plugin", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deliverable);
        nxsim::reset();
        nxsim::setDisplayPart(nxsim::createPart("p"));
        const std::string path =
            std::string(QUORVEX_DELIVERABLE_DIR) + "/" + c.deliverable + "_testhooks" + QUORVEX_DELIVERABLE_SUFFIX;
        // RTLD_LOCAL keeps one library's symbols from serving the next, as they define the same
        // globals. RTLD_NOW makes an unresolved symbol fail here, where dlerror can explain it.
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto hooksOf = reinterpret_cast<QuorvexTestHooksFunction>(dlsym(library, "quorvex_test_hooks"));
        ASSERT_NE(hooksOf, nullptr);
        const QuorvexTestHooks& hooks = *hooksOf();
        // SetUp has already bound this program's theSession, so a null here proves that the
        // library holds a separate one. Its session and UI are therefore set through the hooks.
        EXPECT_EQ(*hooks.session, nullptr);  // the deliverable's own state, not this program's
        *hooks.session = NXOpen::Session::GetSession();
        *hooks.ui = NXOpen::UI::GetUI();
        // The object was built by this program but is used by the library's code, so both must be
        // compiled with the same class layout.
        EXPECT_TRUE(hooks.exportJt(&app_, jt_.c_str(), 1000.0f, 5.0f));
        ASSERT_EQ(nxsim::jtCreators().size(), 1u);
        // The option comes from the library's own build, not from the jtTessellationOption of this
        // program.
        EXPECT_EQ(nxsim::jtCreators()[0].levels.at(0).tessOption, c.tessOption);
        // hooks refers into the library and must not be used after this.
        dlclose(library);
    }
}
#endif

}  // namespace
