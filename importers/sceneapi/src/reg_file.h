// Reader of registry files in the export format of Windows' registry editor
// ("Windows Registry Editor Version 5.00"), UTF-8 or UTF-16LE with a
// byte-order mark. On POSIX such a file stands in for the Windows registry.
//
// The file is outside input: whatever cannot be read exactly (a broken line,
// a bad escape, an undecodable byte) is left out, so a lookup never answers a
// value the file does not plainly hold. Values are kept in the bytes the
// Windows registry itself would hand out (strings as UTF-16LE with their
// terminating null, DWORDs as four little-endian bytes), so that read limits
// behave the same on both systems.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tav::regfile {

enum class Root { current_user, local_machine };

// Windows value types as the registry stores them.
constexpr uint32_t type_sz = 1;
constexpr uint32_t type_binary = 3;
constexpr uint32_t type_dword = 4;

struct Value {
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

class RegistryFile {
public:
    // Reads the bytes of a whole file. Never fails: an unreadable file gives an
    // empty registry, an unreadable part of a file is missing from it.
    static RegistryFile parse(const void* bytes, std::size_t size);

    // Key paths are relative to the root, components separated by backslashes,
    // compared without regard to ASCII case, as Windows compares them. One
    // closing backslash is allowed; an empty path names the root itself.
    bool has_key(Root root, const std::u32string& path) const;
    const Value* find_value(Root root, const std::u32string& path, const std::u32string& name) const;

    // Joins a key path and a relative subkey path; false when the result is
    // not a valid key path.
    static bool join(const std::u32string& base, const std::u32string& sub, std::u32string& joined);

private:
    using Values = std::map<std::u32string, Value>;
    std::map<std::u32string, Values> keys_[2];

    void add_key(Root root, const std::u32string& canonical);
};

}  // namespace tav::regfile
