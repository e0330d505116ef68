/*
 * Declares opening, closing and querying the listing window; its constructor is private.
 */
#pragma once

#include <NXOpen/NXDefs.hxx>

namespace NXOpen {

class ListingWindow {
public:
    void Open();
    void Close();
    bool IsOpen() const;

private:
    NXOPEN_SIM_ACCESS
    ListingWindow() = default;
};

}  // namespace NXOpen
