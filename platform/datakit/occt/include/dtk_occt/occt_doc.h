// The OpenCASCADE side of the kit: an XCAF document (binary XCAF or STEP)
// turned into the kit's model of components, nodes, bodies and faces, with
// the tessellation and the NURBS forms the kit hands out.
#pragma once

#include <TDF_Label.hxx>
#include <TDocStd_Document.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Trsf.hxx>

#include <chrono>
#include <cstdint>
#include <istream>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace dtk_occt {

// Colour components 0..255, -1 when unset.
struct Rgba {
    int r = -1, g = -1, b = -1, a = -1;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// A visual material of the document: one render-information entry.
struct RenderInfo {
    std::string name;
    Rgba ambient, diffuse, specular;
    std::string texture;  // image file of the diffuse texture, empty when none
    double rotation = 0, uOffset = 0, vOffset = 0, uScale = 1, vScale = 1;
};

// Colour and visibility carried by a model element. Colour ids index the
// document's colour table (-1 none); render ids are 1-based (0 none).
struct Style {
    int colorId = -1;
    int renderId = 0;
    bool visible = true;
};

struct Face {
    TopoDS_Face face;  // located and oriented as in its shell
    Style style;
    bool hasStyle = false;
};

struct Shell {
    std::vector<Face> faces;
};

// A solid (one lump of one volume, its shells) or a set of free shells/faces
// (open shells); with no surfaces at all it is a mesh node instead.
struct Body {
    TopoDS_Shape shape;
    Style style;
    bool hasStyle = false;
    std::vector<Shell> lumpShells;  // shells of the solid's only volume
    std::vector<Shell> openShells;
    bool isSolid() const { return !lumpShells.empty(); }
};

// A face that carries only a triangulation (no surface): a mesh node.
struct MeshFace {
    TopoDS_Face face;
    Style style;
    bool hasStyle = false;
};

struct Prototype {
    std::string name;
    TopoDS_Shape shape;          // the part's own geometry (null for an assembly)
    std::vector<int> instances;  // children, in document order
    std::vector<Body> bodies;
    std::vector<MeshFace> meshes;
    Style style;
    bool hasStyle = false;
    bool hasGeometry() const { return !bodies.empty() || !meshes.empty(); }
};

struct Instance {
    std::string name;
    int prototype = -1;
    gp_Trsf placement;   // rigid part: rotation and translation
    double scale = 1.0;  // uniform scale kept beside the placement
    Style style;
    bool hasStyle = false;
};

enum class LengthUnit { Millimetre, Inch, Other };

// Triangles of one or more faces. Positions in the part's frame, normals per
// node (unit, towards the face's outside), texture coordinates from the
// surface parameters scaled to 0..1 over each face.
struct Mesh {
    std::vector<double> nodes;                // x, y, z
    std::vector<double> normals;              // x, y, z, one per node
    std::vector<float> uvs;                   // u, v, one per node (0, 0 where a face has none)
    bool textured = false;                    // some face gave texture coordinates
    std::vector<uint32_t> triangles;          // three node indices each
    std::vector<uint32_t> faceTriangleStart;  // first triangle of each face, plus the end
    size_t faceCount() const { return faceTriangleStart.empty() ? 0 : faceTriangleStart.size() - 1; }
};

struct NurbsSurface {
    int uDegree = 0, vDegree = 0;
    std::vector<double> uKnots, vKnots;  // distinct values
    std::vector<int> uMults, vMults;
    int nu = 0, nv = 0;
    std::vector<double> poles;    // x, y, z; u index fastest
    std::vector<double> weights;  // u index fastest
};

struct NurbsCurve {
    int degree = 0;
    std::vector<double> knots;
    std::vector<int> mults;
    std::vector<double> poles;  // u, v
    std::vector<double> weights;
    double first = 0, last = 0;
};

struct NurbsLoop {
    int outer = -1;                  // 1 outer boundary, 0 inner boundary, -1 unknown
    std::vector<NurbsCurve> curves;  // one per coedge with a (u, v) curve, in loop direction
};

struct NurbsFace {
    NurbsSurface surface;
    std::vector<NurbsLoop> loops;
};

// The defaults are what the plug-in's tolerance formula gives at its default
// quality, 0.2: linear 1 / (20 * 20 / 20 + 1), angular atan(2 / (20 + 0.1)).
struct Tolerances {
    double linear = 0.047619049;   // chordal deflection, model units (mm)
    double angular = 0.099176042;  // radians
    bool operator==(const Tolerances& o) const { return linear == o.linear && angular == o.angular; }
};

// What opening, reading or writing a document came to.
enum class DocStatus {
    Ok = 0,
    NoFile = 1,       // no such file, or one that cannot be created
    UnknownForm = 2,  // not a document of a known form, or no document given
    Damaged = 3,      // damaged or unreadable, or a read or write that failed
    Empty = 4,        // a document with nothing in it to show
};

class Document {
public:
    // A STEP file or a document in the "JT" form (see saveJt), told apart by
    // their first bytes: Ok and a document, or why not.
    static DocStatus open(const std::string& path, std::unique_ptr<Document>& out);
    // The "JT" form from a stream (the reader the fuzz target drives). A
    // payload that fails the structural checks, or whose reading outlasts the
    // time limit, is refused as Damaged.
    static DocStatus openJt(std::istream& in, std::unique_ptr<Document>& out);
    // Wraps an XCAF document built in memory.
    static DocStatus fromXcaf(const Handle(TDocStd_Document) & doc, std::unique_ptr<Document>& out);
    ~Document();

    const std::vector<Prototype>& prototypes() const { return prototypes_; }
    const std::vector<Instance>& instances() const { return instances_; }
    // Top-level components: prototype indices of the document's free shapes.
    const std::vector<int>& roots() const { return roots_; }
    const std::vector<Rgba>& colours() const { return colours_; }
    const std::vector<RenderInfo>& renders() const { return renders_; }  // id i+1 at i
    LengthUnit unit() const { return unit_; }
    const Handle(TDocStd_Document) & xcaf() const { return doc_; }

    // Meshes every prototype at the tolerances, in parallel over prototypes
    // (each prototype's shape by one thread, unless it has more than a
    // thread's share of all faces: then over its faces too; threads 1 meshes
    // everything on one thread). Faces already meshed at these tolerances are
    // kept, others re-meshed.
    void meshAll(const Tolerances& tol, unsigned threads = 0);
    // The same on worker threads, returning at once: a prototype's faces may be
    // read once awaitMeshed(prototype) returned (it meshes the prototype on the
    // calling thread when no worker has started it yet). Faces of prototypes
    // not awaited are not to be touched until finishMeshing.
    void startMeshing(const Tolerances& tol, unsigned threads = 0);
    void awaitMeshed(int prototype);
    void finishMeshing();
    struct MeshJobs;
    // Tessellation of faces (meshed on demand at the current tolerances);
    // false when a face gives no triangles.
    bool tessellate(const std::vector<TopoDS_Face>& faces, Mesh& out);
    // The faces that give triangles, together; the indices of those that give
    // none in `failed`. False when no face gives any.
    bool tessellateEach(const std::vector<TopoDS_Face>& faces, Mesh& out, std::vector<int>& failed);
    bool tessellateBody(const Body& body, Mesh& out);
    const Tolerances& tolerances() const { return tol_; }
    void setTolerances(const Tolerances& tol) { tol_ = tol; }

    // The NURBS form of a prototype's face (nurbsFace), null when it has none.
    // Faces are counted over the prototype's bodies, lump shells before open
    // shells. The first call has worker threads convert every part's faces
    // ahead of the caller, in document order, each part once its meshing is
    // done; prototypes of one shape share their forms. Call it for a
    // prototype once its faces may be read (awaitMeshed).
    std::shared_ptr<const NurbsFace> nurbsForm(int prototype, size_t face);
    struct NurbsJobs;

private:
    Document() = default;
    bool appendMeshed(const TopoDS_Face& face, Mesh& out) const;
    void stopMeshing();
    void startNurbs();
    void pauseNurbs();
    friend class ModelBuilder;

    Handle(TDocStd_Document) doc_;
    std::vector<Prototype> prototypes_;
    std::vector<Instance> instances_;
    std::vector<int> roots_;
    std::vector<Rgba> colours_;
    std::vector<RenderInfo> renders_;
    LengthUnit unit_ = LengthUnit::Millimetre;
    Tolerances tol_;
    std::vector<Tolerances> meshedAt_;  // per prototype; linear < 0 when not meshed
    bool ownsDoc_ = false;              // opened by the application, closed with the document
    std::shared_ptr<MeshJobs> jobs_;    // meshing under way, null when none
    std::shared_ptr<NurbsJobs> nurbs_;  // NURBS forms, null until first asked for
    // Meshing a face writes into the edges it shares with its neighbours:
    // held shared while a face is converted, alone while one is meshed on demand.
    mutable std::shared_mutex edges_;
};

// BRepMesh_IncrementalMesh over a shape (relative deflection off); answers
// its status flags. Large planar faces mesh several times faster than with
// BRepMesh's own settings, into the same triangles.
int brepMesh(const TopoDS_Shape& shape, double linear, double angular, bool parallel);

// The triangles a face carries already (a face of a mesh node), false when none.
bool faceTriangles(const TopoDS_Face& face, Mesh& out);

// NURBS form of a face after conversion; false when the face has no surface or
// the conversion fails.
bool nurbsFace(const TopoDS_Face& face, NurbsFace& out);

// Writes an XCAF document in the kit's "JT" form: OpenCASCADE's binary XCAF
// document behind a header with its length and checksum, so that a damaged
// file is refused before OpenCASCADE's reader (which is not hardened against
// damaged input) sees it.
DocStatus saveJt(const Handle(TDocStd_Document) & doc, const std::string& path);
// The same bytes, in memory.
DocStatus encodeJt(const Handle(TDocStd_Document) & doc, std::string& bytes);
// The bytes of the "JT" form around a binary XCAF payload.
std::string jtContainer(const std::string& payload);
// How long OpenCASCADE's reader may take over one "JT" document before the
// open counts as failed (60 s unless set). The reader stops at its next
// progress step, so no reading goes on behind a failed open.
void setJtReadTimeLimit(std::chrono::milliseconds limit);
// Reads a STEP file into a new XCAF document (names, colours, layers, visibility),
// geometry in millimetres; the file's length unit in `unit`.
DocStatus readStep(const std::string& path, Handle(TDocStd_Document) & doc, LengthUnit* unit = nullptr);

// How readStep heals the shapes it reads: after the transfer, the parts on
// worker threads (the default), or inside the transfer, one part after the
// other, as OpenCASCADE's translator does by itself. Same shapes either way.
enum class StepHealing { Deferred, Inline };
void setStepHealing(StepHealing mode);

// What the last deferred healing did: the shapes it healed, how many came out
// changed, the face labels (colours, names) it moved onto healed faces and
// the threads it ran on.
struct StepHealingStats {
    size_t shapes = 0;
    size_t changed = 0;
    size_t faces = 0;
    unsigned threads = 0;
};
StepHealingStats lastStepHealing();
// The name a label carries (TDataStd_Name), in UTF-8; empty when none.
std::string labelName(const TDF_Label& label);

// A new, empty XCAF document of the binary XCAF form. Documents made here or
// by readStep stay open in the process's application until closed.
Handle(TDocStd_Document) newXcafDocument();
void closeXcafDocument(Handle(TDocStd_Document) & doc);

}  // namespace dtk_occt
