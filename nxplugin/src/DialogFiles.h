// Where the plug-in's Block UI Styler files are found at run time, their
// blocks once NX has built them, and the errors of their handlers.
#pragma once

#include <exception>
#include <string>

#include <NXOpen/BlockStyler_BlockDialog.hxx>
#include <NXOpen/BlockStyler_CompositeBlock.hxx>

// The environment variable naming a folder that holds the dialog files; it
// wins over the folder of the plug-in library.
extern const char* const dialogFolderVariable;  // "QUORVEX_DIALOG_DIR"

// The dialog file's path in $QUORVEX_DIALOG_DIR, else next to the plug-in
// library, else the plain name, which NX looks up in its own folders.
std::string dialogFilePath(const char* fileName);

// A block of the dialog by id, null when it is missing or of another kind.
template <typename Block>
Block* findBlock(NXOpen::BlockStyler::BlockDialog* dialog, const char* id) {
    return dynamic_cast<Block*>(dialog->TopBlock()->FindBlock(id));
}

// A handler's error, in a message box with the dialog's title.
void showError(const char* title, const std::exception& e);
