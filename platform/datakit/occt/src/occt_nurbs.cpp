// NURBS forms of faces: the converted surface and the (u, v) curves of the
// converted face's loops.
#include "dtk_occt/occt_doc.h"

#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <Geom2dConvert.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Wire.hxx>

namespace dtk_occt {

namespace {

bool surfaceOf(const TopoDS_Face& face, NurbsSurface& out) {
  Handle(Geom_Surface) s = BRep_Tool::Surface(face);
  if (s.IsNull()) return false;
  Handle(Geom_BSplineSurface) bs = Handle(Geom_BSplineSurface)::DownCast(s);
  bs = bs.IsNull() ? GeomConvert::SurfaceToBSplineSurface(s)
                   : Handle(Geom_BSplineSurface)::DownCast(bs->Copy());
  if (bs.IsNull()) return false;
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
  return true;
}

// The coedge's (u, v) curve running in the loop's direction, false when the
// coedge has none.
bool curveOf(const TopoDS_Edge& edge, const TopoDS_Face& face, NurbsCurve& out) {
  try {
    Standard_Real first = 0, last = 0;
    Handle(Geom2d_Curve) c = BRep_Tool::CurveOnSurface(edge, face, first, last);
    if (c.IsNull() || !(last > first)) return false;
    Handle(Geom2d_BSplineCurve) bs =
        Geom2dConvert::CurveToBSplineCurve(new Geom2d_TrimmedCurve(c, first, last));
    if (bs.IsNull()) return false;
    if (bs->IsPeriodic()) bs->SetNotPeriodic();
    const int order = bs->Degree() + 1;
    if (bs->Multiplicity(1) < order || bs->Multiplicity(bs->NbKnots()) < order) bs->Segment(first, last);
    if (edge.Orientation() == TopAbs_REVERSED) bs->Reverse();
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
    return true;
  } catch (const Standard_Failure&) {
    return false;
  }
}

}  // namespace

bool nurbsFace(const TopoDS_Face& input, NurbsFace& out) {
  out = NurbsFace();
  try {
    TopLoc_Location loc;
    if (BRep_Tool::Surface(input, loc).IsNull()) return false;
    // Loops are read on the face's own side of its surface.
    const TopoDS_Face fwd = TopoDS::Face(input.Oriented(TopAbs_FORWARD));
    BRepBuilderAPI_NurbsConvert conv(fwd, Standard_True);
    if (!conv.IsDone()) return false;
    const TopoDS_Shape converted = conv.Shape();
    if (converted.IsNull() || converted.ShapeType() != TopAbs_FACE) return false;
    const TopoDS_Face face = TopoDS::Face(converted);
    if (!surfaceOf(face, out.surface)) return false;

    const TopoDS_Wire outer = BRepTools::OuterWire(face);
    for (TopoDS_Iterator w(face); w.More(); w.Next()) {
      if (w.Value().ShapeType() != TopAbs_WIRE) continue;
      const TopoDS_Wire wire = TopoDS::Wire(w.Value());
      NurbsLoop loop;
      loop.outer = wire.IsSame(outer) ? 1 : 0;
      int edges = 0;
      for (BRepTools_WireExplorer e(wire, face); e.More(); e.Next()) {
        ++edges;
        NurbsCurve c;
        if (curveOf(e.Current(), face, c)) loop.curves.push_back(std::move(c));
      }
      if (edges == 0) {
        // Not a connected chain: take the coedges in stored order.
        for (TopoDS_Iterator e(wire); e.More(); e.Next()) {
          if (e.Value().ShapeType() != TopAbs_EDGE) continue;
          NurbsCurve c;
          if (curveOf(TopoDS::Edge(e.Value()), face, c)) loop.curves.push_back(std::move(c));
        }
      }
      out.loops.push_back(std::move(loop));
    }
    return true;
  } catch (const Standard_Failure&) {
    out = NurbsFace();
    return false;
  }
}

}  // namespace dtk_occt
