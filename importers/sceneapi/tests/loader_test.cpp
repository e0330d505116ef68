#include <sceneapi/quorvexlive_loader.h>

#include "scratch_dir.h"
#include "test_registry.h"

#include "os/os.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testreg::Root;
using testreg::set_env;

namespace {

std::map<std::string, fs::path> test_libraries() {
    std::map<std::string, fs::path> out;
    std::stringstream list(LIVE_TEST_LIBRARIES);
    std::string entry;
    while (std::getline(list, entry, ',')) {
        const auto eq = entry.find('=');
        out[entry.substr(0, eq)] = fs::u8path(entry.substr(eq + 1));
    }
    return out;
}

// The log is a text file: CR LF on Windows.
#ifdef _WIN32
const char* const log_line_end = "\r\n";
#else
const char* const log_line_end = "\n";
#endif

std::string pointer_text(const void* p) {
    std::ostringstream out;
    out << p;
    return out.str();
}

struct LogLine {
    std::string unit, level, message;
};

// The log file stays open for the whole process, so every test of this
// program logs into one resource folder, and reads only what it added.
const fs::path& shared_resource_folder() {
    static const fs::path folder = [] {
        fs::path p = fs::temp_directory_path() / ("sceneapi-loader-log-" + std::to_string(std::rand()));
        fs::create_directories(p);
        return p;
    }();
    return folder;
}

class Loader : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = fs::current_path();
        registry_.add_installation(Root::current_user, 8);
        use_resources(8);
        bin_ = registry_.dir() / fs::u8path("bin-\xc3\xa9");
        fs::create_directories(bin_);
        set_bin_folder(8, bin_);
        cwd_ = registry_.dir() / "cwd";
        fs::create_directories(cwd_);
        fs::current_path(cwd_);
        trace_ = registry_.dir() / "trace.txt";
        set_env("LIVE_TEST_TRACE", trace_.u8string());
        log_start_ = log_text().size();
    }

    void TearDown() override {
        release_live_loader();
        fs::current_path(old_cwd_);
        set_env("LIVE_TEST_TRACE", "");
    }

    void use_resources(int version) {
        registry_.set_string(Root::current_user, L"Quorvex " + std::to_wstring(version), L"ResourceFolder",
                             tav::os::utf8_to_wide(shared_resource_folder().u8string()));
    }
    void set_bin_folder(int version, const fs::path& folder) {
        registry_.set_string(Root::current_user, L"Quorvex " + std::to_wstring(version), L"BinFolder",
                             tav::os::utf8_to_wide(folder.u8string()));
    }
    void place(const fs::path& folder, const std::string& name, const std::string& tag) {
        // Removed first: mingw's copy_file does not overwrite on Windows.
        fs::remove(folder / name);
        fs::copy_file(libraries_.at(tag), folder / name);
    }

    static std::string log_text() { return read_all(shared_resource_folder() / "sceneapi.log"); }
    // Lines written since the test began: unit, level and message of each.
    std::vector<LogLine> new_log_lines() const {
        std::vector<LogLine> lines;
        std::istringstream in(log_text().substr(log_start_));
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            LogLine l;
            l.unit = line.substr(0, line.find(':'));
            const auto time_at = line.find(" - ") + 3;
            const auto level_at = line.find(' ', time_at) + 1;
            const auto colon = line.find(':', level_at);
            l.level = line.substr(level_at, colon - level_at);
            l.message = line.substr(colon + 3);
            lines.push_back(l);
        }
        return lines;
    }
    std::string trace() const { return read_all(trace_); }
    // The tag of the library whose live object the loader holds, or "".
    static std::string loaded_tag(int min_version, int max_version) {
        tavQuery_api* query = tav_get_query_api(min_version, max_version);
        return query ? query->list() : "";
    }

    testreg::TestRegistry registry_;
    std::map<std::string, fs::path> libraries_ = test_libraries();
    fs::path bin_, cwd_, old_cwd_, trace_;
    std::size_t log_start_ = 0;
};

TEST_F(Loader, TriesTheFourNamesInOrder) {
    // One case a row.
    // clang-format off
    const struct {
        const char* what;
        int version, min_version, max_version;
        std::vector<std::tuple<bool, std::string, std::string>> files;  // in bin folder?, name, tag
        std::string loaded;
    } cases[] = {
        {"32 before 64", 8, 8, 8,
         {{true, "tavquorvexlive6_32.so", "good_a"}, {true, "tavquorvexlive6_64.so", "good_b"}}, "good_a"},
        {"64 in the bin folder", 8, 8, 8, {{true, "tavquorvexlive6_64.so", "good_b"}}, "good_b"},
        {"bin folder before current folder", 8, 8, 8,
         {{true, "tavquorvexlive6_64.so", "good_b"}, {false, "tavquorvexlive6_32.so", "good_a"}}, "good_b"},
        {"current folder, 32", 8, 8, 8,
         {{false, "tavquorvexlive6_32.so", "good_a"}, {false, "tavquorvexlive6_64.so", "good_b"}}, "good_a"},
        {"current folder, 64", 8, 8, 8, {{false, "tavquorvexlive6_64.so", "good_b"}}, "good_b"},
        {"old name below version 6", 5, 5, 7,
         {{true, "tavquorvexlive6_32.so", "good_a"}, {true, "tavquorvexlive64.so", "good_b"}}, "good_b"},
        {"new name from version 6", 6, 5, 7,
         {{true, "tavquorvexlive32.so", "good_b"}, {true, "tavquorvexlive6_64.so", "good_a"}}, "good_a"},
        {"old name at version 8", 8, 8, 8, {{true, "tavquorvexlive32.so", "good_a"}}, ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const fs::path& folder : {bin_, cwd_}) {
            for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
        }
        if (c.version != 8) {
            registry_.add_installation(Root::current_user, c.version);
            use_resources(c.version);
            set_bin_folder(c.version, bin_);
        }
        for (const auto& [in_bin, name, tag] : c.files) place(in_bin ? bin_ : cwd_, name, tag);
        EXPECT_EQ(loaded_tag(c.min_version, c.max_version), c.loaded);
        EXPECT_EQ(live_loader != nullptr, !c.loaded.empty());
        release_live_loader();
    }
}

TEST_F(Loader, LogsTheLoadAtDebug4) {
    place(bin_, "tavquorvexlive6_64.so", "good_a");
    tavQuery_api* query = tav_get_query_api(8, 8);
    ASSERT_NE(query, nullptr);
    tavQuery_api* again = tav_get_query_api(8, 8);
    EXPECT_EQ(again, query);

    // The bin folder's wide characters narrowed to their low bytes: é is 0xE9.
    const std::string bin_narrowed =
        registry_.dir().u8string() + static_cast<char>(fs::path::preferred_separator) + "bin-\xe9";
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"DEBUG4", "tav_get_query_api -> quorvex_live_loader: " + pointer_text(nullptr)},
        {"DEBUG4", bin_narrowed},
        {"DEBUG4", "initialize shared handle: " + pointer_text(live_loader->module)},
        {"DEBUG4", "Quorvex live: " + pointer_text(live_loader->live)},
        {"DEBUG4", "tav_get_query_api -> quorvex_live_loader: " + pointer_text(live_loader)},
    };
    const std::vector<LogLine> lines = new_log_lines();
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        EXPECT_EQ(lines[k].unit, "quorvexlive_loader.cpp");
        EXPECT_EQ(lines[k].level, expected[k].first);
        EXPECT_EQ(lines[k].message, expected[k].second);
    }
}

TEST_F(Loader, NothingLoadsWarnsAndLeavesNoLoader) {
    EXPECT_EQ(tav_get_scene_api(8, 8), nullptr);
    EXPECT_EQ(live_loader, nullptr);
    const std::vector<LogLine> lines = new_log_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().level, "WARNING");
    EXPECT_EQ(lines.back().message, "NO shared handle");
}

TEST_F(Loader, NoBinFolderTriesNoFile) {
    place(cwd_, "tavquorvexlive6_32.so", "good_a");
    registry_.remove_value(Root::current_user, L"Quorvex 8", L"BinFolder");
    EXPECT_EQ(tav_get_scene_api(8, 8), nullptr);
    EXPECT_EQ(live_loader, nullptr);
    EXPECT_TRUE(new_log_lines().empty());
    EXPECT_EQ(trace(), "");
}

TEST_F(Loader, BrokenLibrariesAreUnloadedOrKept) {
    const struct {
        const char* tag;
        bool loader_stays;
        std::string trace_after_get;
    } cases[] = {
        {"no_entry", false, "unload no_entry\n"},
        {"null_object", false, "unload null_object\n"},
        {"null_interfaces", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        fs::remove(trace_);
        place(bin_, "tavquorvexlive6_32.so", c.tag);
        const std::size_t log_before = log_text().size();
        EXPECT_EQ(tav_get_scene_api(8, 8), nullptr);
        EXPECT_EQ(live_loader != nullptr, c.loader_stays);
        EXPECT_EQ(trace(), c.trace_after_get);
        if (!c.loader_stays) {
            const std::string added = log_text().substr(log_before);
            EXPECT_NE(added.find("DEBUG4:  Quorvex live: " + pointer_text(nullptr) + log_line_end), std::string::npos)
                << added;
        }
        EXPECT_EQ(tav_get_query_api(8, 8), nullptr);
        fs::remove(trace_);
        release_live_loader();
        EXPECT_EQ(trace(), c.loader_stays ? "destroy null_interfaces\nunload null_interfaces\n" : "");
    }
}

TEST_F(Loader, ReleaseDestroysTheLiveObjectBeforeUnloading) {
    place(bin_, "tavquorvexlive6_64.so", "good_a");
    ASSERT_NE(tav_get_scene_api(8, 8), nullptr);
    EXPECT_EQ(trace(), "");
    release_live_loader();
    EXPECT_EQ(live_loader, nullptr);
    EXPECT_EQ(trace(), "destroy good_a\nunload good_a\n");
    release_live_loader();  // no loader: nothing happens
    EXPECT_EQ(trace(), "destroy good_a\nunload good_a\n");
}

TEST_F(Loader, ALoadedLibraryIsReusedWhateverTheRange) {
    place(bin_, "tavquorvexlive6_64.so", "good_a");
    tavScene_api* scene = tav_get_scene_api(8, 8);
    ASSERT_NE(scene, nullptr);
    registry_.remove_value(Root::current_user, L"Quorvex 8", L"BinFolder");
    const std::size_t log_before = log_text().size();
    EXPECT_EQ(tav_get_scene_api(1, 2), scene);
    EXPECT_EQ(loaded_tag(30, 40), "good_a");
    // Only the query getter's own line: no registry read, no bin folder, no load.
    const std::string added = log_text().substr(log_before);
    EXPECT_EQ(added.find("initialize shared handle"), std::string::npos);
    EXPECT_EQ(added.find("bin-"), std::string::npos);
}

TEST_F(Loader, AFailedLoadIsTriedAgainByTheNextGetter) {
    EXPECT_EQ(tav_get_scene_api(8, 8), nullptr);
    EXPECT_EQ(live_loader, nullptr);
    place(bin_, "tavquorvexlive6_32.so", "good_b");
    EXPECT_NE(tav_get_scene_api(8, 8), nullptr);
    EXPECT_EQ(loaded_tag(8, 8), "good_b");
}

}  // namespace
