// The session side of the in-memory kit: answers from the Kit's tables and
// records what it was asked.
#include <stdexcept>

#include "datakit/memory/MemoryKit.h"

namespace dtk {
namespace mem {

namespace {

// The kit that new backends serve: set by the Kit constructor, cleared by the destructor of that
// same kit, null when there is none.
Kit* current = nullptr;

// Joins meshes into one, one mesh face per source mesh face.
Dtk_meshPtr joinMeshes(const std::vector<Dtk_meshPtr>& parts) {
    auto joined = Dtk_Make<Dtk_mesh>();
    // An attribute survives only if every part has it: one part without normals drops them from
    // the whole result.
    bool normals = true, textured = true;
    for (const auto& m : parts) {
        normals = normals && m->has_normals();
        textured = textured && m->is_textured();
    }
    joined->SetTextured(textured);
    for (const auto& m : parts) {
        // Number of vertices joined so far, used to shift this part's indices. After a first part
        // of 4 vertices, index 2 of the second becomes 6.
        uint32_t base = joined->get_nb_vertices();
        for (uint32_t v = 0; v < m->get_nb_vertices(); ++v) {
            Dtk_pnt p;
            Dtk_dir n;
            m->get_vertex(v, p);
            uint32_t k = joined->AddVertex(p);
            if (normals && m->get_normal(v, n) == dtkNoError) joined->SetNormal(k, n);
            if (textured) joined->SetUV(k, m->get_vertex_u(v), m->get_vertex_v(v));
        }
        // Only plain triangles are copied, so strips and fans must be exploded beforehand, as
        // TessellateFaces does.
        for (uint32_t f = 0; f < m->get_nb_mesh_face(); ++f) {
            Dtk_mesh_facePtr source = m->get_mesh_face(f);
            auto face = Dtk_Make<Dtk_mesh_face>();
            for (uint32_t t = 0; t < source->get_nbtriangles(); ++t) {
                const uint32_t* c = source->get_triangle_indices(t);
                face->AddTriangle(base + c[0], base + c[1], base + c[2]);
            }
            joined->AddMeshFace(face);
        }
    }
    return joined;
}

// Holds only a reference to the Kit, which must therefore outlive it. Handles are cast to the
// kit's own classes to reach their scripted results; where a result is needed, an object of
// another class gets an error status.
class Backend : public Dtk_Backend {
public:
    explicit Backend(Kit& kit) : kit_(kit) {}

    Dtk_ErrorStatus Start(const std::string& workFolder) override {
        // The number of earlier starts picks the script entry, so a script of {busy, no error}
        // fails once. Starts past the end of the script succeed.
        size_t n = size_t(kit_.starts++);
        kit_.startFolders.push_back(workFolder);
        return n < kit_.startScript.size() ? kit_.startScript[n] : dtkNoError;
    }
    void Stop(int closing) override { kit_.stops.push_back(closing); }

    Dtk_ErrorStatus GetColorInTable(int id, Dtk_RGB& colour) const override {
        auto it = kit_.colours.find(id);
        // An unknown id leaves the caller's colour untouched.
        if (it == kit_.colours.end()) return dtkErrorOutOfRange;
        colour = it->second;
        return dtkNoError;
    }
    Dtk_RenderInfosPtr GetRenderInfosInTable(int id) const override {
        auto it = kit_.renderInfos.find(id);
        return it == kit_.renderInfos.end() ? Dtk_RenderInfosPtr() : it->second;
    }
    void GetSearchFolders(std::vector<std::string>& folders, std::vector<std::string>& otherFolders) const override {
        folders = kit_.searchFolders;
        otherFolders = kit_.otherFolders;
    }

    Dtk_ErrorStatus OpenDocument(const std::string& path, Dtk_MainDocPtr& document) override {
        // Logged before the lookup, so requests for missing files are recorded too.
        kit_.opened.push_back(path);
        auto it = kit_.files.find(path);
        if (it == kit_.files.end()) return dtkErrorOpenFailed;
        // The document is handed out even when the file's status is an error, so callers can be
        // tested with both at once.
        document = it->second.document;
        return it->second.status;
    }
    Dtk_ErrorStatus EndDocument(Dtk_MainDocPtr& document) override {
        ++kit_.documentsEnded;
        // Drops only the caller's handle; the file table keeps its own, so the path can be opened
        // again.
        document.reset();
        return dtkNoError;
    }
    Dtk_ErrorStatus ReadComponent(const Dtk_ComponentPtr& component, Dtk_NodePtr& rootNode) override {
        kit_.reads.push_back(component.get());
        auto* c = dynamic_cast<Component*>(component.get());
        if (!c) return dtkErrorNotLoaded;
        // The loaded mark and the root node are set before the scripted status is returned, so
        // both hold even when the read is reported as failed.
        c->loaded = true;
        rootNode = c->rootNode;
        return c->readStatus;
    }
    Dtk_ErrorStatus EndComponent(const Dtk_ComponentPtr& component) override {
        kit_.ends.push_back(component.get());
        // A component of another class is still logged and ends without error.
        if (auto* c = dynamic_cast<Component*>(component.get())) c->loaded = false;
        return dtkNoError;
    }

    Dtk_ErrorStatus TessellatorStart(const std::string&, double value) override {
        // Start and settings share one list of name and number, so a test can check their order as
        // well as their values.
        kit_.tessellatorCalls.push_back({"start", value});
        return kit_.tessellatorStartStatus;
    }
    void SetTolerance(double v) override { kit_.tessellatorCalls.push_back({"tolerance", v}); }
    void SetMaxLength(double v) override { kit_.tessellatorCalls.push_back({"max length", v}); }
    void SetAngularTolerance(double v) override { kit_.tessellatorCalls.push_back({"angular tolerance", v}); }
    void SetSwitch(bool on) override { kit_.tessellatorCalls.push_back({"switch", on ? 1.0 : 0.0}); }
    void SetSurfaceDiscretizationMethod(int m) override {
        kit_.tessellatorCalls.push_back({"discretization", double(m)});
    }

    Dtk_ErrorStatus TessellateFaces(const std::vector<Dtk_FacePtr>& faces, Dtk_meshPtr& mesh, int& unused) override {
        ++kit_.faceListTessellations;
        unused = 0;
        std::vector<Dtk_meshPtr> parts;
        // The first face that fails ends the whole call and leaves mesh as it came. jointStatus is
        // consulted only here, so a face can fail in a list and still succeed through
        // TessellateFace.
        for (const auto& f : faces) {
            auto* face = dynamic_cast<Face*>(f.get());
            if (!face) return dtkErrorTessellation;
            if (!face->throwMessage.empty()) throw std::runtime_error(face->throwMessage);
            if (face->jointStatus != dtkNoError) return face->jointStatus;
            if (face->tessellationStatus != dtkNoError) return face->tessellationStatus;
            if (!face->mesh) return dtkErrorTessellation;
            // joinMeshes reads only plain triangles. The conversion happens in place, so the
            // face's stored mesh itself loses its strips and fans.
            Dtk_ErrorStatus status = face->mesh->explode_to_triangles();
            if (status != dtkNoError) return status;
            parts.push_back(face->mesh);
        }
        mesh = joinMeshes(parts);
        return dtkNoError;
    }
    Dtk_ErrorStatus TessellateFace(const Dtk_FacePtr& f, Dtk_meshPtr& mesh) override {
        ++kit_.faceTessellations;
        auto* face = dynamic_cast<Face*>(f.get());
        if (!face) return dtkErrorTessellation;
        if (!face->throwMessage.empty()) throw std::runtime_error(face->throwMessage);
        if (face->tessellationStatus != dtkNoError) return face->tessellationStatus;
        if (!face->mesh) return dtkErrorTessellation;
        // Hands out the stored mesh itself, strips and fans included, where TessellateFaces builds
        // a new one.
        mesh = face->mesh;
        return dtkNoError;
    }
    Dtk_ErrorStatus TessellateBody(const Dtk_BodyPtr& b, std::vector<Dtk_meshPtr>& meshes,
                                   std::vector<int>& failedFaces) override {
        ++kit_.bodyTessellations;
        // Stays empty here: a failing body is reported through the status or an exception.
        failedFaces.clear();
        auto* body = dynamic_cast<Body*>(b.get());
        if (!body) return dtkErrorTessellation;
        if (!body->throwMessage.empty()) throw std::runtime_error(body->throwMessage);
        if (body->tessellationStatus != dtkNoError) return body->tessellationStatus;
        meshes = body->meshes;
        return dtkNoError;
    }

private:
    Kit& kit_;
};

}  // namespace

Kit::Kit() {
    // The newest kit takes over from an earlier one that is still alive.
    current = this;
    Dtk_RegisterBackend("memory", [] {
        // Reads current when a backend is made, not at registration, so a new session goes to the
        // kit in charge at that time.
        return current ? std::unique_ptr<Dtk_Backend>(new Backend(*current)) : std::unique_ptr<Dtk_Backend>();
    });
    Dtk_SelectBackend("memory");
}

Kit::~Kit() {
    // A newer kit may already have taken over: leave its session and backend alone.
    if (current != this) return;
    // The session has to stop while the kit's members still exist, because its backend writes to
    // them, even in Stop.
    Dtk_API* api = Dtk_API::GetAPI();
    if (api) Dtk_API::StopAPI(api, 1);
    current = nullptr;
    Dtk_RegisterBackend("memory", nullptr);
    Dtk_SelectBackend("");
}

void Kit::AddFile(const std::string& path, Dtk_MainDocPtr document, Dtk_ErrorStatus status) {
    // A second call with the same path replaces the entry.
    files[path] = File{status, std::move(document)};
}

}  // namespace mem
}  // namespace dtk
