// What changed in NX since the last send, and what the user chose to send:
// kept by the application, read and updated by the translator's walk.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

struct ChangeLog {
    // Per part leaf name, its number of history entries at its last send.
    std::map<std::string, int32_t> historyCounts;
    // Per component display name the blanked state seen; per part leaf name
    // whether the part was met as a component.
    std::map<std::string, bool> blankedStates;
    // Leaf names of the parts chosen in the manual-update dialog.
    std::set<std::string> manualSelection;
    // Leaf names and display names modified since the last render or update.
    std::set<std::string> modifiedNames;
};
