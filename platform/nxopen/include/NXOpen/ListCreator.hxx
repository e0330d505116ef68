/*
 * Declares the levels of detail of a JT export and the list that takes them; each holds a plain
 * pointer to a JtCreator, null until set.
 */
#pragma once

#include <NXOpen/NXObject.hxx>

namespace NXOpen {

// One level of detail of a JT export.
class ListCreator : public TaggedObject {
public:
    void SetChordal(double tolerance);
    void SetAngular(double tolerance);
    void SetTessOption(int option);

private:
    NXOPEN_SIM_ACCESS
    ListCreator() = default;
    JtCreator* creator_ = nullptr;
    int index_ = 0;
};

class ListCreatorList {
public:
    void Append(ListCreator* level);

private:
    NXOPEN_SIM_ACCESS
    ListCreatorList() = default;
    JtCreator* creator_ = nullptr;
};

}  // namespace NXOpen
