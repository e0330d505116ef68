/*
 * Declares a dialog block that holds one number, which starts at 0 and is stored as given.
 */
#pragma once

#include <NXOpen/BlockStyler_UIBlock.hxx>

namespace NXOpen {
namespace BlockStyler {

class DoubleBlock : public UIBlock {
public:
    double Value() const { return value_; }
    void SetValue(double value) { value_ = value; }

private:
    NXOPEN_SIM_ACCESS
    DoubleBlock() = default;
    double value_ = 0.0;
};

}  // namespace BlockStyler
}  // namespace NXOpen
