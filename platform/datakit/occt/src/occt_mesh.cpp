// Tessellation: BRepMesh over whole prototypes, in parallel, and the
// triangles of faces read back with normals and texture coordinates.
#include "dtk_occt/occt_doc.h"
#include "occt_jobs.h"

#include <BRepGProp.hxx>
#include <IMeshData_Status.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Precision.hxx>
#include <Poly_Triangulation.hxx>
#include <RWMesh_FaceIterator.hxx>
#include <Standard_Failure.hxx>
#include <StdPrs_ToolTriangulatedShape.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace dtk_occt {

namespace {

// `parallel`: over the shape's faces on OpenCASCADE's own thread pool, which
// runs a job on the calling thread alone while its threads are all taken.
void meshShape(const TopoDS_Shape& shape, const Tolerances& tol, bool parallel) {
    // Faces that already carry triangles are skipped by BRepMesh, so earlier
    // meshes (other tolerances, or stored in the file) go first. Faces that
    // have nothing but triangles keep them.
    BRepTools::Clean(shape);
    brepMesh(shape, tol.linear, tol.angular, parallel);
    // Normals now, on this thread, rather than per node when the faces are read.
    for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
        const TopoDS_Face& f = TopoDS::Face(e.Current());
        TopLoc_Location loc;
        const Handle(Poly_Triangulation)& t = BRep_Tool::Triangulation(f, loc);
        if (!t.IsNull() && !t->HasNormals() && t->HasUVNodes()) StdPrs_ToolTriangulatedShape::ComputeNormals(f, t);
    }
}

// Appends the triangles of one face; false when it has none.
bool appendFace(const TopoDS_Face& face, Mesh& out) {
    RWMesh_FaceIterator it(face);
    if (!it.More() || it.IsEmptyMesh() || it.NbTriangles() < 1) return false;
    const Standard_Integer lower = it.NodeLower(), upper = it.NodeUpper();
    const size_t base = out.nodes.size() / 3;
    const bool uv = it.HasTexCoords();
    out.textured = out.textured || uv;
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    if (uv) {
        u0 = v0 = 1e300;
        u1 = v1 = -1e300;
        for (Standard_Integer n = lower; n <= upper; ++n) {
            const gp_Pnt2d p = it.NodeTexCoord(n);
            u0 = std::min(u0, p.X());
            u1 = std::max(u1, p.X());
            v0 = std::min(v0, p.Y());
            v1 = std::max(v1, p.Y());
        }
    }
    const double du = u1 - u0 > 1e-300 ? 1.0 / (u1 - u0) : 0.0;
    const double dv = v1 - v0 > 1e-300 ? 1.0 / (v1 - v0) : 0.0;
    for (Standard_Integer n = lower; n <= upper; ++n) {
        const gp_Pnt p = it.NodeTransformed(n);
        out.nodes.insert(out.nodes.end(), {p.X(), p.Y(), p.Z()});
        gp_Dir d(0, 0, 1);
        try {
            d = it.NormalTransformed(n);
        } catch (const Standard_Failure&) {
            // a degenerate point of the surface: keep the placeholder
        }
        out.normals.insert(out.normals.end(), {d.X(), d.Y(), d.Z()});
        if (uv) {
            const gp_Pnt2d t = it.NodeTexCoord(n);
            out.uvs.push_back(static_cast<float>((t.X() - u0) * du));
            out.uvs.push_back(static_cast<float>((t.Y() - v0) * dv));
        } else {
            out.uvs.push_back(0.0f);
            out.uvs.push_back(0.0f);
        }
    }
    for (Standard_Integer t = it.ElemLower(); t <= it.ElemUpper(); ++t) {
        Standard_Integer a, b, c;
        it.TriangleOriented(t).Get(a, b, c);
        // Indices out of range come only from a broken file: drop the triangle.
        if (a < lower || b < lower || c < lower || a > upper || b > upper || c > upper) continue;
        out.triangles.push_back(static_cast<uint32_t>(base + static_cast<size_t>(a - lower)));
        out.triangles.push_back(static_cast<uint32_t>(base + static_cast<size_t>(b - lower)));
        out.triangles.push_back(static_cast<uint32_t>(base + static_cast<size_t>(c - lower)));
    }
    out.faceTriangleStart.push_back(static_cast<uint32_t>(out.triangles.size() / 3));
    return true;
}

bool hasTriangles(const TopoDS_Face& f) {
    TopLoc_Location loc;
    const Handle(Poly_Triangulation)& t = BRep_Tool::Triangulation(f, loc);
    return !t.IsNull() && t->NbTriangles() > 0;
}

// A face the mesher gave nothing for although its boundary is whole: when its
// area is no more than its tolerance times its boundary's length, it is valid
// and merely has nothing to show.
bool hasNoArea(const TopoDS_Face& face, int meshFlags) {
    if (meshFlags & (IMeshData_OpenWire | IMeshData_SelfIntersectingWire)) return false;
    GProp_GProps boundary;
    BRepGProp::LinearProperties(face, boundary);
    if (!(boundary.Mass() > 0)) return false;  // unbounded
    GProp_GProps area;
    BRepGProp::SurfaceProperties(face, area);
    const double tol = std::max(BRep_Tool::Tolerance(face), Precision::Confusion());
    return std::fabs(area.Mass()) <= tol * boundary.Mass();
}

void clear(Mesh& m) {
    m.nodes.clear();
    m.normals.clear();
    m.uvs.clear();
    m.triangles.clear();
    m.faceTriangleStart.assign(1, 0);
    m.textured = false;
}

}  // namespace

bool faceTriangles(const TopoDS_Face& face, Mesh& out) {
    clear(out);
    try {
        return appendFace(face, out);
    } catch (const Standard_Failure&) {
        clear(out);
        return false;
    }
}

// One job per distinct shape, each run once, by a worker or by the thread
// that waits for it.
struct Document::MeshJobs : WorkerJobs {
    Tolerances tol;
    std::vector<int> jobs;       // prototype meshed by each job, in document order
    std::vector<char> parallel;  // per job: meshed over its faces in parallel
    std::vector<int> jobOf;      // per prototype: the job meshing its shape, -1 none
};

namespace {

// Runs job j unless some thread has taken it; true when it ran here.
bool claim(Document::MeshJobs& m, const std::vector<Prototype>& prototypes, size_t j) {
    int expected = 0;
    if (!m.state[j].compare_exchange_strong(expected, 1)) return false;
    try {
        meshShape(prototypes[static_cast<size_t>(m.jobs[j])].shape, m.tol, m.parallel[j] != 0);
    } catch (...) {
        // faces left without triangles fail their own tessellation later
    }
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        m.state[j] = 2;
    }
    m.done.notify_all();
    return true;
}

}  // namespace

void Document::startMeshing(const Tolerances& tol, unsigned threads) {
    finishMeshing();
    tol_ = tol;
    auto m = std::make_shared<MeshJobs>();
    m->tol = tol;
    m->jobOf.assign(prototypes_.size(), -1);
    // A shape is never meshed by two threads: prototypes sharing one share its job.
    // Jobs stay in document order, the order in which a walk of the tree first
    // meets the parts: the walk then follows right behind the meshing instead
    // of waiting for the parts the workers would take last.
    std::unordered_map<const void*, int> jobOfShape;
    for (size_t p = 0; p < prototypes_.size(); ++p) {
        if (meshedAt_[p] == tol || prototypes_[p].shape.IsNull()) continue;
        const void* key = prototypes_[p].shape.TShape().get();
        if (jobOfShape.emplace(key, static_cast<int>(m->jobs.size())).second) m->jobs.push_back(static_cast<int>(p));
    }
    for (size_t p = 0; p < prototypes_.size(); ++p) {
        if (prototypes_[p].shape.IsNull()) continue;
        const auto j = jobOfShape.find(prototypes_[p].shape.TShape().get());
        if (j != jobOfShape.end()) m->jobOf[p] = j->second;
        meshedAt_[p] = tol;
    }
    m->resetStates(m->jobs.size());
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    // A part with more than a thread's share of all faces would keep one core
    // busy long after the others ran dry: its faces are meshed in parallel.
    // Parts below that share keep one thread each, as many parts do best.
    std::vector<size_t> faces(m->jobs.size(), 0);
    size_t total = 0;
    for (size_t j = 0; j < m->jobs.size(); ++j) {
        for (TopExp_Explorer e(prototypes_[static_cast<size_t>(m->jobs[j])].shape, TopAbs_FACE); e.More(); e.Next())
            ++faces[j];
        total += faces[j];
    }
    m->parallel.assign(m->jobs.size(), 0);
    for (size_t j = 0; j < m->jobs.size(); ++j)
        m->parallel[j] = threads > 1 && faces[j] * threads > total && faces[j] > 1;
    jobs_ = m;
    threads = std::min<unsigned>(threads, static_cast<unsigned>(m->jobs.size()));
    if (threads <= 1) return;  // the waiting thread does the work
    MeshJobs* raw = m.get();
    const std::vector<Prototype>* prototypes = &prototypes_;
    try {
        for (unsigned t = 0; t < threads; ++t)
            m->pool.emplace_back([raw, prototypes] {
                for (size_t j; !raw->cancel && (j = raw->next.fetch_add(1)) < raw->jobs.size();)
                    claim(*raw, *prototypes, j);
            });
    } catch (const std::system_error&) {
        // fewer workers; the waiting thread does the rest
    }
}

void Document::awaitMeshed(int prototype) {
    if (!jobs_ || prototype < 0 || static_cast<size_t>(prototype) >= jobs_->jobOf.size()) return;
    const int j = jobs_->jobOf[static_cast<size_t>(prototype)];
    if (j < 0 || claim(*jobs_, prototypes_, static_cast<size_t>(j))) return;
    std::unique_lock<std::mutex> lock(jobs_->mutex);
    jobs_->done.wait(lock, [&] { return jobs_->state[static_cast<size_t>(j)] == 2; });
}

void Document::finishMeshing() {
    pauseNurbs();  // its workers read jobs_
    if (!jobs_) return;
    for (size_t j = 0; j < jobs_->jobs.size(); ++j) claim(*jobs_, prototypes_, j);
    jobs_->join();
    jobs_.reset();
}

// A document going away does not wait for parts nobody will read.
void Document::stopMeshing() {
    pauseNurbs();
    if (!jobs_) return;
    jobs_->cancel = true;
    jobs_->join();
    jobs_.reset();
}

void Document::meshAll(const Tolerances& tol, unsigned threads) {
    startMeshing(tol, threads);
    finishMeshing();
}

// Meshes a face on demand and appends its triangles; on failure `out` is
// left as it was.
bool Document::appendMeshed(const TopoDS_Face& face, Mesh& out) const {
    const size_t nodes = out.nodes.size(), normals = out.normals.size(), uvs = out.uvs.size(),
                 triangles = out.triangles.size(), faces = out.faceTriangleStart.size();
    const bool textured = out.textured;
    try {
        int flags = 0;
        if (!hasTriangles(face)) {
            std::unique_lock<std::shared_mutex> lock(edges_);
            flags = brepMesh(face, tol_.linear, tol_.angular, false);
        }
        if (appendFace(face, out)) return true;
        // An empty face is there, without triangles.
        if (!hasTriangles(face) && hasNoArea(face, flags)) {
            out.faceTriangleStart.push_back(static_cast<uint32_t>(out.triangles.size() / 3));
            return true;
        }
    } catch (const Standard_Failure&) {
    }
    out.nodes.resize(nodes);
    out.normals.resize(normals);
    out.uvs.resize(uvs);
    out.triangles.resize(triangles);
    out.faceTriangleStart.resize(faces);
    out.textured = textured;
    return false;
}

bool Document::tessellate(const std::vector<TopoDS_Face>& faces, Mesh& out) {
    clear(out);
    for (const TopoDS_Face& f : faces)
        if (!appendMeshed(f, out)) {
            clear(out);
            return false;
        }
    return !faces.empty();
}

bool Document::tessellateEach(const std::vector<TopoDS_Face>& faces, Mesh& out, std::vector<int>& failed) {
    clear(out);
    failed.clear();
    for (size_t i = 0; i < faces.size(); ++i)
        if (!appendMeshed(faces[i], out)) failed.push_back(static_cast<int>(i));
    return out.faceCount() > 0;
}

bool Document::tessellateBody(const Body& body, Mesh& out) {
    std::vector<TopoDS_Face> faces;
    for (const auto* shells : {&body.lumpShells, &body.openShells})
        for (const Shell& s : *shells)
            for (const Face& f : s.faces) faces.push_back(f.face);
    return tessellate(faces, out);
}

}  // namespace dtk_occt
