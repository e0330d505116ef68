// NURBS forms of faces: the converted surface and the (u, v) curves of the
// converted face's loops.
#include "dtk_occt/occt_doc.h"

#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2dConvert.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>

#include <algorithm>

namespace dtk_occt {

namespace {

// The face's surface as a clamped B-spline, null when it has none.
Handle(Geom_BSplineSurface) clampedSurface(const TopoDS_Face& face) {
    Handle(Geom_Surface) s = BRep_Tool::Surface(face);
    if (s.IsNull()) return nullptr;
    Handle(Geom_BSplineSurface) bs = Handle(Geom_BSplineSurface)::DownCast(s);
    bs = bs.IsNull() ? GeomConvert::SurfaceToBSplineSurface(s) : Handle(Geom_BSplineSurface)::DownCast(bs->Copy());
    if (bs.IsNull()) return nullptr;
    // Readers take the first and last knot as the range: periodic or unclamped
    // forms are cut to their range with full end multiplicities.
    Standard_Real u1, u2, v1, v2;
    bs->Bounds(u1, u2, v1, v2);
    if (bs->IsUPeriodic()) bs->SetUNotPeriodic();
    if (bs->IsVPeriodic()) bs->SetVNotPeriodic();
    const int uo = bs->UDegree() + 1, vo = bs->VDegree() + 1;
    if (bs->UMultiplicity(1) < uo || bs->UMultiplicity(bs->NbUKnots()) < uo || bs->VMultiplicity(1) < vo ||
        bs->VMultiplicity(bs->NbVKnots()) < vo)
        bs->Segment(u1, u2, v1, v2);
    return bs;
}

void store(const Handle(Geom_BSplineSurface) & bs, NurbsSurface& out) {
    out.uDegree = bs->UDegree();
    out.vDegree = bs->VDegree();
    for (Standard_Integer i = 1; i <= bs->NbUKnots(); ++i) {
        out.uKnots.push_back(bs->UKnot(i));
        out.uMults.push_back(bs->UMultiplicity(i));
    }
    for (Standard_Integer i = 1; i <= bs->NbVKnots(); ++i) {
        out.vKnots.push_back(bs->VKnot(i));
        out.vMults.push_back(bs->VMultiplicity(i));
    }
    out.nu = bs->NbUPoles();
    out.nv = bs->NbVPoles();
    for (Standard_Integer j = 1; j <= out.nv; ++j)
        for (Standard_Integer i = 1; i <= out.nu; ++i) {
            const gp_Pnt p = bs->Pole(i, j);
            out.poles.insert(out.poles.end(), {p.X(), p.Y(), p.Z()});
            out.weights.push_back(bs->Weight(i, j));
        }
}

// One coedge of a loop: its clamped (u, v) curve in the loop's direction and
// what closing the loop needs to know of its edge.
struct Coedge {
    Handle(Geom2d_BSplineCurve) curve;
    bool degenerated = false;  // its image is one point (a pole)
    double tolerance = 0;      // of the vertex it ends at
};

// The coedge's (u, v) curve running in the loop's direction; null when the
// coedge has none.
Handle(Geom2d_BSplineCurve) curveOf(const TopoDS_Edge& edge, const TopoDS_Face& face) {
    try {
        Standard_Real first = 0, last = 0;
        Handle(Geom2d_Curve) c = BRep_Tool::CurveOnSurface(edge, face, first, last);
        if (c.IsNull() || !(last > first)) return nullptr;
        Handle(Geom2d_BSplineCurve) bs = Geom2dConvert::CurveToBSplineCurve(new Geom2d_TrimmedCurve(c, first, last));
        if (bs.IsNull()) return nullptr;
        if (bs->IsPeriodic()) bs->SetNotPeriodic();
        const int order = bs->Degree() + 1;
        if (bs->Multiplicity(1) < order || bs->Multiplicity(bs->NbKnots()) < order) bs->Segment(first, last);
        if (edge.Orientation() == TopAbs_REVERSED) bs->Reverse();
        return bs;
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}

void store(const Handle(Geom2d_BSplineCurve) & bs, NurbsCurve& out) {
    out.degree = bs->Degree();
    for (Standard_Integer i = 1; i <= bs->NbKnots(); ++i) {
        out.knots.push_back(bs->Knot(i));
        out.mults.push_back(bs->Multiplicity(i));
    }
    for (Standard_Integer i = 1; i <= bs->NbPoles(); ++i) {
        const gp_Pnt2d p = bs->Pole(i);
        out.poles.push_back(p.X());
        out.poles.push_back(p.Y());
        out.weights.push_back(bs->Weight(i));
    }
    out.first = bs->FirstParameter();
    out.last = bs->LastParameter();
}

Coedge coedgeOf(const TopoDS_Edge& edge, const TopoDS_Face& face) {
    Coedge c;
    c.curve = curveOf(edge, face);
    c.degenerated = BRep_Tool::Degenerated(edge);
    const TopoDS_Vertex end = TopExp::LastVertex(edge, Standard_True);
    c.tolerance = std::max(BRep_Tool::Tolerance(edge), end.IsNull() ? 0.0 : BRep_Tool::Tolerance(end));
    return c;
}

// Closes the gap between the end of `a` and the start of `b` when the (u, v)
// segment across it lies, on the surface, within the tolerance of the vertex
// there: both ends move to one point, the end of a pole edge (whose image is
// that point whatever its u) to the other curve's end. Clamped curves end at
// their end control points, so moving those moves the ends.
void join(Coedge& a, Coedge& b, const Handle(Geom_BSplineSurface) & s) {
    const gp_Pnt2d pa = a.curve->EndPoint(), pb = b.curve->StartPoint();
    if (pa.Distance(pb) == 0.0) return;
    const double tol = std::max({a.tolerance, b.tolerance, Precision::Confusion()});
    const gp_Pnt ends = s->Value(pa.X(), pa.Y());
    const int samples = 8;
    for (int i = 1; i <= samples; ++i) {
        const gp_XY q = pa.XY() + (pb.XY() - pa.XY()) * (double(i) / samples);
        if (s->Value(q.X(), q.Y()).Distance(ends) > 2 * tol) return;
    }
    gp_Pnt2d at = a.degenerated && !b.degenerated   ? pb
                  : b.degenerated && !a.degenerated ? pa
                                                    : gp_Pnt2d((pa.XY() + pb.XY()) / 2);
    // A re-approximated curve may run past the surface's range at a pole,
    // where any u is the same point: the join stays inside.
    Standard_Real u1, u2, v1, v2;
    s->Bounds(u1, u2, v1, v2);
    const gp_Pnt2d inside(std::min(std::max(at.X(), u1), u2), std::min(std::max(at.Y(), v1), v2));
    if (s->Value(inside.X(), inside.Y()).Distance(ends) <= 2 * tol) at = inside;
    a.curve->SetPole(a.curve->NbPoles(), at);
    b.curve->SetPole(1, at);
}

// The coedges of a wire in the loop's order: chained on the face as it was
// read (the conversion's re-approximated curves may no longer chain), each
// taken on the converted face; in stored order when they do not chain.
std::vector<Coedge> coedgesOf(const TopoDS_Wire& wire, const TopoDS_Face& original, const TopoDS_Face& face,
                              const BRepBuilderAPI_NurbsConvert& conv) {
    std::vector<Coedge> out;
    try {
        for (BRepTools_WireExplorer e(wire, original); e.More(); e.Next()) {
            const TopoDS_Shape converted = conv.ModifiedShape(e.Current());
            if (converted.IsNull() || converted.ShapeType() != TopAbs_EDGE) continue;
            out.push_back(coedgeOf(TopoDS::Edge(converted.Oriented(e.Current().Orientation())), face));
        }
    } catch (const Standard_Failure&) {
        out.clear();
    }
    if (out.empty()) {
        try {
            for (TopoDS_Iterator e(conv.ModifiedShape(wire)); e.More(); e.Next())
                if (e.Value().ShapeType() == TopAbs_EDGE) out.push_back(coedgeOf(TopoDS::Edge(e.Value()), face));
        } catch (const Standard_Failure&) {
            out.clear();
        }
    }
    out.erase(std::remove_if(out.begin(), out.end(), [](const Coedge& c) { return c.curve.IsNull(); }), out.end());
    return out;
}

// OpenCASCADE's conversion does not survive an edge without a (u, v) curve on
// a curved face: such edges, which give no curve anyway, are left out of the
// face it converts.
TopoDS_Face withCurvesOnly(const TopoDS_Face& face) {
    const auto hasCurve = [&face](const TopoDS_Shape& e) {
        Standard_Real first, last;
        return !BRep_Tool::CurveOnSurface(TopoDS::Edge(e), face, first, last).IsNull();
    };
    bool missing = false;
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More() && !missing; e.Next()) missing = !hasCurve(e.Current());
    if (!missing) return face;
    BRep_Builder b;
    TopoDS_Face out = TopoDS::Face(face.EmptyCopied());
    for (TopoDS_Iterator w(face); w.More(); w.Next()) {
        if (w.Value().ShapeType() != TopAbs_WIRE) continue;
        TopoDS_Shape wire = w.Value().EmptyCopied();
        for (TopoDS_Iterator e(w.Value()); e.More(); e.Next())
            if (e.Value().ShapeType() == TopAbs_EDGE && hasCurve(e.Value())) b.Add(wire, e.Value());
        b.Add(out, wire);
    }
    return out;
}

}  // namespace

bool nurbsFace(const TopoDS_Face& input, NurbsFace& out) {
    out = NurbsFace();
    try {
        TopLoc_Location loc;
        if (BRep_Tool::Surface(input, loc).IsNull()) return false;
        // Loops are read on the surface's own side, then turned to the face's.
        const TopoDS_Face fwd = withCurvesOnly(TopoDS::Face(input.Oriented(TopAbs_FORWARD)));
        BRepBuilderAPI_NurbsConvert conv(fwd, Standard_True);
        if (!conv.IsDone()) return false;
        const TopoDS_Shape converted = conv.Shape();
        if (converted.IsNull() || converted.ShapeType() != TopAbs_FACE) return false;
        const TopoDS_Face face = TopoDS::Face(converted);
        Handle(Geom_BSplineSurface) surface = clampedSurface(face);
        if (surface.IsNull()) return false;

        const TopoDS_Wire outer = BRepTools::OuterWire(fwd);
        std::vector<std::pair<int, std::vector<Coedge>>> loops;
        for (TopoDS_Iterator w(fwd); w.More(); w.Next()) {
            if (w.Value().ShapeType() != TopAbs_WIRE) continue;
            const TopoDS_Wire wire = TopoDS::Wire(w.Value());
            std::vector<Coedge> coedges = coedgesOf(wire, fwd, face, conv);
            for (size_t i = 0; i < coedges.size(); ++i) join(coedges[i], coedges[(i + 1) % coedges.size()], surface);
            loops.emplace_back(wire.IsSame(outer) ? 1 : 0, std::move(coedges));
        }

        // A reversed face faces away from its surface's u x v: u runs the other
        // way, and with it the loops, so that they keep the face on their left.
        if (input.Orientation() == TopAbs_REVERSED) {
            Standard_Real u1, u2, v1, v2;
            surface->Bounds(u1, u2, v1, v2);
            surface->UReverse();  // u becomes u1 + u2 - u
            for (auto& loop : loops) {
                std::reverse(loop.second.begin(), loop.second.end());
                for (Coedge& c : loop.second) {
                    for (Standard_Integer i = 1; i <= c.curve->NbPoles(); ++i) {
                        const gp_Pnt2d p = c.curve->Pole(i);
                        c.curve->SetPole(i, gp_Pnt2d(u1 + u2 - p.X(), p.Y()));
                    }
                    c.curve->Reverse();
                }
            }
        }

        store(surface, out.surface);
        for (const auto& loop : loops) {
            NurbsLoop l;
            l.outer = loop.first;
            for (const Coedge& c : loop.second) {
                l.curves.emplace_back();
                store(c.curve, l.curves.back());
            }
            out.loops.push_back(std::move(l));
        }
        return true;
    } catch (const Standard_Failure&) {
        out = NurbsFace();
        return false;
    }
}

}  // namespace dtk_occt
