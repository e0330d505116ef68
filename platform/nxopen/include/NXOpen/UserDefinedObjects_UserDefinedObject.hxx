/*
 * Models a user-defined object that belongs to a class and a part and links to other NX objects,
 * with the links grouped by type. Class and owner are plain pointers, null until the session sets
 * them.
 */
#pragma once

#include <map>
#include <vector>

#include <NXOpen/NXObject.hxx>

namespace NXOpen {
namespace UserDefinedObjects {

class UserDefinedObject : public DisplayableObject {
public:
    enum LinkType { LinkTypeType1 = 1, LinkTypeType2 = 2, LinkTypeType3 = 3, LinkTypeType4 = 4 };

    struct LinkDefinition {
        NXObject* AssociatedObject;  // may be null
        int Status;
    };

    std::vector<LinkDefinition> GetLinks(LinkType type) const;
    void SetLinks(LinkType type, const std::vector<LinkDefinition>& links);
    NXOpen::UserDefinedObjects::UserDefinedClass* UserDefinedClass() const { return class_; }
    BasePart* OwningPart() const { return owner_; }

private:
    NXOPEN_SIM_ACCESS
    UserDefinedObject() = default;
    NXOpen::UserDefinedObjects::UserDefinedClass* class_ = nullptr;
    BasePart* owner_ = nullptr;
    // Keyed by the LinkType value as an int, so links of type 1 and type 2 are separate lists.
    std::map<int, std::vector<LinkDefinition>> links_;
};

}  // namespace UserDefinedObjects
}  // namespace NXOpen
