// The scene-file factory: files written end to end through the wrapper and
// the default module, the standard-output case, and every way opening and
// closing can fail.
#include <sceneapi/LightFileFactory.h>
#include <sceneapi/LightModule.h>
#include <sceneapi/tavScene_api.h>
#include <sceneapi/tavSceneapi_oo.h>

#include "scratch_dir.h"
#include "vtable_slot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using tav::LightFileFactory;
using tav::tavSceneapi_oo;

const std::string header =
    "//---tavrin:dal:7---\n"
    "//---import:dal:1---\n"
    "//---id:1---\n"
    "// This is a Quorvex scene file\n"
    "\n";

const std::string banner_and_version =
    "#print \"Quorvex SceneApi oo 9.1.0  (built Tue Apr 30 15:11:26 2019)\"\n"
    "version 9\n"
    "\n";

const std::string default_load_block =
    "load \"tavrtopt.so\" {\n"
    "\"import_mode\" on,\n"
    "\"import_merge_groups\" on,\n"
    "\"import_merge_objects\" on,\n"
    "\"import_up_vector\" 0,\n"
    "\"meter_scale\" 1,\n"
    "\"import_keep_original\" off,\n"
    "\"import_center_geometry\" on,\n"
    "\"import_snap_to_ground\" off,\n"
    "\"import_adjust_camera\" on,\n"
    "\"import_adjust_environment\" on,\n"
    "\"ext\" on,\n"
    "}\n";

const std::string default_scene = header + banner_and_version + default_load_block;

// What the export to a scene file does: factory, wrapper, module; then the
// wrapper goes, and the factory's end closes the file.
void write_default_scene(const std::string& path) {
    LightFileFactory factory(path);
    tavSceneapi_oo wrapper(&factory);
    ASSERT_NE(wrapper.api(), nullptr);
    tav::DefaultRTModule module;
    wrapper.apply_module(&module);
    module.set_meter_scale(1000.0f);  // too late: the block is written
}

TEST(FileFactory, WritesTheWholeSceneByteForByte) {
    ScratchDir dir;
    write_default_scene(dir.utf8("scene.qsc"));
    EXPECT_EQ(read_all(dir.path() / "scene.qsc"), default_scene);
}

TEST(FileFactory, HeaderComesAtAttachOnly) {
    ScratchDir dir;
    const std::string path = dir.utf8("scene.qsc");
    LightFileFactory factory(path);
    EXPECT_NE(factory.get_api(), nullptr);
    factory.get_api()->id(4);  // before the header: the header does not jump ahead
    factory.attach(nullptr);
    factory.detach();
    EXPECT_EQ(factory.get_api(), nullptr);
    EXPECT_EQ(read_all(dir.path() / "scene.qsc"), "id 4\n" + header);
    factory.detach();  // nothing left to close
}

TEST(FileFactory, DestroyingTheWrapperLeavesTheFileOpen) {
    ScratchDir dir;
    LightFileFactory factory(dir.utf8("scene.qsc"));
    { tavSceneapi_oo wrapper(&factory); }
    factory.get_api()->flags(7);
    factory.detach();
    EXPECT_EQ(read_all(dir.path() / "scene.qsc"), header + banner_and_version + "flags 7\n");
}

TEST(FileFactory, AnExistingFileIsEmptiedFirst) {
    ScratchDir dir;
    dir.write("scene.qsc", std::string(10000, 'o') + "old scene");
    write_default_scene(dir.utf8("scene.qsc"));
    EXPECT_EQ(read_all(dir.path() / "scene.qsc"), default_scene);
}

// Names that only look special, and names outside ASCII, are ordinary files.
TEST(FileFactory, OrdinaryNames) {
    ScratchDir dir;
    const auto old_dir = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    for (const std::string name : {"--", "-x", "- ", "sc\xC3\xA8ne \xE2\x82\xAC.qsc"}) {
        write_default_scene(name);
        EXPECT_EQ(read_all(dir.path() / std::filesystem::u8path(name)), default_scene) << name;
    }
    std::filesystem::current_path(old_dir);
}

TEST(FileFactory, OpenFailuresSayWhichPathAndWhy) {
    ScratchDir dir;
    struct Case {
        std::string path;
        int error;
    };
    const std::vector<Case> cases = {
        {"", ENOENT},
        {dir.utf8("no-folder/scene.qsc"), ENOENT},
#ifndef _WIN32
        {dir.utf8(""), EISDIR},
#endif
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        try {
            LightFileFactory factory(c.path);
            FAIL() << "opened " << c.path;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "could not open file: \"" + c.path + "\"");
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("opening file: ") + std::strerror(c.error) + "\n")
            << c.path;
    }
}

// Wrappers built elsewhere reach a factory through its table: the
// destructor (two entries), then get_api, attach and detach.
TEST(FileFactory, OperationsKeepTheirTablePositions) {
    EXPECT_EQ(vtable_entry(&tav::LightFactory::get_api), 2);
    EXPECT_EQ(vtable_entry(&tav::LightFactory::attach), 3);
    EXPECT_EQ(vtable_entry(&tav::LightFactory::detach), 4);
    EXPECT_EQ(vtable_entry(&LightFileFactory::get_api), 2);
    EXPECT_EQ(vtable_entry(&LightFileFactory::detach), 4);
}

#ifndef _WIN32
// /dev/full takes the open and the buffered writes, then fails the close;
// or an earlier flush fails and only the stream's error flag remembers it.
TEST(FileFactory, FailingCloseIsThrownByDetachOnly) {
    struct Case {
        bool detach;
        bool flushed_early;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {true, false, std::strerror(ENOSPC)},
        {false, false, std::strerror(ENOSPC)},
        // The cause of the write that failed, not a made-up one.
        {true, true, std::strerror(ENOSPC)},
        {false, true, std::strerror(ENOSPC)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.detach ? "detach" : "destructor") + (c.flushed_early ? ", flushed early" : ""));
        std::string thrown = "(nothing)";
        testing::internal::CaptureStderr();  // flushes every stream: do it before the scene
        try {
            LightFileFactory factory("/dev/full");
            { tavSceneapi_oo wrapper(&factory); }
            if (c.flushed_early) std::fflush(nullptr);
            if (c.detach) factory.detach();
        } catch (const std::runtime_error& e) {
            thrown = e.what();
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "closing file: " + c.reason + "\n");
        EXPECT_EQ(thrown, c.detach ? "could not close file: " + c.reason : "(nothing)");
    }
}

// Runs body in a child whose standard output and error are the files out and
// err; answers the child's exit status.
template <typename Body>
int in_child(const std::string& out, const std::string& err, Body body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(90);
        ::close(o);
        ::close(e);
        int status = 0;
        try {
            status = body();
        } catch (...) {
            status = 91;
        }
        std::fflush(nullptr);
        ::_exit(status);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FileFactory, MinusIsTheStandardOutputAndMovesTheProcessToStderr) {
    ScratchDir dir;
    const std::string out = dir.utf8("out"), err = dir.utf8("err");
    const int status = in_child(out, err, [] {
        std::printf("before\n");  // still buffered when the scene takes the output
        {
            LightFileFactory factory("-");
            tavSceneapi_oo wrapper(&factory);
            tav::DefaultRTModule module;
            wrapper.apply_module(&module);
            std::printf("during\n");
            std::fflush(stdout);
        }
        std::printf("after\n");
        return 0;
    });
    EXPECT_EQ(status, 0);
    // What the process printed before and had not written yet is no part of the scene.
    EXPECT_EQ(read_all(out), default_scene);
    EXPECT_EQ(read_all(err), "before\nduring\nafter\n");
}

TEST(FileFactory, MinusWithoutStandardOutputIsAnOpenFailure) {
    ScratchDir dir;
    const std::string out = dir.utf8("out"), err = dir.utf8("err");
    const int status = in_child(out, err, [] {
        ::close(1);
        try {
            LightFileFactory factory("-");
        } catch (const std::runtime_error& e) {
            std::fprintf(stderr, "[%s]\n", e.what());
            return 0;
        }
        return 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_all(err), std::string("opening file: ") + std::strerror(EBADF) + "\n[could not open file: \"-\"]\n");
}
#endif

}  // namespace
