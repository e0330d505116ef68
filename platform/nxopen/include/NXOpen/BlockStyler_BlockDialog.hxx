/*
 * Declares a dialog driven by callbacks: handlers are added for its events, then Show runs it and
 * returns the user's response. The initialize and dialog-shown handlers must be added before Show,
 * which calls them at the start and returns only after closing.
 */
#pragma once

#include <string>
#include <vector>

#include <NXOpen/Callback.hxx>
#include <NXOpen/NXDefs.hxx>

namespace NXOpen {
namespace BlockStyler {

class BlockDialog {
public:
    enum DialogResponse { DialogResponseInvalid = 0, DialogResponseOk = 1, DialogResponseCancel = 2 };

    typedef Callback<int> Apply;
    typedef Callback<int> Ok;
    // The only handler type that takes a block, so one handler can tell the blocks apart.
    typedef Callback<int, UIBlock*> Update;
    typedef Callback<int> Cancel;
    // Like DialogShown it returns void, so it cannot report a result the way the int handlers can.
    typedef Callback<void> Initialize;
    typedef Callback<void> DialogShown;

    void AddApplyHandler(const Apply& handler);
    void AddOkHandler(const Ok& handler);
    void AddUpdateHandler(const Update& handler);
    void AddCancelHandler(const Cancel& handler);
    void AddInitializeHandler(const Initialize& handler);
    void AddDialogShownHandler(const DialogShown& handler);

    // Shows the dialog until the user closes it: the initialize handler runs,
    // then the dialog-shown handler, then the user's work.
    DialogResponse Show();
    CompositeBlock* TopBlock() const { return top_; }

private:
    NXOPEN_SIM_ACCESS
    BlockDialog() = default;
    std::string file_;
    CompositeBlock* top_ = nullptr;
    Apply apply_;
    Ok ok_;
    Update update_;
    Cancel cancel_;
    Initialize initialize_;
    DialogShown shown_;
    std::vector<std::string> registered_;
    bool open_ = false;
};

}  // namespace BlockStyler
}  // namespace NXOpen
