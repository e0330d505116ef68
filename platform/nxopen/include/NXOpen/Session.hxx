#pragma once

#include <NXOpen/NXDefs.hxx>

namespace NXOpen {

class Session {
public:
    static Session* GetSession();

    PartCollection* Parts();
    NXOpen::ListingWindow* ListingWindow();
    NXOpen::PvtransManager* PvtransManager();
    // Null when user-defined objects are not available.
    NXOpen::UserDefinedObjects::UserDefinedClassManager* UserDefinedClassManager();

private:
    NXOPEN_SIM_ACCESS
    Session() = default;
};

}  // namespace NXOpen
