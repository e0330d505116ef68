// Shape healing of a STEP read, taken out of the translator's transfer.
#pragma once

#include "dtk_occt/occt_doc.h"

#include <memory>
#include <vector>

namespace dtk_occt {

// While one is alive, the STEP translator leaves the shapes of the parts it
// transfers as they are and hands them here; finish() then heals them the
// way the translator would have, part by part on worker threads, and moves
// the document's shapes and sub-shape labels (colours, names, layers) onto
// the healed ones. Callers hold the translators' lock for its whole life.
class DeferredHealing {
public:
    DeferredHealing();
    ~DeferredHealing();
    DeferredHealing(const DeferredHealing&) = delete;
    DeferredHealing& operator=(const DeferredHealing&) = delete;

    StepHealingStats finish(const Handle(TDocStd_Document) & doc);

    struct Pending;

private:
    std::unique_ptr<std::vector<Pending>> pending_;
};

}  // namespace dtk_occt
