// Information record of a kit object: named integer entries.
#pragma once

#include <map>
#include <string>

#include "datakit/Dtk_Base.h"

class Dtk_Info : public Dtk_Object {
public:
    // The integer under key, when the record has one.
    bool FindInt(const std::string& key, int& value) const;
    void SetInt(const std::string& key, int value);
    void Remove(const std::string& key);

    int GetColorId() const;               // "Dtk_ColorId", -1 when absent
    int GetRenderInfosId() const;         // "Dtk_Render", 0 when absent
    int GetBlankedStatus() const;         // "Dtk_BlankedStatus", 0 when absent: 0 shown, 1 blanked
    int GetInfiniteGeometryFlag() const;  // "Dtk_InfiniteGeometryFlag", 0 when absent

    void SetColorId(int id) { SetInt("Dtk_ColorId", id); }
    void SetRenderInfosId(int id) { SetInt("Dtk_Render", id); }
    void SetBlankedStatus(int status) { SetInt("Dtk_BlankedStatus", status); }
    void SetInfiniteGeometryFlag(int flag) { SetInt("Dtk_InfiniteGeometryFlag", flag); }

private:
    int intOr(const char* key, int absent) const;
    std::map<std::string, int> ints_;
};
typedef Dtk_SmartPtr<Dtk_Info> Dtk_InfoPtr;
