#pragma once

#include <vector>

#include <NXOpen/NXDefs.hxx>

namespace NXOpen {
namespace UserDefinedObjects {

// The user-defined objects of one part.
class UserDefinedObjectManager {
public:
    std::vector<UserDefinedObject*> GetUdosOfClass(UserDefinedClass* udoClass) const;  // in creation order
    UserDefinedObject* CreateUserDefinedObject(UserDefinedClass* udoClass);

private:
    NXOPEN_SIM_ACCESS
    UserDefinedObjectManager() = default;
    BasePart* owner_ = nullptr;
    std::vector<UserDefinedObject*> objects_;
};

}  // namespace UserDefinedObjects
}  // namespace NXOpen
