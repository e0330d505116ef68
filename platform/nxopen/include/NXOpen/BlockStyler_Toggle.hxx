/*
 * Dialog block that holds one on/off value, false until set; setting it here calls no handler.
 */
#pragma once

#include <NXOpen/BlockStyler_UIBlock.hxx>

namespace NXOpen {
namespace BlockStyler {

class Toggle : public UIBlock {
public:
    bool Value() const { return value_; }
    void SetValue(bool value) { value_ = value; }

private:
    NXOPEN_SIM_ACCESS
    Toggle() = default;
    bool value_ = false;
};

}  // namespace BlockStyler
}  // namespace NXOpen
