// Tessellated geometry: a mesh holds a vertex list and mesh faces whose
// triangles, strips and fans index into it.
#pragma once

#include <cstdint>
#include <vector>

#include "datakit/Dtk_Base.h"
#include "datakit/Dtk_Info.h"

class Dtk_mesh_face : public Dtk_Object {
public:
    // Forms as the file holds them; each list indexes the mesh's vertices.
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
    void AddTriangleStrip(std::vector<uint32_t> strip);
    void AddTriangleFan(std::vector<uint32_t> fan);

    // Plain triangles; strips and fans count only after the mesh's
    // Dtk_mesh::explode_to_triangles.
    uint32_t get_nbtriangles() const { return uint32_t(triangles_.size() / 3); }
    // The three vertex indices of triangle t, or null beyond the count.
    const uint32_t* get_triangle_indices(uint32_t t) const {
        return t < get_nbtriangles() ? &triangles_[size_t(t) * 3] : nullptr;
    }
    uint32_t get_nbtriangle_strips() const { return uint32_t(strips_.size()); }
    uint32_t get_nbtriangle_fans() const { return uint32_t(fans_.size()); }

    // Turns strips and fans into triangles (alternating winding for strips);
    // fails when an index lies beyond vertexCount, leaving the face unchanged.
    Dtk_ErrorStatus ExplodeToTriangles(uint32_t vertexCount);

private:
    std::vector<uint32_t> triangles_;
    std::vector<std::vector<uint32_t>> strips_;
    std::vector<std::vector<uint32_t>> fans_;
};
typedef Dtk_SmartPtr<Dtk_mesh_face> Dtk_mesh_facePtr;

class Dtk_mesh : public Dtk_Object {
public:
    // Vertex list. A normal or (u, v) given for some vertices only leaves
    // the others at zero.
    uint32_t AddVertex(const Dtk_pnt& position);
    uint32_t AddVertex(const Dtk_pnt& position, const Dtk_dir& normal);
    uint32_t AddVertex(const Dtk_pnt& position, const Dtk_dir& normal, float u, float v);
    void SetNormal(uint32_t vertex, const Dtk_dir& normal);
    void SetUV(uint32_t vertex, float u, float v);
    void SetTextured(bool textured) { textured_ = textured; }
    void ReserveVertices(uint32_t count);
    void AddMeshFace(const Dtk_mesh_facePtr& face) { faces_.push_back(face); }
    void SetInfo(const Dtk_InfoPtr& info) { info_ = info; }

    Dtk_InfoPtr get_info() const { return info_; }  // may be null
    uint32_t get_nb_vertices() const { return uint32_t(positions_.size() / 3); }
    uint32_t get_nb_mesh_face() const { return uint32_t(faces_.size()); }
    Dtk_mesh_facePtr get_mesh_face(uint32_t i) const { return i < faces_.size() ? faces_[i] : Dtk_mesh_facePtr(); }

    // Every mesh face's strips and fans into triangles; 0 when all converted.
    Dtk_ErrorStatus explode_to_triangles();

    // Position and normal of a vertex: a vertex beyond the list answers
    // dtkErrorOutOfRange and leaves the output as it was.
    Dtk_ErrorStatus get_vertex(uint64_t vertex, Dtk_pnt& position) const {
        if (vertex >= get_nb_vertices()) return dtkErrorOutOfRange;
        const double* p = &positions_[size_t(vertex) * 3];
        position = Dtk_pnt(p[0], p[1], p[2]);
        return dtkNoError;
    }
    bool has_normals() const { return !normals_.empty(); }
    Dtk_ErrorStatus get_normal(uint64_t vertex, Dtk_dir& normal) const {
        if (vertex >= get_nb_vertices() || normals_.empty()) return dtkErrorOutOfRange;
        const double* n = &normals_[size_t(vertex) * 3];
        normal = Dtk_dir(n[0], n[1], n[2]);
        return dtkNoError;
    }
    bool is_textured() const { return textured_; }
    // 0 when the vertices hold no texture coordinates.
    float get_vertex_u(uint64_t vertex) const { return vertex < uvs_.size() / 2 ? uvs_[size_t(vertex) * 2] : 0.0f; }
    float get_vertex_v(uint64_t vertex) const { return vertex < uvs_.size() / 2 ? uvs_[size_t(vertex) * 2 + 1] : 0.0f; }

private:
    std::vector<double> positions_;
    std::vector<double> normals_;
    std::vector<float> uvs_;
    bool textured_ = false;
    std::vector<Dtk_mesh_facePtr> faces_;
    Dtk_InfoPtr info_;
};
typedef Dtk_SmartPtr<Dtk_mesh> Dtk_meshPtr;
