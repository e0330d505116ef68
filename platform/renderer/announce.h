// Where running renderers make themselves known: one small file per process
// in a folder of the installation, which the live library lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvex::renderer {

struct Announcement {
    int version_major = 0;
    int64_t process_id = 0;
    int livelink_port = 0;
    int64_t started_ns = 0;  // orders the list: the earliest renderer first
};

// The folder below an installation's resource folder.
std::string announcement_folder(const std::string& resource_folder);

// Written under a temporary name and renamed, so a reader never sees half a file.
bool announce(const std::string& folder, const Announcement& a);
void withdraw(const std::string& folder, int64_t process_id);

// Announcements of processes that still run, earliest first. Files of dead
// processes and files that do not read as announcements are passed over.
std::vector<Announcement> running_renderers(const std::string& folder);

// Whether a process of that id exists.
bool process_alive(int64_t process_id);

}  // namespace quorvex::renderer
