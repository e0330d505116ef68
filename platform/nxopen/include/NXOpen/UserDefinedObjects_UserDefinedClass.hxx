/*
 * Describes one kind of user-defined object: its two names, its query setting and the callbacks
 * for display and link events. Events reach a handler as pointers, and each handler answers an
 * int.
 */
#pragma once

#include <string>
#include <vector>

#include <NXOpen/Callback.hxx>
#include <NXOpen/NXObject.hxx>

namespace NXOpen {
namespace UserDefinedObjects {

class UserDefinedClass : public TaggedObject {
public:
    enum AllowQueryClass {
        AllowQueryClassOff = 0,
        AllowQueryClassOn = 1,
        AllowQueryClassOnAndShared = 2,
    };
    typedef Callback<int, UserDefinedDisplayEvent*> DisplayCallback;
    typedef Callback<int, UserDefinedLinkEvent*> LinkEventCallback;

    NXString ClassName() const { return className_; }
    NXString FriendlyName() const { return friendlyName_; }
    // Takes no name to look up: it answers the stored setting, which is off until the setter below
    // changes it.
    AllowQueryClass AllowQueryClassFromName() const { return allowQuery_; }
    void SetAllowQueryClassFromName(AllowQueryClass value) { allowQuery_ = value; }

    int AddDisplayHandler(const DisplayCallback& handler);
    int AddUpdateHandler(const LinkEventCallback& handler);

private:
    NXOPEN_SIM_ACCESS
    UserDefinedClass() = default;
    std::string className_;
    std::string friendlyName_;
    AllowQueryClass allowQuery_ = AllowQueryClassOff;
    // Display and update handlers are kept apart, and each list can hold several.
    std::vector<DisplayCallback> displayHandlers_;
    std::vector<LinkEventCallback> updateHandlers_;
};

}  // namespace UserDefinedObjects
}  // namespace NXOpen
