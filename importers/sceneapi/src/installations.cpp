/*
 * Finds an installed renderer through the registry and reads its paths and ports. Each of the two
 * roots is asked in turn for its active path, its version value and then a scan by number; a
 * candidate counts only if its program file and resource folder exist. The higher version of the
 * two roots wins, and the public readers take their values from that key. An open key has one
 * owner at a time: a lookup either closes it or hands it to its caller, who must close it.
 */
#include "sceneapi/installations.h"

#include "sceneapi/helpers.h"

#include <vector>

using tav::os::RegKey;

const std::wstring registry_base_key = L"SOFTWARE\\Tavrin\\";

namespace {

// Rooms, in bytes, of the registry reads.
constexpr uint32_t lookup_room = 2048;
// 520 bytes hold 260 UTF-16 units, a terminating null included if one is stored.
constexpr uint32_t caller_room = 520;
constexpr uint32_t port_text_room = 512;

const wchar_t* const product_word = L"Quorvex";

// Accepts a null key and leaves the variable null, so closing twice does nothing the second time.
void close_key(RegKey& key) {
    if (key) tav::os::reg_close_key(key);
    key = nullptr;
}

// Hands an opened key to the receiver, closing what it held before.
void hand_out(RegKey opened, RegKey& receiver) {
    // The receiver must be null or an open key, which is why the key variables here start as
    // nullptr.
    if (receiver) tav::os::reg_close_key(receiver);
    receiver = opened;
}

// A string value as UTF-16 text whatever its registry type, up to its first
// null; false when it is missing or does not fit in room bytes.
bool read_string(RegKey key, const wchar_t* name, uint32_t room, std::wstring& text) {
    std::vector<unsigned char> data(room);
    uint32_t type = 0;
    uint32_t size = room;
    if (tav::os::reg_query_value(key, name, type, data.data(), size) != tav::os::reg_success) {
        return false;
    }
    text.clear();
    // Steps by two bytes, low byte first; an odd last byte is ignored.
    for (uint32_t i = 0; i + 1 < size; i += 2) {
        char32_t unit = static_cast<char32_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0) break;
        // Where wchar_t has 32 bits a surrogate pair becomes one character: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. With 16 bits both units are kept as they are,
        // and so is an unpaired one.
        if (sizeof(wchar_t) == 4 && unit >= 0xD800 && unit <= 0xDBFF && i + 3 < size) {
            char32_t low = static_cast<char32_t>(data[i + 2] | (data[i + 3] << 8));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        text.push_back(static_cast<wchar_t>(unit));
    }
    return true;
}

// The four-byte read of a port. Only a real DWORD counts: a short string
// value also fits in four bytes and would otherwise pass for a port.
bool read_dword(RegKey key, const wchar_t* name, int32_t& value) {
    unsigned char data[4];
    uint32_t type = 0;
    uint32_t size = sizeof data;
    if (tav::os::reg_query_value(key, name, type, data, size) != tav::os::reg_success ||
        type != tav::os::reg_type_dword || size != sizeof data) {
        return false;
    }
    // Low byte first: 39 30 00 00 in hex gives 0x3039, which is 12345. On failure value keeps what
    // the caller put there.
    value = static_cast<int32_t>(static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                                 (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24));
    return true;
}

bool read_port_text(RegKey key, const wchar_t* name, int32_t& value) {
    std::wstring text;
    if (!read_string(key, name, port_text_room, text)) return false;
    // Text that does not start with a number gives 0 and still counts as read.
    value = wstring_to_int(text);
    return true;
}

std::wstring installation_subkey(int32_t version) { return registry_base_key + L"Quorvex " + int_to_wstring(version); }

// One value of the best installation, read with the caller's room.
std::wstring read_installation_value(int32_t min_version, int32_t max_version, const wchar_t* name,
                                     int32_t* version_out) {
    RegKey key = nullptr;
    int32_t version = 0;
    std::wstring text;
    if (find_installation(min_version, max_version, key, version) != installation_found) {
        return text;
    }
    // The validation read with 2048 bytes of room, this read has 520: a longer path passes there
    // and comes back empty here.
    if (!read_string(key, name, caller_room, text)) text.clear();
    close_key(key);
    // Set once an installation is found, even if the named value could not be read; otherwise the
    // caller's variable is untouched.
    if (version_out) *version_out = version;
    return text;
}

// A value of the root's base key, read with the lookup's room.
bool read_base_value(RegKey root, const wchar_t* name, std::wstring& text) {
    RegKey base = nullptr;
    if (tav::os::reg_open_key(root, registry_base_key, base) != tav::os::reg_success) return false;
    bool found = read_string(base, name, lookup_room, text);
    close_key(base);
    return found;
}

bool in_range(int32_t version, int32_t min_version, int32_t max_version) {
    return version >= min_version && version <= max_version;
}

}  // namespace

// Reads the number between the last letter that also occurs in the product word and the last
// separator. In "/opt/Quorvex 9/" these are the x and the final slash, the text between is " 9",
// and the result is 9. With nothing between them, as in "/opt/Quorvex/", or with no separator, the
// result is -1.
int32_t version_from_active_path(const std::wstring& path) {
    std::size_t i = path.find_last_of(product_word);
    if (i == std::wstring::npos) return -1;
    std::size_t j = path.rfind(L'/');
    if (j == std::wstring::npos) j = path.rfind(L'\\');
    if (j == std::wstring::npos || j == i + 1) return -1;
    std::wstring text = j > i ? path.substr(i + 1, j - i - 1) : path.substr(i + 1);
    return wstring_to_int(text);
}

// key changes only on success, when it takes over the opened key and its former one is closed.
long validate_installation_key(RegKey root, const std::wstring& subkey, RegKey& key) {
    RegKey opened = nullptr;
    if (tav::os::reg_open_key(root, subkey, opened) != tav::os::reg_success) {
        return installation_not_found;
    }
    std::wstring bin_name, resource_folder;
    bool valid = read_string(opened, L"BinName", lookup_room, bin_name) && file_exists(bin_name) &&
                 read_string(opened, L"ResourceFolder", lookup_room, resource_folder) && is_directory(resource_folder);
    if (!valid) {
        close_key(opened);
        return installation_not_found;
    }
    hand_out(opened, key);
    return installation_found;
}

long installation_from_active_path(RegKey root, RegKey& key, int32_t& version) {
    std::wstring path;
    if (!read_base_value(root, L"QuorvexActivePath", path)) return installation_not_found;
    int32_t v = version_from_active_path(path);
    // A version of -1 is not singled out: it forms the subkey "Quorvex -1", and the validation
    // decides.
    if (validate_installation_key(root, installation_subkey(v), key) != installation_found) {
        return installation_not_found;
    }
    version = v;
    return installation_found;
}

long installation_from_version_value(RegKey root, RegKey& key, int32_t& version) {
    std::wstring name;
    if (!read_base_value(root, L"QuorvexVersion", name)) return installation_not_found;
    // Held apart from key until the version has been checked, so a refusal leaves the caller's key
    // alone.
    RegKey opened = nullptr;
    if (validate_installation_key(root, registry_base_key + name, opened) != installation_found) {
        return installation_not_found;
    }
    // The whole value names the subkey, while the version is what follows the first blank:
    // "Quorvex 12" gives 12. Without a blank the whole text is converted.
    std::size_t blank = name.find(L' ');
    int32_t v = wstring_to_int(blank == std::wstring::npos ? name : name.substr(blank + 1));
    if (v <= 0) {
        close_key(opened);
        return installation_not_found;
    }
    hand_out(opened, key);
    version = v;
    return installation_found;
}

long installation_by_scan(RegKey root, int32_t min_version, int32_t max_version, RegKey& key, int32_t& version) {
    RegKey base = nullptr;
    // Opened only to see that it exists; a root without it is spared one failed open per version
    // in the range.
    if (tav::os::reg_open_key(root, registry_base_key, base) != tav::os::reg_success) {
        return installation_not_found;
    }
    // Goes downwards, so the first valid installation is also the highest: for 5 to 20 it tries 20
    // first.
    close_key(base);
    // Counted in 64 bits so that a range ending at INT32_MIN still ends.
    for (int64_t v = max_version; v >= min_version; --v) {
        auto v32 = static_cast<int32_t>(v);
        if (validate_installation_key(root, installation_subkey(v32), key) == installation_found) {
            version = v32;
            return installation_found;
        }
    }
    return installation_not_found;
}

long find_installation_in_root(RegKey root, int32_t min_version, int32_t max_version, RegKey& key, int32_t& version) {
    // The active path first, then the version value, then the scan: the first
    // that names a valid installation in the range wins, and the later ones
    // are not looked up.
    RegKey found = nullptr;
    int32_t found_version = 0;
    // Closes a valid key whose version is out of range, so the next lookup starts with found null
    // again. The || chain below stops at the first success, so an active version 7 wins over an
    // installed 9 in the same root.
    auto found_in_range = [&](long status) {
        if (status != installation_found) return false;
        if (in_range(found_version, min_version, max_version)) return true;
        close_key(found);
        return false;
    };
    bool chosen = found_in_range(installation_from_active_path(root, found, found_version)) ||
                  found_in_range(installation_from_version_value(root, found, found_version)) ||
                  installation_by_scan(root, min_version, max_version, found, found_version) == installation_found;
    if (!chosen) return installation_not_found;
    hand_out(found, key);
    version = found_version;
    return installation_found;
}

long find_installation(int32_t min_version, int32_t max_version, RegKey& key, int32_t& version) {
    RegKey kept = nullptr;
    int32_t kept_version = 0;
    for (RegKey root : {tav::os::reg_current_user(), tav::os::reg_local_machine()}) {
        RegKey found = nullptr;
        int32_t found_version = 0;
        if (find_installation_in_root(root, min_version, max_version, found, found_version) != installation_found) {
            continue;
        }
        // Strictly greater, starting from 0: on equal versions the current user's installation
        // stays, and a version of 0 or less is never kept. With 7 for the user and 9 for the
        // machine, the 7 is closed and 9 returned.
        if (found_version > kept_version) {
            close_key(kept);
            kept = found;
            kept_version = found_version;
        } else {
            close_key(found);
        }
    }
    if (!kept) return installation_not_found;
    hand_out(kept, key);
    version = kept_version;
    return installation_found;
}

std::wstring read_bin_folder(int32_t min_version, int32_t max_version, int32_t& version) {
    return read_installation_value(min_version, max_version, L"BinFolder", &version);
}

std::wstring read_bin_name(int32_t min_version, int32_t max_version) {
    return read_installation_value(min_version, max_version, L"BinName", nullptr);
}

std::wstring read_resource_folder(int32_t min_version, int32_t max_version) {
    return read_installation_value(min_version, max_version, L"ResourceFolder", nullptr);
}

// Returns 0 with both ports read, -1 with only the first, -2 with neither and -3 without an
// installation. A port that was not read keeps the caller's value, so callers should preset both.
int read_live_link_ports(int32_t min_version, int32_t max_version, int32_t& first_port, int32_t& last_port) {
    RegKey key = nullptr;
    int32_t version = 0;
    if (find_installation(min_version, max_version, key, version) != installation_found) return -3;
    int status;
    // The form of the first port settles that of the second: after a DWORD LiveLinkPort, a
    // LiveLinkMaxPort stored as text is not read and the status is -1.
    if (read_dword(key, L"LiveLinkPort", first_port)) {
        status = read_dword(key, L"LiveLinkMaxPort", last_port) ? 0 : -1;
    } else if (!read_port_text(key, L"LiveLinkPort", first_port)) {
        status = -2;
    } else {
        status = read_port_text(key, L"LiveLinkMaxPort", last_port) ? 0 : -1;
    }
    close_key(key);
    return status;
}

bool start_renderer(int32_t min_version, int32_t max_version) {
    std::wstring path = read_bin_name(min_version, max_version);
    // Empty covers no installation in the range as well as a BinName that could not be read.
    if (path.empty()) return false;
    return tav::os::start_process(path);
}
