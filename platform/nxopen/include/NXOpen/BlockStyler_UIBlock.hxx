#pragma once

#include <string>

#include <NXOpen/NXDefs.hxx>
#include <NXOpen/NXString.hxx>

namespace NXOpen {
namespace BlockStyler {

class UIBlock {
public:
    virtual ~UIBlock() = default;
    UIBlock(const UIBlock&) = delete;
    UIBlock& operator=(const UIBlock&) = delete;

    NXString Name() const { return name_; }  // the block id of the dialog file
    NXString Type() const { return type_; }  // the block kind of the dialog file
    bool Show() const { return shown_; }
    void SetShow(bool show) { shown_ = show; }

protected:
    UIBlock() = default;

private:
    NXOPEN_SIM_ACCESS
    std::string name_;
    std::string type_;
    bool shown_ = true;
};

}  // namespace BlockStyler
}  // namespace NXOpen
