// A registry made by a test: on Windows real keys under SOFTWARE\Tavrin\ of
// both roots, written with the Win32 calls; elsewhere a registry export file
// named by SCENEAPI_REGISTRY. Both start empty and are removed at the end,
// together with a temporary folder for the files the installations name.
#pragma once

#include "scratch_dir.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace testreg {

enum class Root { current_user, local_machine };

class TestRegistry {
public:
    TestRegistry();
    ~TestRegistry();
    TestRegistry(const TestRegistry&) = delete;
    TestRegistry& operator=(const TestRegistry&) = delete;

    // subkey is relative to SOFTWARE\Tavrin\ ("" for the base key itself).
    void set_string(Root root, const std::wstring& subkey, const std::wstring& name, const std::wstring& value);
    void set_dword(Root root, const std::wstring& subkey, const std::wstring& name, uint32_t value);
    void remove_value(Root root, const std::wstring& subkey, const std::wstring& name);

    // A valid installation "Quorvex <version>": a BinName file and a
    // ResourceFolder folder of its own in the temporary folder, and a BinFolder
    // text that tells the installations apart ("<root>-bin-<version>").
    void add_installation(Root root, int version);
    std::wstring bin_name(Root root, int version) const;
    std::wstring resource_folder(Root root, int version) const;

    const std::filesystem::path& dir() const { return scratch_.path(); }

private:
    ScratchDir scratch_;
#ifndef _WIN32
    // root, subkey -> name -> the value's line in the file.
    std::map<std::pair<Root, std::wstring>, std::map<std::wstring, std::string>> keys_;
    std::string old_env_;
    bool had_env_ = false;
    void save() const;
#endif
};

std::wstring bin_folder_text(Root root, int version);
void write_file(const std::filesystem::path& p, const std::string& bytes);
// Sets an environment variable of this process, on either system.
void set_env(const char* name, const std::string& value);

// A test name made of a case's description.
template <typename Info>
std::string case_name(const Info& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p) {
        name += (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ? *p : '_';
    }
    return name;
}

}  // namespace testreg
