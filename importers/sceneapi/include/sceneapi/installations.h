// The renderer's installations as the registry records them, and the start of
// the renderer. Every operation opens the registry afresh and closes what it
// opened; a key handed out belongs to the receiver, who closes it
// (tav::os::reg_close_key).
#pragma once

#include "os/os.h"

#include <cstdint>
#include <string>

// "SOFTWARE\Tavrin\", with its closing backslash.
extern const std::wstring registry_base_key;

constexpr long installation_found = 0;         // ERROR_SUCCESS
constexpr long installation_not_found = 1168;  // ERROR_NOT_FOUND

// The version in an installation path such as ...\Quorvex 8\, or -1.
int32_t version_from_active_path(const std::wstring& path);

// Opens root\subkey when its "BinName" is a file and its "ResourceFolder" a folder.
long validate_installation_key(tav::os::RegKey root, const std::wstring& subkey, tav::os::RegKey& key);

long installation_from_active_path(tav::os::RegKey root, tav::os::RegKey& key, int32_t& version);
long installation_from_version_value(tav::os::RegKey root, tav::os::RegKey& key, int32_t& version);
long installation_by_scan(tav::os::RegKey root, int32_t min_version, int32_t max_version, tav::os::RegKey& key,
                          int32_t& version);
long find_installation_in_root(tav::os::RegKey root, int32_t min_version, int32_t max_version, tav::os::RegKey& key,
                               int32_t& version);
// Over HKEY_CURRENT_USER, then HKEY_LOCAL_MACHINE; a tie goes to the first.
long find_installation(int32_t min_version, int32_t max_version, tav::os::RegKey& key, int32_t& version);

// Values of the best installation within the range; empty when there is none.
// read_bin_folder leaves version unchanged when no installation is found.
std::wstring read_bin_folder(int32_t min_version, int32_t max_version, int32_t& version);
std::wstring read_bin_name(int32_t min_version, int32_t max_version);
std::wstring read_resource_folder(int32_t min_version, int32_t max_version);

// 0: both ports read; -1: only the first (last left unchanged); -2: no first
// port (both unchanged); -3: no installation in the range.
int read_live_link_ports(int32_t min_version, int32_t max_version, int32_t& first_port, int32_t& last_port);

// Starts the best installation's "BinName" executable without arguments and
// does not wait for it; false when there is none or it cannot be started.
bool start_renderer(int32_t min_version, int32_t max_version);
