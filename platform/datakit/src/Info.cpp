/*
 * Stores integer attributes by name; the named getters read them through intOr, which supplies a
 * default for a missing entry.
 */
#include "datakit/Dtk_Info.h"

bool Dtk_Info::FindInt(const std::string& key, int& value) const {
    auto it = ints_.find(key);
    if (it == ints_.end()) return false;
    value = it->second;
    return true;
}

void Dtk_Info::SetInt(const std::string& key, int value) { ints_[key] = value; }
void Dtk_Info::Remove(const std::string& key) { ints_.erase(key); }

int Dtk_Info::intOr(const char* key, int absent) const {
    int value = absent;
    // FindInt writes value only when the key exists, so a missing key leaves the default:
    // GetColorId then gives -1.
    FindInt(key, value);
    return value;
}

int Dtk_Info::GetColorId() const { return intOr("Dtk_ColorId", -1); }
int Dtk_Info::GetRenderInfosId() const { return intOr("Dtk_Render", 0); }
int Dtk_Info::GetBlankedStatus() const { return intOr("Dtk_BlankedStatus", 0); }
int Dtk_Info::GetInfiniteGeometryFlag() const { return intOr("Dtk_InfiniteGeometryFlag", 0); }
