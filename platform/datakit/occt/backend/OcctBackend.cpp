// The kit's backend over OpenCASCADE: documents the JT replacement wrote
// (binary XCAF) or STEP files, read through dtk_occt::Document.
#include "datakit/occt/OcctBackend.h"

#include "datakit/Dtk_Backend.h"
#include "datakit/datakit.h"
#include "dtk_occt/occt_doc.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

using dtk_occt::Document;
using DocPtr = std::shared_ptr<Document>;

// An unstyled element gets a bare Dtk_Info, so callers can tell "nothing set" from a set value.
// The two ids have different empty values: colour ids start at 0 with -1 for none, render ids
// start at 1 with 0 for none. A style of colorId 0, renderId 0, visible sets the colour id and
// nothing else.
Dtk_InfoPtr infoOf(const dtk_occt::Style& s, bool styled) {
    auto info = Dtk_Make<Dtk_Info>();
    if (styled) {
        if (s.colorId >= 0) info->SetColorId(s.colorId);
        if (s.renderId > 0) info->SetRenderInfosId(s.renderId);
        if (!s.visible) info->SetBlankedStatus(1);
    }
    return info;
}

// Distinct knot values and their repeat counts stay two parallel lists: values 0, 1 with
// multiplicities 4, 4 describe one cubic span. Counts are narrowed to 8 bits, so they must stay
// below 256.
Dtk_KnotVector knotsOf(const std::vector<double>& values, const std::vector<int>& mults) {
    Dtk_KnotVector k;
    k.values = values;
    for (int m : mults) k.multiplicities.push_back(static_cast<uint8_t>(m));
    return k;
}

// Unset components (-1) pass through unchanged; nothing is clamped or filled in here.
Dtk_RGB rgbOf(const dtk_occt::Rgba& c) { return Dtk_RGB(c.r, c.g, c.b, c.a); }

// --- exact geometry -------------------------------------------------------

class Curve : public Dtk_Curve {
public:
    explicit Curve(dtk_occt::NurbsCurve c) : c_(std::move(c)) {}
    // Lifts the flat (u, v) poles into points with z = 0, because the kit has one NURBS curve type
    // for plane and space. Data that the Dtk_NurbsCurve constructor rejects with invalid_argument
    // comes back as null, so callers must check the result.
    Dtk_NurbsCurvePtr ToNurbs() const override {
        std::vector<Dtk_pnt> points;
        // Testing i + 1 against the size, rather than subtracting from it, keeps an empty list
        // from wrapping around in unsigned arithmetic. Four numbers give two points.
        for (size_t i = 0; i + 1 < c_.poles.size(); i += 2) points.emplace_back(c_.poles[i], c_.poles[i + 1], 0.0);
        try {
            return Dtk_Make<Dtk_NurbsCurve>(static_cast<uint8_t>(c_.degree), knotsOf(c_.knots, c_.mults),
                                            std::move(points), c_.weights, c_.first, c_.last);
        } catch (const std::invalid_argument&) {
            return nullptr;
        }
    }

private:
    dtk_occt::NurbsCurve c_;
};

class Coedge : public Dtk_Coedge {
public:
    explicit Coedge(Dtk_CurvePtr c) : curve_(std::move(c)) {}
    Dtk_CurvePtr GetUVCurve() const override { return curve_; }

private:
    Dtk_CurvePtr curve_;
};

// Takes copies of its curves, so a loop stays valid after the NurbsFace it was built from is gone.
// An outer flag other than 1 or 0 becomes Dtk_OuterUnset, which leaves the question open for the
// caller.
class Loop : public Dtk_Loop {
public:
    explicit Loop(const dtk_occt::NurbsLoop& l)
        : outer_(l.outer == 1   ? Dtk_OuterSet
                 : l.outer == 0 ? Dtk_OuterClear
                                : Dtk_OuterUnset) {
        for (const auto& c : l.curves) coedges_.push_back(Dtk_Make<Coedge>(Dtk_Make<Curve>(c)));
    }
    Dtk_OuterInfo GetOuterInfo() const override { return outer_; }
    uint32_t GetNumCoedges() const override { return static_cast<uint32_t>(coedges_.size()); }
    Dtk_CoedgePtr GetCoedge(uint32_t i) const override { return i < coedges_.size() ? coedges_[i] : Dtk_CoedgePtr(); }

private:
    Dtk_OuterInfo outer_;
    std::vector<Dtk_CoedgePtr> coedges_;
};

// Shares ownership of the whole converted face instead of copying the surface, so it may outlive
// the Face that handed it out.
class Surface : public Dtk_Surface {
public:
    explicit Surface(std::shared_ptr<const dtk_occt::NurbsFace> f) : f_(std::move(f)) {}
    Dtk_NurbsSurfacePtr ToNurbs() const override {
        const dtk_occt::NurbsSurface& s = f_->surface;
        std::vector<Dtk_pnt> points;
        // Poles are taken in stored order, u index fastest, and the weights go along in that same
        // order. Reordering one without the other would pair weights with the wrong points.
        for (size_t i = 0; i + 2 < s.poles.size(); i += 3)
            points.emplace_back(s.poles[i], s.poles[i + 1], s.poles[i + 2]);
        try {
            return Dtk_Make<Dtk_NurbsSurface>(static_cast<uint8_t>(s.uDegree), static_cast<uint8_t>(s.vDegree),
                                              knotsOf(s.uKnots, s.uMults), knotsOf(s.vKnots, s.vMults),
                                              std::move(points), s.weights);
        } catch (const std::invalid_argument&) {
            return nullptr;
        }
    }

private:
    std::shared_ptr<const dtk_occt::NurbsFace> f_;
};

// --- topology -------------------------------------------------------------

class Face : public Dtk_Face {
public:
    // Face `index` of prototype `prototype`, counted as the document counts them.
    Face(DocPtr doc, const dtk_occt::Face& f, int prototype, size_t index)
        : doc_(std::move(doc)),
          face_(f.face),
          info_(infoOf(f.style, f.hasStyle)),
          prototype_(prototype),
          index_(index) {}
    Dtk_InfoPtr GetInfos() const override { return info_; }
    Dtk_SurfacePtr GetGeom(bool) const override {
        // The converted surface is bounded by the face's own range already.
        const auto n = nurbs();
        return n ? Dtk_SurfacePtr(Dtk_Make<Surface>(n)) : Dtk_SurfacePtr();
    }
    // A face without a NURBS form reports no loops, matching the null surface from GetGeom; zero
    // loops alone therefore doesn't mean an untrimmed face.
    uint32_t GetNumLoops() const override {
        const auto n = nurbs();
        return n ? static_cast<uint32_t>(n->loops.size()) : 0;
    }
    Dtk_LoopPtr GetLoop(uint32_t i) const override {
        const auto n = nurbs();
        if (!n || i >= n->loops.size()) return nullptr;
        // Built anew per call: asking twice for the same loop gives two distinct objects, so don't
        // compare loops by pointer.
        return Dtk_Make<Loop>(n->loops[i]);
    }
    // The OpenCASCADE face and its document, which the backend's tessellation methods need after
    // casting a Dtk_Face back to this class.
    const TopoDS_Face& shape() const { return face_; }
    const DocPtr& doc() const { return doc_; }

private:
    // Null when the face has no NURBS form; the document converts each face once.
    std::shared_ptr<const dtk_occt::NurbsFace> nurbs() const {
        // The flag is separate from the pointer because null is a valid answer: without it, a face
        // with no NURBS form would ask the document again on each call. The cache is filled inside
        // const methods without a lock, so a Face object should be used by one thread at a time.
        if (!tried_) {
            // nurbsForm may be called once the prototype's faces may be read. That holds here
            // because Component::read awaits the meshing before it creates any Face.
            nurbs_ = doc_->nurbsForm(prototype_, index_);
            tried_ = true;
        }
        return nurbs_;
    }

    // Shared ownership: a caller holding just a face still keeps the document, and with it the
    // NURBS forms, alive.
    DocPtr doc_;
    TopoDS_Face face_;
    Dtk_InfoPtr info_;
    int prototype_;
    size_t index_;
    mutable bool tried_ = false;
    mutable std::shared_ptr<const dtk_occt::NurbsFace> nurbs_;
};

class Shell : public Dtk_Shell {
public:
    // `index`: the prototype's count of faces before this shell, moved past it.
    Shell(const DocPtr& doc, const dtk_occt::Shell& s, int prototype, size_t& index) {
        for (const auto& f : s.faces) {
            // The running index must follow the document's own count, or a face would fetch
            // another face's NURBS form. With shells of 6 and 2 faces starting at 0, the faces get
            // 0 to 5 and 6 to 7, and the next shell starts at 8.
            faces_.push_back(Dtk_Make<Face>(doc, f, prototype, index++));
            // Anything but TopAbs_REVERSED counts as forward, including the internal and external
            // orientations.
            forward_.push_back(f.face.Orientation() != TopAbs_REVERSED);
        }
    }
    uint32_t GetNumFaces() const override { return static_cast<uint32_t>(faces_.size()); }
    // Out of range, both output arguments are left as the caller passed them.
    Dtk_ErrorStatus GetFace(uint32_t i, Dtk_FacePtr& face, bool& orientation) const override {
        if (i >= faces_.size()) return dtkErrorOutOfRange;
        face = faces_[i];
        orientation = forward_[i];
        return dtkNoError;
    }
    void collect(std::vector<Dtk_FacePtr>& out) const { out.insert(out.end(), faces_.begin(), faces_.end()); }

private:
    std::vector<Dtk_FacePtr> faces_;
    // Parallel to faces_: entry i is the orientation of face i.
    std::vector<bool> forward_;
};
typedef Dtk_SmartPtr<Shell> ShellPtr;

class Volume : public Dtk_Volume {
public:
    explicit Volume(std::vector<ShellPtr> shells) : shells_(std::move(shells)) {}
    uint32_t GetNumShells() const override { return static_cast<uint32_t>(shells_.size()); }
    Dtk_ShellPtr GetShell(uint32_t i) const override { return i < shells_.size() ? shells_[i] : Dtk_ShellPtr(); }

private:
    std::vector<ShellPtr> shells_;
};

class Lump : public Dtk_Lump {
public:
    explicit Lump(Dtk_VolumePtr v) : volume_(std::move(v)) {}
    uint32_t GetNumVolumes() const override { return 1; }
    Dtk_VolumePtr GetVolume(uint32_t i) const override { return i == 0 ? volume_ : Dtk_VolumePtr(); }

private:
    Dtk_VolumePtr volume_;
};

class Body : public Dtk_Body {
public:
    Body(const DocPtr& doc, const dtk_occt::Body& b, int prototype, size_t& index)
        : info_(infoOf(b.style, b.hasStyle)) {
        std::vector<ShellPtr> lumpShells;
        // Lump shells have to be built before the open shells below, since both advance the same
        // index and the document counts lump shells first.
        for (const auto& s : b.lumpShells) lumpShells.push_back(Dtk_Make<Shell>(doc, s, prototype, index));
        for (const auto& s : lumpShells) s->collect(faces_);
        // The lump shells together form one volume of one lump, so a body has either no lump or
        // one. A solid with an outer shell and one cavity shell gives 1 lump, 1 volume, 2 shells.
        if (!lumpShells.empty()) lumps_.push_back(Dtk_Make<Lump>(Dtk_Make<Volume>(lumpShells)));
        for (const auto& s : b.openShells) {
            open_.push_back(Dtk_Make<Shell>(doc, s, prototype, index));
            open_.back()->collect(faces_);
        }
    }
    Dtk_InfoPtr GetInfos() const override { return info_; }
    uint32_t GetNumLumps() const override { return static_cast<uint32_t>(lumps_.size()); }
    Dtk_LumpPtr GetLump(uint32_t i) const override { return i < lumps_.size() ? lumps_[i] : Dtk_LumpPtr(); }
    uint32_t GetNumOpenShells() const override { return static_cast<uint32_t>(open_.size()); }
    Dtk_ShellPtr GetOpenShell(uint32_t i) const override { return i < open_.size() ? open_[i] : Dtk_ShellPtr(); }
    // Positions in this list are the face numbers that TessellateBody reports as failed.
    const std::vector<Dtk_FacePtr>& faces() const { return faces_; }

private:
    Dtk_InfoPtr info_;
    std::vector<Dtk_LumpPtr> lumps_;
    std::vector<ShellPtr> open_;
    std::vector<Dtk_FacePtr> faces_;  // every face, lumps first
};

// --- meshes ---------------------------------------------------------------

Dtk_meshPtr toKitMesh(const dtk_occt::Mesh& m) {
    // Unpacks the flat arrays: 12 numbers in nodes make 4 vertices, and vertex 2 reads nodes and
    // normals from offset 6 and uvs from offset 4. Normals and uvs must hold an entry for each
    // node, since their lengths aren't checked.
    auto mesh = Dtk_Make<Dtk_mesh>();
    const uint32_t n = static_cast<uint32_t>(m.nodes.size() / 3);
    mesh->ReserveVertices(n);
    for (uint32_t v = 0; v < n; ++v) {
        // Widened before multiplying, so that the offset can't overflow 32 bits on a very large
        // mesh.
        const size_t k = size_t(v) * 3;
        mesh->AddVertex(Dtk_pnt(m.nodes[k], m.nodes[k + 1], m.nodes[k + 2]),
                        Dtk_dir(m.normals[k], m.normals[k + 1], m.normals[k + 2]), m.uvs[size_t(v) * 2],
                        m.uvs[size_t(v) * 2 + 1]);
    }
    mesh->SetTextured(m.textured);
    for (size_t f = 0; f < m.faceCount(); ++f) {
        auto face = Dtk_Make<Dtk_mesh_face>();
        // The start list has one entry more than there are faces. With starts 0, 2, 5, face 0 owns
        // triangles 0 and 1, face 1 owns triangles 2 to 4. A face without triangles still adds an
        // empty mesh face, which keeps the face numbering aligned with the input.
        for (uint32_t t = m.faceTriangleStart[f]; t < m.faceTriangleStart[f + 1]; ++t)
            face->AddTriangle(m.triangles[size_t(t) * 3], m.triangles[size_t(t) * 3 + 1],
                              m.triangles[size_t(t) * 3 + 2]);
        mesh->AddMeshFace(face);
    }
    return mesh;
}

// --- document and components ------------------------------------------------

class Node : public Dtk_Node {
public:
    Node(NodeType type, Dtk_InfoPtr info) : type_(type), info_(std::move(info)) {}
    Dtk_InfoPtr GetInfos() const override { return info_; }
    NodeType GetNodeType() const override { return type_; }
    uint32_t GetNumChildren() const override { return static_cast<uint32_t>(children_.size()); }
    Dtk_NodePtr GetChild(uint32_t i) const override { return i < children_.size() ? children_[i] : Dtk_NodePtr(); }
    Dtk_BodyPtr GetDtk_BodyPtr() const override { return body_; }
    Dtk_meshPtr GetDtk_MeshPtr() const override { return mesh_; }

    // Filled by Component::read after construction. A body node has just body_ set and a mesh node
    // just mesh_; the virtual top node has neither and carries the children.
    std::vector<Dtk_NodePtr> children_;
    Dtk_BodyPtr body_;
    Dtk_meshPtr mesh_;

private:
    NodeType type_;
    Dtk_InfoPtr info_;
};

class Component : public Dtk_Component {
public:
    // A prototype seen through one instance takes that instance's colour and
    // visibility for its node tree; the root grouping of several free shapes
    // is virtual.
    Component(DocPtr doc, ComponentTypeEnum kind, int index, dtk_occt::Style inherited, bool inheritedSet)
        : doc_(std::move(doc)), kind_(kind), index_(index), inherited_(inherited), inheritedSet_(inheritedSet) {
        // The meaning of index_ depends on the kind: a position in instances() here, in
        // prototypes() below. The virtual root passes -1 and must not reach either lookup.
        if (kind_ == InstanceComponentType) {
            const auto& inst = doc_->instances()[static_cast<size_t>(index_)];
            info_ = infoOf(inst.style, inst.hasStyle);
        } else if (kind_ == PrototypeComponentType) {
            const auto& p = doc_->prototypes()[static_cast<size_t>(index_)];
            info_ = infoOf(p.style, p.hasStyle);
        } else {
            info_ = Dtk_Make<Dtk_Info>();
        }
    }
    Dtk_InfoPtr GetInfos() const override { return info_; }
    ComponentTypeEnum ComponentType() const override { return kind_; }
    // The tree alternates: an instance has its prototype as single child, a prototype has its
    // instances, and the virtual root has the document's free shapes.
    uint32_t GetNumChildren() const override {
        switch (kind_) {
            case InstanceComponentType:
                return 1;
            case PrototypeComponentType:
                return static_cast<uint32_t>(doc_->prototypes()[static_cast<size_t>(index_)].instances.size());
            default:
                return static_cast<uint32_t>(doc_->roots().size());
        }
    }
    // Children are created on request and not cached, so two calls for the same child return
    // separate components, each with its own loaded tree. A caller should pass the same object to
    // ReadComponent and EndComponent.
    Dtk_ComponentPtr GetChild(uint32_t i) const override {
        if (i >= GetNumChildren()) return nullptr;
        if (kind_ == InstanceComponentType) {
            const auto& inst = doc_->instances()[static_cast<size_t>(index_)];
            // The one place where a style is handed down: the prototype reached this way shows the
            // instance's colour and visibility when read.
            return Dtk_Make<Component>(doc_, PrototypeComponentType, inst.prototype, inst.style, inst.hasStyle);
        }
        if (kind_ == PrototypeComponentType) {
            // The stored value is a position in the document's instance list, not a child number.
            const int inst = doc_->prototypes()[static_cast<size_t>(index_)].instances[i];
            return Dtk_Make<Component>(doc_, InstanceComponentType, inst, dtk_occt::Style(), false);
        }
        return Dtk_Make<Component>(doc_, PrototypeComponentType, doc_->roots()[i], dtk_occt::Style(), false);
    }
    Dtk_transfo TransformationMatrix() const override {
        if (kind_ != InstanceComponentType) return Dtk_transfo();
        const auto& inst = doc_->instances()[static_cast<size_t>(index_)];
        // gp_Mat is indexed by row, then column, so the three directions below are its columns:
        // where the x, y and z axes end up.
        const gp_Mat m = inst.placement.VectorialPart();
        const double s = inst.scale > 0 ? inst.scale : 1.0;
        const gp_XYZ o = inst.placement.TranslationPart();
        return Dtk_transfo(Dtk_dir(m(1, 1) / s, m(2, 1) / s, m(3, 1) / s),
                           Dtk_dir(m(1, 2) / s, m(2, 2) / s, m(3, 2) / s),
                           Dtk_dir(m(1, 3) / s, m(2, 3) / s, m(3, 3) / s), Dtk_pnt(o.X(), o.Y(), o.Z()), s);
    }

    // The node tree of a prototype: a root carrying the instance's (else the
    // part's) colour and visibility, a body node per solid or shell set, a mesh
    // node per face that has only triangles.
    Dtk_ErrorStatus read(Dtk_NodePtr& root) {
        // Cleared first, so a failed read never leaves an older tree in the caller's pointer.
        root.reset();
        if (kind_ != PrototypeComponentType) return dtkErrorNotLoaded;
        const auto& p = doc_->prototypes()[static_cast<size_t>(index_)];
        if (!p.hasGeometry()) return dtkErrorNotLoaded;
        // Its faces are read from here on.
        doc_->awaitMeshed(index_);
        dtk_occt::Style s = inheritedSet_ ? inherited_ : p.style;
        if (inheritedSet_ && p.hasStyle) {
            // Colour and render id are taken over as a pair, and only if the instance has neither.
            // An instance that is merely hidden, over a part with colour 4 and render 2, gives
            // colour 4, render 2, hidden. An instance with colour 7 and no render id keeps 7 and
            // 0; mixing in the part's material would override its colour.
            if (s.colorId < 0 && s.renderId == 0) {
                s.colorId = p.style.colorId;
                s.renderId = p.style.renderId;
            }
            // Hidden on either level means hidden; a visible instance can't show a hidden part.
            s.visible = s.visible && p.style.visible;
        }
        auto top = Dtk_Make<Node>(Dtk_Node::VirtualType, infoOf(s, inheritedSet_ || p.hasStyle));
        // Runs on across the bodies of the prototype, because the document counts faces over the
        // whole prototype and not per body.
        size_t faces = 0;
        for (const auto& b : p.bodies) {
            auto n = Dtk_Make<Node>(Dtk_Node::BodyType, infoOf(b.style, b.hasStyle));
            n->body_ = Dtk_Make<Body>(doc_, b, index_, faces);
            top->children_.push_back(n);
        }
        for (const auto& m : p.meshes) {
            auto n = Dtk_Make<Node>(Dtk_Node::MeshType, infoOf(m.style, m.hasStyle));
            dtk_occt::Mesh mesh;
            // Such a face brings its own triangles, so the session's tolerances play no part. If
            // none can be read, the node is still added, with a null mesh, and its style stays
            // available.
            if (dtk_occt::faceTriangles(m.face, mesh)) n->mesh_ = toKitMesh(mesh);
            top->children_.push_back(n);
        }
        // Keeps the tree alive for as long as the component lives, or until end() or another
        // successful read.
        loaded_ = top;
        root = top;
        return dtkNoError;
    }
    void end() { loaded_.reset(); }

private:
    DocPtr doc_;
    ComponentTypeEnum kind_;
    int index_;
    dtk_occt::Style inherited_;
    bool inheritedSet_;
    Dtk_InfoPtr info_;
    Dtk_NodePtr loaded_;
};

class MainDoc : public Dtk_MainDoc {
public:
    explicit MainDoc(DocPtr doc) : doc_(std::move(doc)) {}
    // A single free shape is itself the root, without a grouping level above it. With none or
    // several, a virtual component stands in; for an empty list it has no children.
    Dtk_ComponentPtr RootComponent() const override {
        if (doc_->roots().size() == 1)
            return Dtk_Make<Component>(doc_, Dtk_Component::PrototypeComponentType, doc_->roots()[0], dtk_occt::Style(),
                                       false);
        return Dtk_Make<Component>(doc_, Dtk_Component::VirtualComponentType, -1, dtk_occt::Style(), false);
    }
    const DocPtr& doc() const { return doc_; }

private:
    DocPtr doc_;
};

// --- the backend ------------------------------------------------------------

Dtk_ErrorStatus kitStatus(dtk_occt::DocStatus documentStatus) {
    // The kit has fewer codes than the document: a missing, damaged or empty file all end as
    // dtkErrorOpenFailed, while an unknown form stays distinct as dtkErrorNoReader.
    switch (documentStatus) {
        case dtk_occt::DocStatus::Ok:
            return dtkNoError;
        case dtk_occt::DocStatus::UnknownForm:
            return dtkErrorNoReader;
        default:
            return dtkErrorOpenFailed;
    }
}

// Holds the session: the document opened last, its folder and the tolerances. Colour, render and
// folder lookups answer for that last document, whichever document a component came from. Set
// tolerances before OpenDocument, which starts meshing with them; a later change costs another
// meshing pass at the next tessellation.
class Backend : public Dtk_Backend {
public:
    Dtk_ErrorStatus Start(const std::string&) override { return dtkNoError; }
    // Releases the backend's own reference. Documents, components and faces still held by the
    // caller share ownership and stay usable.
    void Stop(int) override { current_.reset(); }

    Dtk_ErrorStatus GetColorInTable(int id, Dtk_RGB& colour) const override {
        if (!current_ || id < 0 || static_cast<size_t>(id) >= current_->colours().size()) return dtkErrorOutOfRange;
        colour = rgbOf(current_->colours()[static_cast<size_t>(id)]);
        return dtkNoError;
    }
    Dtk_RenderInfosPtr GetRenderInfosInTable(int id) const override {
        // Ids are 1-based, unlike colour ids: with 3 entries, ids 1 to 3 are valid and id 3 reads
        // entry 2.
        if (!current_ || id < 1 || static_cast<size_t>(id) > current_->renders().size()) return nullptr;
        const dtk_occt::RenderInfo& r = current_->renders()[static_cast<size_t>(id - 1)];
        Dtk_TextureInfosPtr texture;
        // Without an image file the texture stays null, so the render information carries colours
        // alone.
        if (!r.texture.empty())
            texture =
                Dtk_Make<Dtk_TextureInfos>(Dtk_string(r.texture), r.rotation, r.uOffset, r.vOffset, r.uScale, r.vScale);
        return Dtk_Make<Dtk_RenderInfos>(Dtk_Make<Dtk_LightMap>(rgbOf(r.ambient), rgbOf(r.diffuse), rgbOf(r.specular)),
                                         texture);
    }
    void GetSearchFolders(std::vector<std::string>& folders, std::vector<std::string>& other) const override {
        folders.clear();
        other.clear();
        if (!folder_.empty()) folders.push_back(folder_);
    }

    Dtk_ErrorStatus OpenDocument(const std::string& path, Dtk_MainDocPtr& document) override {
        document.reset();
        std::unique_ptr<Document> d;
        const Dtk_ErrorStatus st = kitStatus(Document::open(path, d));
        // Returning before any member changes means a failed open leaves the previous document,
        // its tables and its folder in place.
        if (st != dtkNoError) return st;
        current_ = DocPtr(std::move(d));
        // The tolerances are set by now: meshing starts while the caller walks
        // the document, each prototype awaited when its component is read.
        current_->startMeshing(tol_);
        // With its separator: callers append a file name directly.
        const size_t slash = path.find_last_of('/');
        // "/data/part.stp" gives "/data/", and a bare "part.stp" gives "./", so appending a file
        // name works in both cases.
        folder_ = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
        document = Dtk_Make<MainDoc>(current_);
        return dtkNoError;
    }
    Dtk_ErrorStatus EndDocument(Dtk_MainDocPtr& document) override {
        // Drops the caller's pointer only; the colour and render tables remain readable until Stop
        // or the next successful open.
        document.reset();
        return dtkNoError;
    }
    Dtk_ErrorStatus ReadComponent(const Dtk_ComponentPtr& component, Dtk_NodePtr& root) override {
        root.reset();
        // A null component, or one that isn't of this backend's class, fails the cast and is
        // reported as not loaded.
        Component* c = dynamic_cast<Component*>(component.get());
        return c ? c->read(root) : dtkErrorNotLoaded;
    }
    Dtk_ErrorStatus EndComponent(const Dtk_ComponentPtr& component) override {
        if (Component* c = dynamic_cast<Component*>(component.get())) c->end();
        return dtkNoError;
    }

    Dtk_ErrorStatus TessellatorStart(const std::string&, double) override { return dtkNoError; }
    // Just stored: the value takes effect when a document is opened or at the next tessellation,
    // through prepare.
    void SetTolerance(double linear) override { tol_.linear = linear; }
    void SetMaxLength(double) override {}
    void SetAngularTolerance(double radians) override { tol_.angular = radians; }
    void SetSwitch(bool) override {}
    void SetSurfaceDiscretizationMethod(int) override {}

    // All or nothing: one foreign face, or one that gives no triangles, fails the whole call and
    // leaves the mesh null. TessellateBody is the tolerant counterpart.
    Dtk_ErrorStatus TessellateFaces(const std::vector<Dtk_FacePtr>& faces, Dtk_meshPtr& mesh, int& unused) override {
        mesh.reset();
        unused = 0;
        std::vector<TopoDS_Face> shapes;
        Document* doc = nullptr;
        for (const auto& f : faces) {
            const Face* face = dynamic_cast<const Face*>(f.get());
            if (!face) return dtkErrorTessellation;
            // The document of the last face serves for the whole list, so the faces must come from
            // one document.
            doc = face->doc().get();
            shapes.push_back(face->shape());
        }
        // Reached with null when the list is empty.
        if (!doc) return dtkErrorTessellation;
        prepare(*doc);
        dtk_occt::Mesh m;
        if (!doc->tessellate(shapes, m)) return dtkErrorTessellation;
        mesh = toKitMesh(m);
        return dtkNoError;
    }
    Dtk_ErrorStatus TessellateFace(const Dtk_FacePtr& face, Dtk_meshPtr& mesh) override {
        int unused = 0;
        return TessellateFaces({face}, mesh, unused);
    }
    Dtk_ErrorStatus TessellateBody(const Dtk_BodyPtr& body, std::vector<Dtk_meshPtr>& meshes,
                                   std::vector<int>& failedFaces) override {
        meshes.clear();
        failedFaces.clear();
        const Body* b = dynamic_cast<const Body*>(body.get());
        if (!b) return dtkErrorTessellation;
        // Faces that fail are left out of the body's one mesh and listed.
        std::vector<TopoDS_Face> shapes;
        std::vector<int> index;  // body face of each shape
        Document* doc = nullptr;
        for (size_t i = 0; i < b->faces().size(); ++i) {
            const Face* face = dynamic_cast<const Face*>(b->faces()[i].get());
            if (!face) {
                failedFaces.push_back(static_cast<int>(i));
                continue;
            }
            doc = face->doc().get();
            shapes.push_back(face->shape());
            index.push_back(static_cast<int>(i));
        }
        // No usable face, as in a body without any, is an error rather than an empty mesh.
        if (!doc) return dtkErrorTessellation;
        prepare(*doc);
        dtk_occt::Mesh m;
        std::vector<int> failed;
        const bool any = doc->tessellateEach(shapes, m, failed);
        // tessellateEach answers in positions of shapes, which differ from body face numbers once
        // a face was skipped: if face 1 was left out, shapes 0, 1, 2 are faces 0, 2, 3, and a
        // failed 1 means face 2.
        for (int k : failed) failedFaces.push_back(index[static_cast<size_t>(k)]);
        // Skipped faces were listed before the ones that failed to mesh, so the combined list
        // needs sorting to be ascending.
        std::sort(failedFaces.begin(), failedFaces.end());
        // Even then failedFaces is filled in, while meshes stays empty.
        if (!any) return dtkErrorTessellation;
        meshes.push_back(toKitMesh(m));
        return dtkNoError;
    }

private:
    // Every prototype is meshed at the session's tolerances before its first
    // tessellation is read, in parallel over prototypes.
    void prepare(Document& doc) {
        // An exact comparison, so any change of either tolerance triggers meshing for the whole
        // document, not just for the faces asked for.
        if (!(doc.tolerances() == tol_)) doc.meshAll(tol_);
    }

    DocPtr current_;
    std::string folder_;
    // Belongs to the session, not the document: it carries over to later documents, and Stop
    // doesn't reset it.
    dtk_occt::Tolerances tol_;
};

}  // namespace

void Dtk_RegisterOcctBackend() {
    // Registers a factory, not an object: each call of it makes a fresh Backend with default
    // tolerances and no document.
    Dtk_RegisterBackend("occt", [] { return std::unique_ptr<Dtk_Backend>(new Backend()); });
}

namespace {
// Linking the backend makes it the kit's default (see Dtk_ChosenBackend).
[[maybe_unused]] const bool registered = (Dtk_RegisterOcctBackend(), true);
}  // namespace
