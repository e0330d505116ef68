#pragma once

#include <NXOpen/NXObject.hxx>

namespace NXOpen {

class Builder : public TaggedObject {
public:
    // Carries out what the builder was told; failures throw NXException.
    virtual NXObject* Commit() = 0;
    void Destroy();

protected:
    Builder() = default;

private:
    NXOPEN_SIM_ACCESS
    bool destroyed_ = false;
};

}  // namespace NXOpen
