#pragma once

#include <string>
#include <vector>

#include <NXOpen/BlockStyler_UIBlock.hxx>

namespace NXOpen {
namespace BlockStyler {

// A choice among the members the dialog file lists.
class Enumeration : public UIBlock {
public:
    NXString ValueAsString() const { return value_; }
    // A text that is not a member throws NXException.
    void SetValueAsString(const NXString& value);

private:
    NXOPEN_SIM_ACCESS
    Enumeration() = default;
    std::vector<std::string> members_;
    std::string value_;
};

}  // namespace BlockStyler
}  // namespace NXOpen
