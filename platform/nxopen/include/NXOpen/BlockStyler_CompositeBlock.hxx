#pragma once

#include <vector>

#include <NXOpen/BlockStyler_UIBlock.hxx>

namespace NXOpen {
namespace BlockStyler {

class CompositeBlock : public UIBlock {
public:
    UIBlock* FindBlock(const NXString& blockId) const;  // null: no block of that id

private:
    NXOPEN_SIM_ACCESS
    CompositeBlock() = default;
    std::vector<UIBlock*> blocks_;
};

}  // namespace BlockStyler
}  // namespace NXOpen
