/*
 * Dialog block that holds the chosen objects as raw pointers. Both accessors copy the list, so
 * editing a returned vector leaves the selection as it was.
 */
#pragma once

#include <vector>

#include <NXOpen/BlockStyler_UIBlock.hxx>

namespace NXOpen {
namespace BlockStyler {

class SelectPartFromList : public UIBlock {
public:
    std::vector<TaggedObject*> GetSelectedObjects() const { return selected_; }
    void SetSelectedObjects(const std::vector<TaggedObject*>& objects) { selected_ = objects; }

private:
    NXOPEN_SIM_ACCESS
    SelectPartFromList() = default;
    std::vector<TaggedObject*> selected_;
};

}  // namespace BlockStyler
}  // namespace NXOpen
