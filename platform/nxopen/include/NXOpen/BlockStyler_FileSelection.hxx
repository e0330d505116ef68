/*
 * Dialog block that holds one path as plain text; setting it does not look at the file system.
 */
#pragma once

#include <NXOpen/BlockStyler_UIBlock.hxx>

namespace NXOpen {
namespace BlockStyler {

class FileSelection : public UIBlock {
public:
    NXString Path() const { return path_; }
    void SetPath(const NXString& path) { path_ = path; }

private:
    NXOPEN_SIM_ACCESS
    FileSelection() = default;
    NXString path_;
};

}  // namespace BlockStyler
}  // namespace NXOpen
