#pragma once

#include <NXOpen/NXObject.hxx>

namespace NXOpen {
namespace Assemblies {

class ComponentAssembly : public NXObject {
public:
    Component* RootComponent() const { return root_; }  // null: not an assembly

private:
    NXOPEN_SIM_ACCESS
    ComponentAssembly() = default;
    Component* root_ = nullptr;
};

}  // namespace Assemblies
}  // namespace NXOpen
