#pragma once

#include <NXOpen/NXDefs.hxx>

namespace NXOpen {
namespace UserDefinedObjects {

class UserDefinedEvent {
public:
    virtual ~UserDefinedEvent() = default;
    NXOpen::UserDefinedObjects::UserDefinedObject* UserDefinedObject() const { return object_; }

protected:
    UserDefinedEvent() = default;

private:
    NXOPEN_SIM_ACCESS
    NXOpen::UserDefinedObjects::UserDefinedObject* object_ = nullptr;
};

class UserDefinedDisplayEvent : public UserDefinedEvent {
private:
    NXOPEN_SIM_ACCESS
    UserDefinedDisplayEvent() = default;
};

// An object that the user-defined object links to has changed.
class UserDefinedLinkEvent : public UserDefinedEvent {
public:
    NXObject* AssociatedObject() const { return associated_; }  // may be null

private:
    NXOPEN_SIM_ACCESS
    UserDefinedLinkEvent() = default;
    NXObject* associated_ = nullptr;
};

}  // namespace UserDefinedObjects
}  // namespace NXOpen
