// BRepMesh with a coarser grid of circumcircles for planar faces.
//
// BRepMesh's Delaunay keeps the circumcircles of its triangles in a grid of
// cells and asks the cell of each new node for the circles around it. The
// triangles that reach out to the enclosing super-triangle have huge circles
// that cover every cell; a plate with hundreds of holes makes thousands of
// them, each added to every cell and checked again in every cell, so the
// grid BRepMesh picks for such a face (2^log10(nodes) cells a side) costs
// far more than it saves. A cell lists its circles newest first whatever its
// size, and a node's cell holds every circle around the node, so any grid
// hands the mesher the same circles in the same order: the triangles come
// out the same, node for node.
#include "dtk_occt/occt_doc.h"

#include <BRepMesh_Context.hxx>
#include <BRepMesh_DefaultRangeSplitter.hxx>
#include <BRepMesh_DelaunayBaseMeshAlgo.hxx>
#include <BRepMesh_DelaunayNodeInsertionMeshAlgo.hxx>
#include <BRepMesh_FaceDiscret.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepMesh_MeshAlgoFactory.hxx>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace dtk_occt {

namespace {

// The algorithm BRepMesh runs on a plane, with fewer cells: about a third of
// the square root of the nodes, at least 5 x 5 (BRepMesh's own floor), shaped
// like the face's parameter range, never more than BRepMesh's own.
class PlaneMeshAlgo
    : public BRepMesh_DelaunayNodeInsertionMeshAlgo<BRepMesh_DefaultRangeSplitter, BRepMesh_DelaunayBaseMeshAlgo> {
protected:
    std::pair<Standard_Integer, Standard_Integer> getCellsCount(const Standard_Integer nodes) override {
        const std::pair<Standard_Integer, Standard_Integer> stock =
            BRepMesh_DelaunayNodeInsertionMeshAlgo::getCellsCount(nodes);
        const std::pair<double, double>& u = getRangeSplitter().GetRangeU();
        const std::pair<double, double>& v = getRangeSplitter().GetRangeV();
        const double w = u.second - u.first, h = v.second - v.first;
        if (!(w > 0) || !(h > 0) || !std::isfinite(w / h)) return stock;
        const double cells = std::max(25.0, std::sqrt(static_cast<double>(nodes)) / 3);
        const double across = std::sqrt(cells * w / h), up = std::sqrt(cells * h / w);
        const auto count = [](double want, Standard_Integer own) {
            if (own < 1 || !(want < own)) return own;
            return std::max<Standard_Integer>(1, static_cast<Standard_Integer>(want));
        };
        return {count(across, stock.first), count(up, stock.second)};
    }
};

class MeshAlgoFactory : public IMeshTools_MeshAlgoFactory {
public:
    Handle(IMeshTools_MeshAlgo)
        GetAlgo(const GeomAbs_SurfaceType type, const IMeshTools_Parameters& parameters) const override {
        if (type == GeomAbs_Plane && parameters.InternalVerticesMode) return new PlaneMeshAlgo();
        return stock_->GetAlgo(type, parameters);
    }

private:
    Handle(BRepMesh_MeshAlgoFactory) stock_ = new BRepMesh_MeshAlgoFactory();
};

}  // namespace

int brepMesh(const TopoDS_Shape& shape, double linear, double angular, bool parallel) {
    BRepMesh_IncrementalMesh mesh;
    mesh.SetShape(shape);
    IMeshTools_Parameters& p = mesh.ChangeParameters();
    p.Deflection = linear;
    p.Angle = angular;
    p.Relative = false;
    p.InParallel = parallel;
    // OpenCASCADE's variable for another algorithm is left to OpenCASCADE.
    if (std::getenv("CSF_MeshAlgo") != nullptr) {
        mesh.Perform();
    } else {
        Handle(BRepMesh_Context) context = new BRepMesh_Context();
        context->SetFaceDiscret(new BRepMesh_FaceDiscret(new MeshAlgoFactory()));
        mesh.Perform(context);
    }
    return mesh.GetStatusFlags();
}

}  // namespace dtk_occt
