/*
 * Declares the base class of parts, with read access to name, units, assembly, user-defined object
 * manager and history. It has no public setters, and its protected constructor keeps outside code
 * from creating one directly.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <NXOpen/NXObject.hxx>

namespace NXOpen {

class BasePart : public NXObject {
public:
    enum Units { UnitsInches = 0, UnitsMillimeters = 1 };

    struct HistoryEventInformation {
        int Version;
        NXString Time;
        NXString User;
        NXString Machine;
    };

    NXString Leaf() const;
    Units PartUnits() const;
    // Null when the part has none; a part that is no assembly has one without root component.
    NXOpen::Assemblies::ComponentAssembly* ComponentAssembly() const;
    NXOpen::UserDefinedObjects::UserDefinedObjectManager* UserDefinedObjectManager() const;
    std::vector<HistoryEventInformation> GetHistoryInformation() const;

protected:
    BasePart() = default;

private:
    NXOPEN_SIM_ACCESS
    std::string leaf_;
    // Millimeters unless set otherwise, although the enum's zero value is inches.
    Units units_ = UnitsMillimeters;
    NXOpen::Assemblies::ComponentAssembly* assembly_ = nullptr;
    NXOpen::UserDefinedObjects::UserDefinedObjectManager* udoManager_ = nullptr;
    int historyCount_ = 1;
    std::string sourceFile_;
    // The void type hides what the geometry is; the shared_ptr still frees it correctly, because
    // it remembers the deleter it was created with.
    std::shared_ptr<const void> geometry_;
};

}  // namespace NXOpen
