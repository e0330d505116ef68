/*
 * Declares the call that shows a message box from a title, one of four kinds and a text, and
 * answers an int.
 */
#pragma once

#include <NXOpen/NXDefs.hxx>
#include <NXOpen/NXString.hxx>

namespace NXOpen {

class NXMessageBox {
public:
    enum DialogType { DialogTypeError = 0, DialogTypeWarning = 1, DialogTypeInformation = 2, DialogTypeQuestion = 3 };

    int Show(const NXString& title, DialogType type, const NXString& message);

private:
    NXOPEN_SIM_ACCESS
    NXMessageBox() = default;
};

}  // namespace NXOpen
