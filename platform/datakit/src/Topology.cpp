/*
 * Collects the UV curves of a loop's coedges; a missing one is skipped and makes the status an
 * error, but the rest are still appended.
 */
#include "datakit/Dtk_Topology.h"

Dtk_ErrorStatus Dtk_Loop::GetUVCurves(std::vector<Dtk_CurvePtr>& curves, bool) const {
    Dtk_ErrorStatus status = dtkNoError;
    for (uint32_t i = 0, n = GetNumCoedges(); i < n; ++i) {
        Dtk_CoedgePtr coedge = GetCoedge(i);
        Dtk_CurvePtr curve = coedge ? coedge->GetUVCurve() : Dtk_CurvePtr();
        if (curve)
            curves.push_back(std::move(curve));
        else
            status = dtkErrorUnspecified;
    }
    return status;
}
