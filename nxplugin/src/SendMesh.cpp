// Mesh objects: one kit mesh as one "triangles" object with its material.
#include "SceneTranslator.h"
#include "sceneapi/tavScene_api.h"
#include "sceneapi/tavSceneapi_oo.h"

namespace {

// Object vertex numbers by kit vertex index, in order of first use. A dense
// table over the mesh's vertex list gives the numbering an ordered map
// would, at the cost of one load per corner.
class VertexNumbering {
public:
    // The value -1 marks a vertex without a number yet, so the numbers handed out must be zero or
    // more.
    explicit VertexNumbering(uint32_t vertexCount) : numbers_(vertexCount, -1) {}

    // The number of v, and whether v was given it just now.
    bool number(uint64_t v, int32_t next, int32_t& n) {
        // Growing the table may move its storage, so this comes before the reference to the slot
        // is taken; the new slots start unnumbered as well.
        if (v >= numbers_.size()) numbers_.resize(size_t(v) + 1, -1);  // beyond the kit's list
        int32_t& slot = numbers_[size_t(v)];
        if (slot >= 0) {
            n = slot;
            return false;
        }
        // The caller advances its counter only on true. Corners 7, 3, 7 starting from 0 give 7 the
        // number 0 and 3 the number 1, then return 0 again with false.
        n = slot = next;
        return true;
    }

private:
    std::vector<int32_t> numbers_;
};

}  // namespace

void SceneTranslator::sendMesh(Dtk_meshPtr mesh, int32_t colourId, int32_t renderId, const char* objectName) {
    // This return and the one for a mesh without faces come before begin_object, so a mesh with
    // nothing to send leaves no half-open statement behind.
    if (!mesh || mesh->explode_to_triangles() != dtkNoError) return;

    // The mesh's own values win over the inherited ones, colour first.
    if (Dtk_InfoPtr info = mesh->get_info()) {
        if (info->GetColorId() != -1) {
            // The render id has to be zeroed because the key below prefers any nonzero render id.
            // With an inherited render id 12 and an own colour 5, the key becomes {5, false};
            // without the reset it would stay {12, true}.
            colourId = info->GetColorId();
            renderId = 0;
        } else if (info->GetRenderInfosId() != 0) {
            colourId = -1;
            renderId = info->GetRenderInfosId();
        }
    }
    const ColorKey key = renderId != 0 ? ColorKey{renderId, true} : ColorKey{colourId, false};

    const uint32_t faceCount = mesh->get_nb_mesh_face();
    if (faceCount == 0) return;

    wrapper->api()->begin_object(objectName, true);
    wrapper->api()->begin_geometry("triangles");

    // The four buffers are members reused from mesh to mesh; without clearing, the previous mesh's
    // values would precede this one's and the numbers starting at 0 would point at them.
    vertices.clear();
    normals.clear();
    uvs.clear();
    indices.clear();
    const uint32_t kitVertices = mesh->get_nb_vertices();
    VertexNumbering numbering(kitVertices);
    const bool withNormals = mesh->has_normals();
    const bool textured = mesh->is_textured();
    // Held in double so that each coordinate is rounded to float once, after the multiplication.
    const double factor = lengthFactor;
    int32_t next = 0;

    for (uint32_t f = 0; f < faceCount; ++f) {
        Dtk_mesh_facePtr face = mesh->get_mesh_face(f);
        if (!face) continue;
        const uint32_t triangles = face->get_nbtriangles();
        for (uint32_t t = 0; t < triangles; ++t) {
            const uint32_t* corners = face->get_triangle_indices(t);
            for (int k = 0; k < 3; ++k) {
                const uint64_t v = corners[k];
                int32_t n;
                // Vertices, normals and uvs grow together and only on first use, so number n is
                // also the position in each filled array: n = 2 owns vertices[6..8] and uvs[4..5].
                if (numbering.number(v, next, n)) {
                    ++next;
                    Dtk_pnt p;
                    mesh->get_vertex(v, p);
                    vertices.push_back(float(factor * p.x()));
                    vertices.push_back(float(factor * p.y()));
                    vertices.push_back(float(factor * p.z()));
                    if (withNormals) {
                        Dtk_dir d;
                        mesh->get_normal(v, d);
                        normals.push_back(float(d.x()));
                        normals.push_back(float(d.y()));
                        normals.push_back(float(d.z()));
                    }
                    if (textured) {
                        uvs.push_back(mesh->get_vertex_u(v));
                        uvs.push_back(mesh->get_vertex_v(v));
                    }
                }
                indices.push_back(n);
            }
        }
    }

    // The counts follow the element type: 4 textured vertices and 2 triangles give 4 float3
    // vertices, 8 single uv floats and 6 indices. The arrays point into the vectors, which must
    // not change until the parameters are sent. A mesh without normals or texture sends those
    // arrays with count 0.
    const ValueArray vertexArray{vertices.data(), uint32_t(vertices.size() / 3)};
    const ValueArray normalArray{normals.data(), uint32_t(normals.size() / 3)};
    const ValueArray uvArray{uvs.data(), uint32_t(uvs.size())};
    const ValueArray triangleArray{indices.data(), uint32_t(indices.size())};
    wrapper->api()->parameter("vertices", ValueType::array | ValueType::float3, &vertexArray);
    wrapper->api()->parameter("normals", ValueType::array | ValueType::float3, &normalArray);
    wrapper->api()->parameter("uv_tex", ValueType::array | ValueType::float1, &uvArray);
    wrapper->api()->parameter("triangles", ValueType::array | ValueType::int1, &triangleArray);
    wrapper->api()->end_geometry();

    sendMaterial(objectName, key.id, key.is_render);
    wrapper->api()->end_object();
}
