#pragma once

#include <vector>

#include <NXOpen/NXObject.hxx>

namespace NXOpen {
namespace Assemblies {

class Component : public DisplayableObject {
public:
    std::vector<Component*> GetChildren() const { return children_; }  // in NX's order
    NXString DisplayName() const { return displayName_; }
    bool IsSuppressed() const { return suppressed_; }
    // The part the component stands for (an NXOpen::Part), or null when it is not loaded.
    INXObject* Prototype() const;
    Component* Parent() const { return parent_; }

private:
    NXOPEN_SIM_ACCESS
    Component() = default;
    std::vector<Component*> children_;
    Component* parent_ = nullptr;
    std::string displayName_;
    bool suppressed_ = false;
    Part* prototype_ = nullptr;
};

}  // namespace Assemblies
}  // namespace NXOpen
