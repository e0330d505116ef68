// Where running renderers make themselves known: one small file per process
// in a folder of the installation, which the live library lists.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quorvex::renderer {

struct Announcement {
    int version_major = 0;
    int64_t process_id = 0;
    int livelink_port = 0;
    int64_t started_ns = 0;  // orders the list: the earliest renderer first
};

// Paths are UTF-8 text, on Windows too.
FILE* open_utf8(const std::string& path, const wchar_t* mode);
// A folder only its user may enter (where the system has such modes); one
// that exists stays as it is.
void make_private_folder(const std::string& folder);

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

#ifdef _WIN32
// Ends the process at once (TerminateProcess) and waits for its end; false
// when it could not be ended. Windows has no signal that asks a renderer to go.
bool terminate_process(int64_t process_id);
#endif

}  // namespace quorvex::renderer
