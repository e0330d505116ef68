/*
 * Stores mesh vertices with optional normals and texture coordinates, and turns triangle strips
 * and fans into plain triangles. AddVertex leaves an empty attribute array empty but extends a
 * filled one with zeros, so one vertex index fits all the filled arrays. explode_to_triangles
 * works face by face and stops at the first one that fails.
 */
#include "datakit/Dtk_Mesh.h"

void Dtk_mesh_face::AddTriangle(uint32_t a, uint32_t b, uint32_t c) { triangles_.insert(triangles_.end(), {a, b, c}); }

void Dtk_mesh_face::AddTriangleStrip(std::vector<uint32_t> strip) { strips_.push_back(std::move(strip)); }

void Dtk_mesh_face::AddTriangleFan(std::vector<uint32_t> fan) { fans_.push_back(std::move(fan)); }

Dtk_ErrorStatus Dtk_mesh_face::ExplodeToTriangles(uint32_t vertexCount) {
    // All indices are checked before anything changes, so a failure leaves the face as it was.
    for (const auto* lists : {&strips_, &fans_})
        for (const auto& list : *lists)
            for (uint32_t v : list)
                if (v >= vertexCount) return dtkErrorOutOfRange;
    for (uint32_t v : triangles_)
        if (v >= vertexCount) return dtkErrorOutOfRange;
    // Strip 0, 1, 2, 3 gives 0 1 2 and 2 1 3; the swap keeps both facing the same way. Lists
    // shorter than three give nothing.
    for (const auto& s : strips_)
        for (size_t k = 2; k < s.size(); ++k) {
            // every second triangle of a strip turns the other way round
            if (k % 2 == 0)
                AddTriangle(s[k - 2], s[k - 1], s[k]);
            else
                AddTriangle(s[k - 1], s[k - 2], s[k]);
        }
    for (const auto& f : fans_)
        for (size_t k = 2; k < f.size(); ++k) AddTriangle(f[0], f[k - 1], f[k]);
    // Emptied so that a second call adds no duplicate triangles.
    strips_.clear();
    fans_.clear();
    return dtkNoError;
}

uint32_t Dtk_mesh::AddVertex(const Dtk_pnt& p) {
    uint32_t n = get_nb_vertices();
    positions_.insert(positions_.end(), {p.x(), p.y(), p.z()});
    if (!normals_.empty()) normals_.insert(normals_.end(), {0.0, 0.0, 0.0});
    if (!uvs_.empty()) uvs_.insert(uvs_.end(), {0.0f, 0.0f});
    return n;
}

uint32_t Dtk_mesh::AddVertex(const Dtk_pnt& p, const Dtk_dir& normal) {
    uint32_t n = AddVertex(p);
    SetNormal(n, normal);
    return n;
}

uint32_t Dtk_mesh::AddVertex(const Dtk_pnt& p, const Dtk_dir& normal, float u, float v) {
    uint32_t n = AddVertex(p, normal);
    SetUV(n, u, v);
    return n;
}

void Dtk_mesh::SetNormal(uint32_t vertex, const Dtk_dir& n) {
    if (vertex >= get_nb_vertices()) return;
    // The first normal gives every existing vertex a zero one; positions_ also holds three values
    // per vertex, hence its size.
    if (normals_.empty()) normals_.assign(positions_.size(), 0.0);
    double* d = &normals_[size_t(vertex) * 3];
    d[0] = n.x();
    d[1] = n.y();
    d[2] = n.z();
}

void Dtk_mesh::SetUV(uint32_t vertex, float u, float v) {
    if (vertex >= get_nb_vertices()) return;
    if (uvs_.empty()) uvs_.assign(size_t(get_nb_vertices()) * 2, 0.0f);
    uvs_[size_t(vertex) * 2] = u;
    uvs_[size_t(vertex) * 2 + 1] = v;
}

void Dtk_mesh::ReserveVertices(uint32_t count) { positions_.reserve(size_t(count) * 3); }

Dtk_ErrorStatus Dtk_mesh::explode_to_triangles() {
    for (auto& face : faces_) {
        Dtk_ErrorStatus status = face->ExplodeToTriangles(get_nb_vertices());
        if (status != dtkNoError) return status;
    }
    return dtkNoError;
}
