#pragma once

#include <NXOpen/NXDefs.hxx>
#include <NXOpen/NXString.hxx>

namespace NXOpen {
namespace UserDefinedObjects {

class UserDefinedClassManager {
public:
    // Creating a class name that exists answers the existing class.
    UserDefinedClass* CreateUserDefinedObjectClass(const NXString& className, const NXString& displayName);

private:
    NXOPEN_SIM_ACCESS
    UserDefinedClassManager() = default;
};

}  // namespace UserDefinedObjects
}  // namespace NXOpen
