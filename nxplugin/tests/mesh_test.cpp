/*
 * Checks how sendMesh turns a kit mesh into one scene object with four arrays and a material.
 * makeMesh builds input whose coordinates give away the kit's vertex index, so the recorded arrays
 * show how the vertices were renumbered. The tests compare the calls recorded by the simulated
 * scene, including meshes for which nothing may be sent and an exception in the middle of an
 * object. Translator and scene last for a whole test, so the loops over cases clear the scene
 * before each mesh.
 */
#include <stdexcept>

#include "TranslatorFixture.h"

namespace {

using Triangles = std::vector<std::vector<uint32_t>>;  // per mesh face, three indices a triangle

// Vertex i at (i, 10 + i, 20 + i) with normal (0, 0, i) and (u, v) (i / 2, i / 4).
Dtk_meshPtr makeMesh(uint32_t vertexCount, const Triangles& faces, bool withNormals = true, bool textured = true,
                     bool withUvs = true) {
    auto mesh = Dtk_Make<Dtk_mesh>();
    for (uint32_t i = 0; i < vertexCount; ++i) {
        uint32_t v = mesh->AddVertex(Dtk_pnt(i, 10 + i, 20 + i));
        if (withNormals) mesh->SetNormal(v, Dtk_dir(0, 0, i));
        if (withUvs) mesh->SetUV(v, i / 2.0f, i / 4.0f);
    }
    mesh->SetTextured(textured);
    for (const auto& list : faces) {
        auto face = Dtk_Make<Dtk_mesh_face>();
        // Takes whole triples; one or two leftover indices are dropped, and an empty list gives a
        // face without triangles.
        for (size_t k = 0; k + 2 < list.size(); k += 3) face->AddTriangle(list[k], list[k + 1], list[k + 2]);
        mesh->AddMeshFace(face);
    }
    return mesh;
}

using MeshObjectTest = TranslatorFixture;

TEST_F(MeshObjectTest, VerticesNumberedInOrderOfFirstUse) {
    // Kit vertices 5, 2, 9 and 7 become 0, 1, 2 and 3 as they first appear, so the six indices
    // turn into 0 1 2 1 0 3. The six unused vertices are not sent.
    translator.sendMesh(makeMesh(10, {{5, 2, 9, 2, 5, 7}}), -1, 0, "Bracket");
    EXPECT_EQ(ops(),
              (std::vector<std::string>{"begin_object", "begin_geometry", "parameter", "parameter", "parameter",
                                        "parameter", "end_geometry", "begin_material", "begin_shader", "parameter",
                                        "shader_buffer", "end_shader", "shader_inline", "end_material", "end_object"}));
    EXPECT_EQ(scene.calls[0].name, "Bracket");
    EXPECT_EQ(scene.calls[0].text, "instance");
    EXPECT_EQ(scene.calls[1].name, "triangles");
    const auto* vertices = scene.parameter("vertices");
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(vertices->type, 0x8001);
    EXPECT_EQ(vertices->values, (std::vector<double>{5, 15, 25, 2, 12, 22, 9, 19, 29, 7, 17, 27}));
    EXPECT_EQ(scene.parameter("normals")->values, (std::vector<double>{0, 0, 5, 0, 0, 2, 0, 0, 9, 0, 0, 7}));
    EXPECT_EQ(scene.parameter("uv_tex")->type, 0x8003);
    EXPECT_EQ(scene.parameter("uv_tex")->values, (std::vector<double>{2.5, 1.25, 1, 0.5, 4.5, 2.25, 3.5, 1.75}));
    EXPECT_EQ(scene.parameter("triangles")->type, 0x8006);
    EXPECT_EQ(scene.parameter("triangles")->values, (std::vector<double>{0, 1, 2, 1, 0, 3}));
    EXPECT_EQ(materialNames(), std::vector<std::string>{"color:128:128:128"});
}

TEST_F(MeshObjectTest, ObjectShapes) {
    // An array without values is still sent. A textured mesh without coordinates gets 0 0 for each
    // vertex used, six zeros for three. In the case with two faces, kit vertex 4 becomes 3 because
    // 3 is unused, so 2 4 0 is sent as 2 3 0.
    struct Case {
        const char* what;
        Dtk_meshPtr mesh;
        std::vector<double> vertices, normals, uvs, triangles;
    };
    // One case a row.
    // clang-format off
    const Case cases[] = {
        {"without normals or texture", makeMesh(3, {{0, 1, 2}}, false, false),
         {0, 10, 20, 1, 11, 21, 2, 12, 22}, {}, {}, {0, 1, 2}},
        {"textured without coordinates", makeMesh(3, {{2, 1, 0}}, false, true, false),
         {2, 12, 22, 1, 11, 21, 0, 10, 20}, {}, {0, 0, 0, 0, 0, 0}, {0, 1, 2}},
        {"coordinates but not textured", makeMesh(3, {{0, 1, 2}}, false, false, true),
         {0, 10, 20, 1, 11, 21, 2, 12, 22}, {}, {}, {0, 1, 2}},
        {"two faces share a vertex, vertex 3 unused", makeMesh(5, {{0, 1, 2}, {2, 4, 0}}, true, false),
         {0, 10, 20, 1, 11, 21, 2, 12, 22, 4, 14, 24}, {0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 4}, {},
         {0, 1, 2, 2, 3, 0}},
        {"faces without triangles", makeMesh(3, {{}, {}}), {}, {}, {}, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        scene.clear();
        translator.sendMesh(c.mesh, -1, 0, "M");
        SCOPED_TRACE(c.what);
        ASSERT_EQ(scene.calls_of("begin_object").size(), 1u);
        ASSERT_EQ(scene.calls_of("begin_material").size(), 1u);
        // all four arrays, always, in this order
        std::vector<std::string> names;
        // The material's colour is a parameter too; the bit 0x8000 in the type picks out the
        // arrays.
        for (const SceneCall& p : scene.calls_of("parameter"))
            if (p.type & 0x8000) names.push_back(p.name);
        EXPECT_EQ(names, (std::vector<std::string>{"vertices", "normals", "uv_tex", "triangles"}));
        EXPECT_EQ(scene.parameter("vertices")->values, c.vertices);
        EXPECT_EQ(scene.parameter("normals")->values, c.normals);
        EXPECT_EQ(scene.parameter("uv_tex")->values, c.uvs);
        EXPECT_EQ(scene.parameter("triangles")->values, c.triangles);
    }
}

TEST_F(MeshObjectTest, NothingSent) {
    auto badStrip = makeMesh(3, {});
    auto face = Dtk_Make<Dtk_mesh_face>();
    // Vertex 7 does not exist in a mesh of three, so the conversion to triangles fails. That has
    // to come out before begin_object, or an opened object would stay in the scene.
    face->AddTriangleStrip({0, 1, 7});
    badStrip->AddMeshFace(face);
    translator.sendMesh(makeMesh(3, {}), -1, 0, "no faces");
    translator.sendMesh(badStrip, -1, 0, "failed conversion");
    translator.sendMesh(nullptr, -1, 0, "no mesh");
    EXPECT_TRUE(scene.calls.empty());
}

TEST_F(MeshObjectTest, StripsAndFansAreSentAsTriangles) {
    auto mesh = makeMesh(5, {}, false, false);
    auto face = Dtk_Make<Dtk_mesh_face>();
    // The second triangle of the strip has its first two corners swapped to keep the winding: 0 1
    // 2 3 gives 0 1 2 and 2 1 3. The fan's corners stay 4 0 1, since vertex 4 is also the fifth to
    // be used.
    face->AddTriangleStrip({0, 1, 2, 3});
    face->AddTriangleFan({4, 0, 1});
    mesh->AddMeshFace(face);
    translator.sendMesh(mesh, -1, 0, "M");
    EXPECT_EQ(scene.parameter("triangles")->values, (std::vector<double>{0, 1, 2, 2, 1, 3, 4, 0, 1}));
}

TEST_F(MeshObjectTest, ColourPrecedence) {
    kit.colours[4] = Dtk_RGB(1, 2, 3);
    kit.colours[5] = Dtk_RGB(4, 5, 6);
    kit.renderInfos[7] = Dtk_Make<Dtk_RenderInfos>(Dtk_Make<Dtk_LightMap>(Dtk_RGB(70, 80, 90), Dtk_RGB(), Dtk_RGB()));
    kit.renderInfos[9] = Dtk_Make<Dtk_RenderInfos>(Dtk_Make<Dtk_LightMap>(Dtk_RGB(7, 8, 9), Dtk_RGB(), Dtk_RGB()));
    struct Case {
        int infoColour, infoRender;  // -2: no info record
        int colourId, renderId;      // inherited
        const char* material;
    };
    // What the mesh itself names beats what it inherits, even across kinds: with render
    // information 7 on the mesh, the inherited colour 5 loses. Grey is left when nothing is set on
    // either side.
    const Case cases[] = {
        {4, 7, -1, 0, "color:1:2:3"},  // the mesh's colour before its render information
        {-1, 7, 5, 0, "color:70:80:90"}, {-1, 0, -1, 9, "color:7:8:9"},  // neither value: the inherited key stays
        {-2, 0, -1, 9, "color:7:8:9"},   {4, 0, -1, 9, "color:1:2:3"},   // the mesh's own wins over an inherited one
        {-1, 7, 5, 0, "color:70:80:90"}, {-2, 0, 5, 0, "color:4:5:6"},  {-2, 0, -1, 0, "color:128:128:128"},
    };
    for (const Case& c : cases) {
        auto mesh = makeMesh(3, {{0, 1, 2}});
        // -2 leaves the mesh without an info record; -1 and 0 give it a record in which that value
        // is not set.
        if (c.infoColour != -2) {
            auto info = Dtk_Make<Dtk_Info>();
            if (c.infoColour != -1) info->SetColorId(c.infoColour);
            if (c.infoRender != 0) info->SetRenderInfosId(c.infoRender);
            mesh->SetInfo(info);
        }
        scene.clear();
        translator.sendMesh(mesh, c.colourId, c.renderId, "M");
        EXPECT_EQ(materialNames(), std::vector<std::string>{c.material})
            << c.infoColour << " " << c.infoRender << " " << c.colourId << " " << c.renderId;
    }
}

TEST_F(MeshObjectTest, LengthFactorScalesPositionsOnly) {
    // The factor applies per 1000 units: 39.37008 becomes 0.03937008, so a coordinate of 254 turns
    // into 10.
    SceneTranslator inch(changes, 39.37008f, nullptr, nullptr);
    inch.wrapper = &wrapper;
    auto mesh = Dtk_Make<Dtk_mesh>();
    mesh->AddVertex(Dtk_pnt(254, 0, -25.4), Dtk_dir(0, 0.5, 1));
    mesh->AddVertex(Dtk_pnt(0, 0, 0));
    mesh->AddVertex(Dtk_pnt(1, 2, 3));
    auto face = Dtk_Make<Dtk_mesh_face>();
    face->AddTriangle(0, 1, 2);
    mesh->AddMeshFace(face);
    inch.sendMesh(mesh, -1, 0, "M");
    const auto& v = scene.parameter("vertices")->values;
    EXPECT_EQ(v[0], 10.0);
    EXPECT_EQ(v[1], 0.0);
    // Follows the rounding step by step: the factor as a float, the product in double, the result
    // as a float. A different order can miss by the last bit.
    EXPECT_EQ(v[2], double(float(double(0.03937008f) * -25.4)));
    EXPECT_EQ(scene.parameter("normals")->values[1], 0.5);
    EXPECT_EQ(scene.parameter("normals")->values[2], 1.0);

    // v refers into the recorded calls, so it must not be used after this.
    scene.clear();
    translator.sendMesh(mesh, -1, 0, "M");
    EXPECT_EQ(scene.parameter("vertices")->values,
              (std::vector<double>{254, 0, double(float(-25.4)), 0, 0, 0, 1, 2, 3}));
}

TEST_F(MeshObjectTest, ArraysKeepTheirCapacity) {
    Triangles big(1);
    // The 300 overlapping triangles use vertices 0 to 301, which makes 906 floats; the small mesh
    // then needs 9.
    for (uint32_t t = 0; t < 300; ++t) big[0].insert(big[0].end(), {t, t + 1, t + 2});
    translator.sendMesh(makeMesh(302, big), -1, 0, "big");
    const size_t capacity = translator.vertices.capacity();
    const float* storage = translator.vertices.data();
    translator.sendMesh(makeMesh(3, {{0, 1, 2}}), -1, 0, "small");
    EXPECT_EQ(translator.vertices.size(), 9u);
    EXPECT_EQ(translator.vertices.capacity(), capacity);
    // A new allocation could have the same capacity, so the address is compared too.
    EXPECT_EQ(translator.vertices.data(), storage);
    EXPECT_EQ(translator.indices.size(), 3u);
}

TEST_F(MeshObjectTest, MeshReleasedWhenAnExceptionPasses) {
    scene.throw_on_parameter = "vertices";
    // Taken before the mesh exists. The inner block drops the test's own handle, so a reference
    // left behind by sendMesh would raise the final count.
    long live = Dtk_Object::LiveCount();
    {
        Dtk_meshPtr mesh = makeMesh(3, {{0, 1, 2}});
        EXPECT_THROW(translator.sendMesh(mesh, -1, 0, "M"), std::runtime_error);
        EXPECT_EQ(mesh->RefCount(), 1);
        EXPECT_EQ(scene.calls.back().name, "vertices");
    }
    EXPECT_EQ(Dtk_Object::LiveCount(), live);
}

}  // namespace
