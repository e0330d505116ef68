/*
 * Declares a dialog block that adds no state or operations to UIBlock.
 */
#pragma once

#include <NXOpen/BlockStyler_UIBlock.hxx>

namespace NXOpen {
namespace BlockStyler {

class Button : public UIBlock {
private:
    NXOPEN_SIM_ACCESS
    Button() = default;
};

}  // namespace BlockStyler
}  // namespace NXOpen
