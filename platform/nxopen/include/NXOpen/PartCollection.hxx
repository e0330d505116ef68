#pragma once

#include <NXOpen/Callback.hxx>
#include <NXOpen/NXDefs.hxx>

namespace NXOpen {

class PartCollection {
public:
    typedef Callback<void, BasePart*> PartModifiedCallback;

    Part* Work() const;     // null: no work part
    Part* Display() const;  // null: no displayed part

    // Answers the id that RemovePartModifiedHandler takes.
    int AddPartModifiedHandler(const PartModifiedCallback& handler);
    // An id that is not registered (such as -1) is ignored.
    void RemovePartModifiedHandler(int id);

private:
    NXOPEN_SIM_ACCESS
    PartCollection() = default;
};

}  // namespace NXOpen
