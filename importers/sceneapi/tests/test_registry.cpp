/*
 * Gives tests a registry they can fill, backed by real keys on Windows and by an export file
 * elsewhere. Construction starts it empty and, off Windows, points SCENEAPI_REGISTRY at the file;
 * destruction deletes the keys or puts the variable back. The setters write straight to a key on
 * Windows, while elsewhere they store a finished line in keys_ and rewrite the whole file, so file
 * and map agree after each call. add_installation builds on these setters and also creates the
 * file and folder that its values name.
 */
#include "test_registry.h"

#include "os/os.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace testreg {

namespace {

std::wstring root_word(Root root) { return root == Root::current_user ? L"hkcu" : L"hklm"; }

std::wstring installation_key(int version) { return L"Quorvex " + std::to_wstring(version); }

#ifdef _WIN32
HKEY hkey(Root root) { return root == Root::current_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

std::wstring full_key(const std::wstring& subkey) {
    return subkey.empty() ? L"SOFTWARE\\Tavrin" : L"SOFTWARE\\Tavrin\\" + subkey;
}

void set_value(Root root, const std::wstring& subkey, const std::wstring& name, DWORD type, const void* data,
               DWORD size) {
    HKEY key = nullptr;
    // Opens the key or creates it with its missing parents. ASSERT_EQ returns from the function on
    // failure, so the lines below never use a null key.
    ASSERT_EQ(RegCreateKeyExW(hkey(root), full_key(subkey).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

void remove_tree() {
    for (Root root : {Root::current_user, Root::local_machine}) {
        // The result is ignored because the tree is normally absent when the constructor calls
        // this.
        RegDeleteTreeW(hkey(root), L"SOFTWARE\\Tavrin");
    }
}
#else
std::string utf8(const std::wstring& text) { return tav::os::wide_to_utf8(text); }

// A quoted text of the export format: backslash and double quote escaped.
std::string reg_text(const std::wstring& text) {
    std::string out;
    for (char c : utf8(text)) {
        // Working on bytes is enough: in UTF-8 neither character occurs inside a multi-byte
        // sequence. C:\a becomes C:\\a.
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

// The library keeps a parsed registry file until its size or modification
// time changes; a rewrite within the file system's clock tick must show too.
void mark_rewritten(const fs::path& p) {
    // Shared by all calls in the process, so the times keep rising from one TestRegistry to the
    // next as well.
    static timespec last{};
    struct stat status;
    if (stat(p.c_str(), &status) != 0) return;
    timespec t = status.st_mtim;
    if (t.tv_sec < last.tv_sec || (t.tv_sec == last.tv_sec && t.tv_nsec <= last.tv_nsec)) {
        t = last;
        // One nanosecond past the last stamp, with carry: 5 s 999999999 ns becomes 6 s 0 ns.
        if (++t.tv_nsec == 1000000000) {
            t.tv_nsec = 0;
            ++t.tv_sec;
        }
    }
    last = t;
    const timespec times[2] = {t, t};
    utimensat(AT_FDCWD, p.c_str(), times, 0);
}
#endif

}  // namespace

void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

std::wstring bin_folder_text(Root root, int version) { return root_word(root) + L"-bin-" + std::to_wstring(version); }

TestRegistry::TestRegistry() {
#ifdef _WIN32
    remove_tree();
#else
    if (const char* old = std::getenv("SCENEAPI_REGISTRY")) {
        had_env_ = true;
        // Copied, since the setenv below may invalidate the pointer from getenv.
        old_env_ = old;
    }
    setenv("SCENEAPI_REGISTRY", (dir() / "registry.reg").c_str(), 1);
    // Writes the header alone, so the file exists before a value is set.
    save();
#endif
}

TestRegistry::~TestRegistry() {
#ifdef _WIN32
    remove_tree();
#else
    // The flag tells a variable that was unset from one that was set but empty.
    if (had_env_)
        setenv("SCENEAPI_REGISTRY", old_env_.c_str(), 1);
    else
        unsetenv("SCENEAPI_REGISTRY");
#endif
}

std::wstring TestRegistry::bin_name(Root root, int version) const {
    return (dir() / (root_word(root) + L"-" + std::to_wstring(version) + L"-renderer.exe")).wstring();
}

std::wstring TestRegistry::resource_folder(Root root, int version) const {
    return (dir() / (root_word(root) + L"-" + std::to_wstring(version) + L"-resources")).wstring();
}

void TestRegistry::add_installation(Root root, int version) {
    write_file(fs::path(bin_name(root, version)), "renderer");
    fs::create_directories(fs::path(resource_folder(root, version)));
    std::wstring key = installation_key(version);
    set_string(root, key, L"BinName", bin_name(root, version));
    set_string(root, key, L"ResourceFolder", resource_folder(root, version));
    // Only a text: unlike the other two values, no file or folder is made for it.
    set_string(root, key, L"BinFolder", bin_folder_text(root, version));
}

#ifdef _WIN32
void TestRegistry::set_string(Root root, const std::wstring& subkey, const std::wstring& name,
                              const std::wstring& value) {
    // The size is in bytes and includes the closing zero: "ab" gives (2 + 1) * 2 = 6.
    set_value(root, subkey, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void TestRegistry::set_dword(Root root, const std::wstring& subkey, const std::wstring& name, uint32_t value) {
    DWORD v = value;
    set_value(root, subkey, name, REG_DWORD, &v, sizeof v);
}

void TestRegistry::remove_value(Root root, const std::wstring& subkey, const std::wstring& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(hkey(root), full_key(subkey).c_str(), 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, name.c_str());
        RegCloseKey(key);
    }
}
#else
void TestRegistry::set_string(Root root, const std::wstring& subkey, const std::wstring& name,
                              const std::wstring& value) {
    // Keyed by name, so setting a value again replaces its line instead of adding a second one.
    keys_[{root, subkey}][name] = "\"" + reg_text(name) + "\"=\"" + reg_text(value) + "\"";
    save();
}

void TestRegistry::set_dword(Root root, const std::wstring& subkey, const std::wstring& name, uint32_t value) {
    char hex[16];
    // Eight digits with leading zeros: 10 is written as dword:0000000a.
    std::snprintf(hex, sizeof hex, "%08x", value);
    keys_[{root, subkey}][name] = "\"" + reg_text(name) + "\"=dword:" + hex;
    save();
}

void TestRegistry::remove_value(Root root, const std::wstring& subkey, const std::wstring& name) {
    // The key itself stays in the map, so its section header is still written when no value is
    // left.
    keys_[{root, subkey}].erase(name);
    save();
}

void TestRegistry::save() const {
    std::ostringstream out;
    out << "Windows Registry Editor Version 5.00\r\n\r\n";
    for (const auto& [where, values] : keys_) {
        out << "[" << (where.first == Root::current_user ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE")
            << "\\SOFTWARE\\Tavrin" << (where.second.empty() ? "" : "\\" + utf8(where.second)) << "]\r\n";
        for (const auto& entry : values) out << entry.second << "\r\n";
        out << "\r\n";
    }
    testreg::write_file(dir() / "registry.reg", out.str());
    // Must follow write_file, which has closed the stream by then; a later flush would change the
    // time again.
    mark_rewritten(dir() / "registry.reg");
}
#endif

void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

}  // namespace testreg
