#pragma once

#include <NXOpen/Callback.hxx>
#include <NXOpen/MenuBar_MenuButtonEvent.hxx>
#include <NXOpen/NXString.hxx>

namespace NXOpen {
namespace MenuBar {

class MenuBarManager {
public:
    enum CallbackStatus { CallbackStatusContinue = 0, CallbackStatusError = 4 };
    typedef Callback<CallbackStatus, MenuButtonEvent*> ActionCallback;

    // Binds the action of that name (named by the menu file) to the handler;
    // a name bound before throws NXException.
    void AddMenuAction(const NXString& actionName, const ActionCallback& handler);

private:
    NXOPEN_SIM_ACCESS
    MenuBarManager() = default;
};

}  // namespace MenuBar
}  // namespace NXOpen
