// The roots of NX's object hierarchy.
#pragma once

#include <NXOpen/NXDefs.hxx>
#include <NXOpen/NXString.hxx>

namespace NXOpen {

class TaggedObject {
public:
    virtual ~TaggedObject();
    // Copying is barred, so a tag cannot be duplicated through a copy; objects are handed around
    // by pointer.
    TaggedObject(const TaggedObject&) = delete;
    TaggedObject& operator=(const TaggedObject&) = delete;

    NXOpen::Tag Tag() const { return tag_; }

protected:
    TaggedObject();

private:
    NXOpen::Tag tag_;
};

class INXObject {
public:
    virtual ~INXObject();
};

// Both bases have virtual destructors, so deleting through a pointer to either one runs the whole
// destructor chain.
class NXObject : public TaggedObject, public INXObject {
public:
    // Converts the stored std::string to a new NXString on each call.
    NXString Name() const { return name_; }

protected:
    NXObject() = default;

private:
    NXOPEN_SIM_ACCESS
    std::string name_;
};

class DisplayableObject : public NXObject {
public:
    bool IsBlanked() const { return blanked_; }

protected:
    DisplayableObject() = default;

private:
    NXOPEN_SIM_ACCESS
    bool blanked_ = false;
};

}  // namespace NXOpen
