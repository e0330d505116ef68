/*
 * Checks the shared data classes and the in-memory backend, from handle counts and mesh conversion
 * to session handling. Session tests create a Kit first, since its constructor registers and
 * selects the backend that StartAPI then uses, and its destructor stops a session still running.
 * The chosen backend is shared by the whole process, so each kit lives inside the test that needs
 * it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "datakit/memory/MemoryKit.h"

namespace {

TEST(KitHandles, ReleaseOnEveryPathAlsoWhenAnExceptionPasses) {
    // Compared with the count at the start, because other objects may be alive already.
    long before = Dtk_Object::LiveCount();
    {
        Dtk_InfoPtr a = Dtk_Make<Dtk_Info>();
        Dtk_InfoPtr b = a;
        EXPECT_EQ(a->RefCount(), 2);
        // A move hands over the reference, so the count stays at 2, now for a and c.
        Dtk_InfoPtr c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(a->RefCount(), 2);
        try {
            // d raises the count to 3; unwinding must bring it back to 2 before the check below.
            Dtk_InfoPtr d = c;
            throw std::runtime_error("passes");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(a->RefCount(), 2);
        c.reset();
        EXPECT_EQ(a->RefCount(), 1);
    }
    EXPECT_EQ(Dtk_Object::LiveCount(), before);
}

TEST(KitInfo, AbsentValues) {
    Dtk_Info info;
    // A missing color id reads as -1, while the other getters fall back to 0.
    EXPECT_EQ(info.GetColorId(), -1);
    EXPECT_EQ(info.GetRenderInfosId(), 0);
    EXPECT_EQ(info.GetBlankedStatus(), 0);
    EXPECT_EQ(info.GetInfiniteGeometryFlag(), 0);
    info.SetColorId(4);
    info.SetRenderInfosId(7);
    EXPECT_EQ(info.GetColorId(), 4);
    EXPECT_EQ(info.GetRenderInfosId(), 7);
}

TEST(KitTransfo, MatrixColumnsAreScaledAxesAndOrigin) {
    // A quarter turn about z with scale 2: the x axis (0, 1, 0) becomes column (0, 2, 0), while
    // the origin stays unscaled.
    Dtk_transfo t(Dtk_dir(0, 1, 0), Dtk_dir(-1, 0, 0), Dtk_dir(0, 0, 1), Dtk_pnt(10, 20, 30), 2.0);
    Dtk_matrix m = t.GetMatrix();
    const double expected[4][4] = {{0, -2, 0, 10}, {2, 0, 0, 20}, {0, 0, 2, 30}, {0, 0, 0, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(m(i, j), expected[i][j]) << i << "," << j;
}

TEST(KitMesh, StripsAndFansBecomeTriangles) {
    auto mesh = Dtk_Make<Dtk_mesh>();
    for (int i = 0; i < 6; ++i) mesh->AddVertex(Dtk_pnt(i, 0, 0));
    auto face = Dtk_Make<Dtk_mesh_face>();
    face->AddTriangle(0, 1, 2);
    face->AddTriangleStrip({0, 1, 2, 3});
    face->AddTriangleFan({5, 0, 1, 2});
    mesh->AddMeshFace(face);
    // Strip and fan do not count as triangles until they are exploded.
    EXPECT_EQ(face->get_nbtriangles(), 1u);
    ASSERT_EQ(mesh->explode_to_triangles(), dtkNoError);
    // The strip gives {0, 1, 2} and {2, 1, 3}, the fan {5, 0, 1} and {5, 1, 2}, in that order
    // behind the triangle added directly.
    const uint32_t expected[][3] = {{0, 1, 2}, {0, 1, 2}, {2, 1, 3}, {5, 0, 1}, {5, 1, 2}};
    ASSERT_EQ(face->get_nbtriangles(), 5u);
    for (uint32_t t = 0; t < 5; ++t)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(face->get_triangle_indices(t)[k], expected[t][k]);
    EXPECT_EQ(face->get_triangle_indices(5), nullptr);
}

TEST(KitMesh, IndexBeyondTheVerticesFailsTheConversion) {
    auto mesh = Dtk_Make<Dtk_mesh>();
    mesh->AddVertex(Dtk_pnt());
    auto face = Dtk_Make<Dtk_mesh_face>();
    // Index 1 equals the vertex count, so it is the smallest one out of range.
    face->AddTriangleStrip({0, 0, 1});
    mesh->AddMeshFace(face);
    EXPECT_NE(mesh->explode_to_triangles(), dtkNoError);
}

TEST(KitMesh, NormalsAndUvsOfSomeVerticesLeaveOthersAtZero) {
    Dtk_mesh mesh;
    mesh.AddVertex(Dtk_pnt(1, 2, 3));
    // The first normal and UV also give vertex 0 its zeros; the vertex added next gets them in
    // AddVertex.
    mesh.AddVertex(Dtk_pnt(4, 5, 6), Dtk_dir(0, 0, 1), 0.5f, 0.25f);
    mesh.AddVertex(Dtk_pnt(7, 8, 9));
    EXPECT_TRUE(mesh.has_normals());
    // Starts with values that differ from zero, so the check shows that get_normal really wrote
    // the zeros.
    Dtk_dir n(9, 9, 9);
    EXPECT_EQ(mesh.get_normal(0, n), dtkNoError);
    EXPECT_EQ(n, Dtk_dir(0, 0, 0));
    EXPECT_EQ(mesh.get_normal(1, n), dtkNoError);
    EXPECT_EQ(n, Dtk_dir(0, 0, 1));
    EXPECT_EQ(mesh.get_vertex_u(1), 0.5f);
    EXPECT_EQ(mesh.get_vertex_v(2), 0.0f);
    Dtk_pnt p(1, 1, 1);
    // A failed read must leave the caller's point alone.
    EXPECT_EQ(mesh.get_vertex(3, p), dtkErrorOutOfRange);
    EXPECT_EQ(p, Dtk_pnt(1, 1, 1));
}

TEST(KitNurbs, CountsFollowFromKnotsAndDegrees) {
    // In u, 2 + 2 = 4 knots and degree 1 give 4 - 2 = 2 points; in v, 3 + 3 = 6 knots and degree 2
    // give 6 - 3 = 3.
    Dtk_NurbsSurface s(1, 2, {{0, 1}, {2, 2}}, {{0, 1}, {3, 3}}, std::vector<Dtk_pnt>(2 * 3), {});
    EXPECT_EQ(s.GetNumPointsU(), 2u);
    EXPECT_EQ(s.GetNumPointsV(), 3u);
    EXPECT_EQ(s.GetWeight(1, 2), 1.0);
    EXPECT_THROW(s.GetPoint(2, 0), std::out_of_range);
    // Each direction needs 2 points, so a grid of 3 instead of 4 is refused.
    EXPECT_THROW(Dtk_NurbsSurface(1, 1, {{0, 1}, {2, 2}}, {{0, 1}, {2, 2}}, std::vector<Dtk_pnt>(3)),
                 std::invalid_argument);
    // 8 knots with degree 3 need 4 points, but only 3 are given.
    EXPECT_THROW(Dtk_NurbsCurve(3, {{0, 1}, {4, 4}}, std::vector<Dtk_pnt>(3), {}, 0, 1), std::invalid_argument);
}

TEST(KitDocument, AssemblyTest) {
    struct Case {
        const char* what;
        bool instance;
        int fileType;  // -1: no entry
        int children;
        bool assembly;
    };
    // A FileType entry must win over the children in both directions; the child count decides only
    // when there is no entry.
    const Case cases[] = {
        {"FileType 1 without children", false, 1, 0, true},
        {"FileType 0 with children", false, 0, 2, false},
        {"no entry, children", false, -1, 1, true},
        {"no entry, no children", false, -1, 0, false},
        {"instance of an assembly prototype", true, 1, 0, true},
        {"instance of a part prototype", true, -1, 0, false},
    };
    for (const Case& c : cases) {
        auto prototype = Dtk_Make<dtk::mem::Component>();
        // For -1 no info object is attached at all, so IsAssembly must cope without one.
        if (c.fileType >= 0) {
            prototype->info = Dtk_Make<Dtk_Info>();
            prototype->info->SetInt("FileType", c.fileType);
        }
        for (int i = 0; i < c.children; ++i) prototype->children.push_back(Dtk_Make<dtk::mem::Component>());
        Dtk_ComponentPtr subject = prototype;
        if (c.instance) {
            auto instance = Dtk_Make<dtk::mem::Component>();
            // The instance has one child, its prototype. If IsAssembly counted the instance's own
            // children, the part prototype case would come out as an assembly.
            instance->kind = Dtk_Component::InstanceComponentType;
            instance->children.push_back(prototype);
            subject = instance;
        }
        EXPECT_EQ(subject->IsAssembly(), c.assembly) << c.what;
    }
}

TEST(KitSession, ScriptedStartsAndTheOneSession) {
    dtk::mem::Kit kit;
    // The first start is scripted to fail as busy and the second to succeed.
    kit.startScript = {dtkErrorStartBusy, dtkNoError};
    Dtk_ErrorStatus status = 0;
    EXPECT_EQ(Dtk_API::StartAPI("/tmp/", status), nullptr);
    EXPECT_EQ(status, dtkErrorStartBusy);
    Dtk_API* api = Dtk_API::StartAPI("/tmp/", status);
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(Dtk_API::GetAPI(), api);
    EXPECT_EQ(Dtk_API::StartAPI("/tmp/", status), nullptr);  // one at a time
    Dtk_API::StopAPI(api, 1);
    EXPECT_EQ(api, nullptr);
    EXPECT_EQ(Dtk_API::GetAPI(), nullptr);
    // The start refused while a session was running never reached the backend, so only two are
    // counted.
    EXPECT_EQ(kit.starts, 2);
    EXPECT_EQ(kit.stops, std::vector<int>{1});
}

TEST(KitSession, BackendChoice) {
    {
        dtk::mem::Kit kit;
        EXPECT_EQ(Dtk_ChosenBackend(), "memory");
        // An unknown name leaves nothing chosen instead of keeping the earlier choice.
        Dtk_SelectBackend("nonesuch");
        EXPECT_EQ(Dtk_ChosenBackend(), "");
        Dtk_ErrorStatus status = 0;
        EXPECT_EQ(Dtk_API::StartAPI("/tmp/", status), nullptr);
        EXPECT_EQ(status, dtkErrorNoSession);
    }
    EXPECT_EQ(Dtk_ChosenBackend(), "");  // the memory backend left with its kit
}

TEST(KitSession, TablesAndFilesOfTheMemoryKit) {
    dtk::mem::Kit kit;
    kit.colours[3] = Dtk_RGB(1, 2, 3);
    kit.searchFolders = {"/a/", "/b"};
    auto doc = Dtk_Make<dtk::mem::Document>();
    doc->root = Dtk_Make<dtk::mem::Component>();
    kit.AddFile("part.jt", doc);
    JtReader::Enable();
    Dtk_ErrorStatus status = 0;
    Dtk_API* api = Dtk_API::StartAPI("/tmp/", status);
    ASSERT_NE(api, nullptr);
    // Differs from the table's colour, so a write during the failed lookup would show.
    Dtk_RGB rgb(9, 9, 9, 9);
    EXPECT_NE(api->GetColorInTable(4, rgb), dtkNoError);
    EXPECT_EQ(rgb, Dtk_RGB(9, 9, 9, 9));
    api->GetColorInTable(3, rgb);
    EXPECT_EQ(rgb, Dtk_RGB(1, 2, 3));
    std::vector<std::string> folders, other;
    api->GetSearchFolders(folders, other);
    EXPECT_EQ(folders, kit.searchFolders);
    Dtk_MainDocPtr opened;
    EXPECT_EQ(api->OpenDocument("missing.jt", opened), dtkErrorOpenFailed);
    ASSERT_EQ(api->OpenDocument("part.jt", opened), dtkNoError);
    EXPECT_EQ(opened->RootComponent(), doc->root);
    api->EndDocument(opened);
    EXPECT_FALSE(opened);
    // the kit ends a session that a test left running
}

}  // namespace

namespace {

TEST(KitSession, ReplacingAKitKeepsTheNewOneInCharge) {
    // The new kit is built while the old one is alive, so the old destructor must notice that it
    // is no longer current and change nothing.
    auto old_kit = std::make_unique<dtk::mem::Kit>();
    auto new_kit = std::make_unique<dtk::mem::Kit>();
    old_kit.reset();  // as in kit.reset(new Kit): the old one goes last
    EXPECT_EQ(Dtk_ChosenBackend(), "memory");
    Dtk_ErrorStatus status = 0;
    Dtk_API* api = Dtk_API::StartAPI("/tmp/", status);
    ASSERT_NE(api, nullptr);
    // Shows that the session went to the new kit.
    EXPECT_EQ(new_kit->starts, 1);
    Dtk_API::StopAPI(api, 1);
}

}  // namespace
