// The PVTRANS JT translator as a builder: set it up, Commit writes the
// displayed part to the output file.
#pragma once

#include <NXOpen/Builder.hxx>
#include <NXOpen/ListCreator.hxx>

namespace NXOpen {

class JtCreator : public Builder {
public:
    enum PmiOption {
        PmiOptionNone = 0,
        PmiOptionPartPmi = 1,
        PmiOptionAssemblyPmi = 2,
        PmiOptionPartAndAssemblyPmi = 3
    };
    enum FileStructure { FileStructurePerPart = 0, FileStructureMonolithic = 1, FileStructureFullShatter = 2 };

    void SetIncludePmi(PmiOption option);
    void SetConfigFile(const NXString& path);
    void SetJtfileStructure(FileStructure structure);
    void SetPreciseGeom(bool precise);
    ListCreator* NewLevel();
    ListCreatorList* LodList();
    void SetOutputJtFile(const NXString& path);

    NXObject* Commit() override;

private:
    NXOPEN_SIM_ACCESS
    JtCreator() = default;
    int record_ = 0;
};

class PvtransManager {
public:
    JtCreator* CreateJtCreator();

private:
    NXOPEN_SIM_ACCESS
    PvtransManager() = default;
};

}  // namespace NXOpen
