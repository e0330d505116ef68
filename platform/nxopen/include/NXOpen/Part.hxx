/*
 * Adds no data or operations to BasePart; its constructor is protected.
 */
#pragma once

#include <NXOpen/BasePart.hxx>

namespace NXOpen {

class Part : public BasePart {
protected:
    Part() = default;

private:
    NXOPEN_SIM_ACCESS
};

}  // namespace NXOpen
