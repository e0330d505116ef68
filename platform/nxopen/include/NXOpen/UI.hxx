#pragma once

#include <NXOpen/NXDefs.hxx>
#include <NXOpen/NXString.hxx>

namespace NXOpen {

class UI {
public:
    static UI* GetUI();

    NXOpen::MenuBar::MenuBarManager* MenuBarManager();
    // Builds the dialog that the Block UI Styler file of that name describes;
    // throws NXException when the file cannot be found or read.
    BlockStyler::BlockDialog* CreateDialog(const NXString& dialogName);
    NXOpen::NXMessageBox* NXMessageBox();

private:
    NXOPEN_SIM_ACCESS
    UI() = default;
};

}  // namespace NXOpen
