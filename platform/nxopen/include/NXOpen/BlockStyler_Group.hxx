/*
 * Dialog block that adds no value to the shared name, kind and visibility.
 */
#pragma once

#include <NXOpen/BlockStyler_UIBlock.hxx>

namespace NXOpen {
namespace BlockStyler {

class Group : public UIBlock {
private:
    NXOPEN_SIM_ACCESS
    Group() = default;
};

}  // namespace BlockStyler
}  // namespace NXOpen
