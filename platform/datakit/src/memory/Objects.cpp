/*
 * Implements the in-memory model objects as plain lists that are filled directly or through small
 * builder methods and read back by index. An index past the end gives an empty handle, except in
 * Shell::GetFace, which returns an error status. The builders create the objects in between, so
 * Lump::Of turns a list of faces into a lump with one volume and one shell.
 */
#include "datakit/memory/MemoryKit.h"

namespace dtk {
namespace mem {

namespace {
template <class T>
T at(const std::vector<T>& list, uint32_t i) {
    return i < list.size() ? list[i] : T();
}
}  // namespace

Dtk_SmartPtr<Curve> Curve::Of(Dtk_NurbsCurvePtr form) {
    auto curve = Dtk_Make<Curve>();
    curve->nurbs = std::move(form);
    return curve;
}

Dtk_CoedgePtr Loop::GetCoedge(uint32_t i) const { return at(coedges, i); }

void Loop::AddCurve(const Dtk_CurvePtr& curve) {
    auto coedge = Dtk_Make<Coedge>();
    coedge->uvCurve = curve;
    coedges.push_back(coedge);
}

Dtk_SmartPtr<Surface> Surface::Of(Dtk_NurbsSurfacePtr form) {
    auto surface = Dtk_Make<Surface>();
    surface->nurbs = std::move(form);
    return surface;
}

Dtk_SurfacePtr Face::GetGeom(bool fitToFace) const {
    // Records how the geometry was asked for; the flag has no effect on the result. The method is
    // const, so both fields must stay mutable.
    ++geomRequests;
    lastFitToFace = fitToFace;
    return surface;
}

Dtk_LoopPtr Face::GetLoop(uint32_t i) const { return at(loops, i); }

Dtk_SmartPtr<Loop> Face::AddLoop(Dtk_OuterInfo outer) {
    auto loop = Dtk_Make<Loop>();
    loop->outer = outer;
    loops.push_back(loop);
    return loop;
}

Dtk_ErrorStatus Shell::GetFace(uint32_t i, Dtk_FacePtr& face, bool& orientation) const {
    if (i >= faces.size()) return dtkErrorOutOfRange;
    face = faces[i];
    // orientations may be shorter than faces: a face without an entry reports true, which lets
    // Lump::Of leave the list empty.
    orientation = i < orientations.size() ? orientations[i] : true;
    return dtkNoError;
}

Dtk_ShellPtr Volume::GetShell(uint32_t i) const { return at(shells, i); }
Dtk_VolumePtr Lump::GetVolume(uint32_t i) const { return at(volumes, i); }

Dtk_SmartPtr<Lump> Lump::Of(const std::vector<Dtk_FacePtr>& faces) {
    auto shell = Dtk_Make<Shell>();
    shell->faces = faces;
    auto volume = Dtk_Make<Volume>();
    volume->shells.push_back(shell);
    auto lump = Dtk_Make<Lump>();
    lump->volumes.push_back(volume);
    return lump;
}

Dtk_LumpPtr Body::GetLump(uint32_t i) const { return at(lumps, i); }
Dtk_ShellPtr Body::GetOpenShell(uint32_t i) const { return at(openShells, i); }
Dtk_NodePtr Node::GetChild(uint32_t i) const { return at(children, i); }
Dtk_ComponentPtr Component::GetChild(uint32_t i) const { return at(children, i); }

}  // namespace mem
}  // namespace dtk
