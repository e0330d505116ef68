/*
 * Carries the name of a menu action to its handler; the private constructor leaves building it to
 * the session.
 */
#pragma once

#include <string>

#include <NXOpen/NXDefs.hxx>
#include <NXOpen/NXString.hxx>

namespace NXOpen {
namespace MenuBar {

class MenuButtonEvent {
public:
    NXString ActionName() const { return actionName_; }

private:
    NXOPEN_SIM_ACCESS
    MenuButtonEvent() = default;
    std::string actionName_;
};

}  // namespace MenuBar
}  // namespace NXOpen
