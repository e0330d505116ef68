// NURBS faces: one face as one "nurbs" object, its surface with homogeneous
// control points and its trimming loops as (u, v) curves.
#include <cmath>

#include "SceneTranslator.h"
#include "sceneapi/tavScene_api.h"
#include "sceneapi/tavSceneapi_oo.h"

namespace {

// The element type must match T by hand, int1 for int32_t and double1 for double, since the value
// array does not check it.
template <class T>
void sendArray(tavScene_api* api, const char* name, int elementType, const std::vector<T>& values) {
    const ValueArray array{values.data(), uint32_t(values.size())};
    api->parameter(name, ValueType::array | elementType, &array);
}

// Each distinct value repeated by its multiplicity, shifted by s.
template <class Value, class Multiplicity>
size_t appendKnots(std::vector<double>& out, uint32_t first, uint32_t count, Value value, Multiplicity multiplicity,
                   double s = 0.0) {
    // Here count is the end index, not the number of knots to take: first 1 and count 4 append
    // knots 1 to 3. The result counts the values written after repetition, so knots 0 and 1 with
    // multiplicity 3 each write 0 0 0 1 1 1 and return 6.
    const size_t before = out.size();
    for (uint32_t i = first; i < count; ++i) out.insert(out.end(), multiplicity(i), value(i) + s);
    return out.size() - before;
}

}  // namespace

void SceneTranslator::sendNurbsFace(Dtk_FacePtr face, int32_t colourId, int32_t renderId, const char* objectName) {
    if (!face) return;
    Dtk_SurfacePtr surface = face->GetGeom(true);
    Dtk_NurbsSurfacePtr nurbs = surface ? surface->ToNurbs() : Dtk_NurbsSurfacePtr();
    // Both ways out lie before begin_object, so a skipped face writes no empty object.
    if (!nurbs) return;
    surface.reset();

    wrapper->api()->begin_object(objectName, true);
    wrapper->api()->begin_geometry("nurbs");
    // Both references are given away here and must not be used afterwards; the material below
    // needs only the ids and the name.
    writeNurbsSurface(std::move(nurbs));
    writeTrimLoops(std::move(face));
    wrapper->api()->end_geometry();
    if (renderId != 0)
        sendMaterial(objectName, renderId, true);
    else
        sendMaterial(objectName, colourId, false);
    wrapper->api()->end_object();
}

void SceneTranslator::writeNurbsSurface(Dtk_NurbsSurfacePtr surface) {
    tavScene_api* api = wrapper->api();
    const double umin = surface->GetUMin(), umax = surface->GetUMax();
    const double vmin = surface->GetVMin(), vmax = surface->GetVMax();
    // The order is the degree plus one, so a cubic direction sends 4.
    const int32_t uorder = surface->GetUDegree() + 1, vorder = surface->GetVDegree() + 1;
    api->parameter("umin", ValueType::double1, &umin);
    api->parameter("umax", ValueType::double1, &umax);
    api->parameter("vmin", ValueType::double1, &vmin);
    api->parameter("vmax", ValueType::double1, &vmax);
    api->parameter("uorder", ValueType::int1, &uorder);
    api->parameter("vorder", ValueType::int1, &vorder);

    std::vector<double> uknot, vknot;
    const Dtk_NurbsSurface& s = *surface;
    // The kit lists distinct knots with multiplicities, while the statement takes the written-out
    // vector. Knots and parameter ranges are not lengths and stay unscaled.
    appendKnots(
        uknot, 0, s.GetNumUKnots(), [&](uint32_t i) { return s.GetUKnotValue(i); },
        [&](uint32_t i) { return s.GetUKnotMultiplicity(i); });
    appendKnots(
        vknot, 0, s.GetNumVKnots(), [&](uint32_t i) { return s.GetVKnotValue(i); },
        [&](uint32_t i) { return s.GetVKnotMultiplicity(i); });

    const uint32_t nu = s.GetNumPointsU(), nv = s.GetNumPointsV();
    const double f = lengthFactor;
    // Four doubles per control point, with u running fastest: point (i, j) starts at 4 * (j * nu +
    // i), so with nu = 3 point (1, 2) starts at 28.
    std::vector<double> pw;
    pw.reserve(size_t(nu) * nv * 4);
    for (uint32_t j = 0; j < nv; ++j)
        for (uint32_t i = 0; i < nu; ++i) {
            const Dtk_pnt& p = s.GetPoint(i, j);
            const double w = s.GetWeight(i, j);
            // The length factor applies to x, y and z only, never to the weight: a factor of
            // 0.001, x = 200 and w = 0.5 give 0.1 and keep 0.5.
            pw.insert(pw.end(), {(f * p.x()) * w, (f * p.y()) * w, (f * p.z()) * w, w});
        }
    sendArray(api, "uknot", ValueType::double1, uknot);
    sendArray(api, "vknot", ValueType::double1, vknot);
    sendArray(api, "Pw", ValueType::double1, pw);
}

void SceneTranslator::writeTrimLoops(Dtk_FacePtr face) {
    // The trims are flattened into parallel arrays: nedges and inside have one entry per loop,
    // order, nknots, min and max one per edge, and knots and points run on without separators. A
    // reader can split them only by these counts, an edge's number of points being its knots minus
    // its order, so every change to an edge must keep the counts in step.
    std::vector<int32_t> trimNedges, trimInside, edgeOrder, edgeNknots;
    std::vector<double> edgeMin, edgeMax, edgeKnot, edgeUvw;

    for (uint32_t l = 0, loops = face->GetNumLoops(); l < loops; ++l) {
        // A loop the kit does not give counts as a loop without edges.
        Dtk_LoopPtr loop = face->GetLoop(l);
        std::vector<Dtk_CurvePtr> curves;
        if (loop) loop->GetUVCurves(curves, false);
        int32_t loopEdges = 0;
        for (const Dtk_CurvePtr& curve : curves) {
            // A curve without NURBS form adds no edge and no points.
            Dtk_NurbsCurvePtr nurbs = curve ? curve->ToNurbs() : Dtk_NurbsCurvePtr();
            // The code below reads knot 0, point 0 and weight 0 without further tests, so an empty
            // curve must be dropped here.
            if (!nurbs || nurbs->GetNumPoints() == 0 || nurbs->GetNumKnots() == 0) continue;
            const Dtk_NurbsCurve& c = *nurbs;
            const int32_t order = c.GetDegree() + 1;
            auto value = [&](uint32_t i) { return c.GetKnotValue(i); };
            auto multiplicity = [&](uint32_t i) { return c.GetKnotMultiplicity(i); };

            // c continues the last edge when the orders agree, the edge's last
            // control point is c's first (compared as written: u*w, v*w, w),
            // c starts at its first knot and the edge ends at its last.
            bool joins = false;
            // Counting the edges of this loop keeps a curve from being joined to the last edge of
            // the preceding loop, which is still at the back of the arrays.
            if (loopEdges > 0 && edgeOrder.back() == order) {
                const double w = c.GetWeight(0);
                const double start[3] = {c.GetPoint(0).x() * w, c.GetPoint(0).y() * w, w};
                const double* end = &edgeUvw[edgeUvw.size() - 3];
                // The points may differ by up to 1e-8 in each value, but the knot ends are
                // compared exactly.
                joins = std::fabs(end[0] - start[0]) <= 1e-8 && std::fabs(end[1] - start[1]) <= 1e-8 &&
                        std::fabs(end[2] - start[2]) <= 1e-8 && c.GetKnotValue(0) == c.GetStartParameter() &&
                        edgeKnot.back() == edgeMax.back();
            }
            if (joins) {
                // The shift lays c's first knot on the edge's last one: an edge ending at 1
                // followed by a curve over 5 to 7 gives s = -4, and the joined edge ends at 3.
                const double s = edgeKnot.back() - c.GetKnotValue(0);
                if (c.GetEndParameter() + s > edgeMax.back()) edgeMax.back() = c.GetEndParameter() + s;
                // One knot and the shared control point are dropped at the joint, and c's first
                // knot is skipped with all its repeats. Two cubics of 4 points and 8 knots each
                // become 7 points and 7 + 4 = 11 knots, so knots still equal points plus order.
                edgeKnot.pop_back();
                edgeUvw.resize(edgeUvw.size() - 3);
                const size_t added = appendKnots(edgeKnot, 1, c.GetNumKnots(), value, multiplicity, s);
                // The one subtracted is the knot popped above: 8 + 4 - 1 = 11 in the cubic case.
                edgeNknots.back() += int32_t(added) - 1;
            } else {
                edgeOrder.push_back(order);
                edgeMin.push_back(c.GetStartParameter());
                edgeMax.push_back(c.GetEndParameter());
                edgeNknots.push_back(int32_t(appendKnots(edgeKnot, 0, c.GetNumKnots(), value, multiplicity)));
                ++loopEdges;
            }
            // Every point of c is written in both cases; after a join its first point takes the
            // place of the one removed.
            for (uint32_t i = 0, n = c.GetNumPoints(); i < n; ++i) {
                const double w = c.GetWeight(i);
                edgeUvw.insert(edgeUvw.end(), {c.GetPoint(i).x() * w, c.GetPoint(i).y() * w, w});
            }
        }
        // A loop without edges still gets its 0, which keeps this array aligned with trim_inside.
        trimNedges.push_back(loopEdges);
        // Only a loop the kit marks as Dtk_OuterClear gives 0; one with other outer information,
        // or a null loop, gives 1.
        trimInside.push_back(loop && loop->GetOuterInfo() == Dtk_OuterClear ? 0 : 1);
    }

    tavScene_api* api = wrapper->api();
    sendArray(api, "trim_nedges", ValueType::int1, trimNedges);
    sendArray(api, "trim_inside", ValueType::int1, trimInside);
    sendArray(api, "edge_order", ValueType::int1, edgeOrder);
    sendArray(api, "edge_nknots", ValueType::int1, edgeNknots);
    sendArray(api, "edge_min", ValueType::double1, edgeMin);
    sendArray(api, "edge_max", ValueType::double1, edgeMax);
    sendArray(api, "edge_knot", ValueType::double1, edgeKnot);
    sendArray(api, "edge_uvw", ValueType::double1, edgeUvw);
}
