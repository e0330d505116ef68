// The kit's API answered by the OpenCASCADE backend, on generated files.
#include "datakit/Dtk_Backend.h"
#include "datakit/datakit.h"
#include "datakit/occt/OcctBackend.h"
#include "dtk_occt/occt_doc.h"
#include "sample_step.h"
#include "temp_path.h"

#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <Geom_Plane.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pln.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <Image_Texture.hxx>
#include <Poly_Triangulation.hxx>
#include <TDataStd_Name.hxx>
#include <TopoDS_Face.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XCAFDoc_VisMaterial.hxx>
#include <XCAFDoc_VisMaterialTool.hxx>
#include <gp_Ax2.hxx>

#include <cstdio>
#include <initializer_list>
#include <fstream>
#include <unistd.h>

namespace {

// A face made of triangles only (no surface); node numbers start at 1.
TopoDS_Face trianglesOnly(std::initializer_list<gp_Pnt> points, std::initializer_list<Poly_Triangle> triangles) {
    // OCCT arrays are given their bounds, here 1 to size, so the same counter starts at 1 for the
    // nodes and is set back to 1 for the triangles.
    TColgp_Array1OfPnt nodes(1, static_cast<Standard_Integer>(points.size()));
    Standard_Integer i = 1;
    for (const gp_Pnt& p : points) nodes.SetValue(i++, p);
    Poly_Array1OfTriangle tris(1, static_cast<Standard_Integer>(triangles.size()));
    i = 1;
    for (const Poly_Triangle& t : triangles) tris.SetValue(i++, t);
    TopoDS_Face face;
    BRep_Builder b;
    b.MakeFace(face);
    b.UpdateFace(face, new Poly_Triangulation(nodes, tris));
    return face;
}

// The leading :: picks the global helper; without it this function would call itself or fail to
// match.
std::string tempPath(const std::string& name) { return ::tempPath("occt_kit_", name); }

// The sample, as the JT replacement hands it over: binary XCAF under a ".jt" name.
const std::string& sampleJt() {
    // The lambda runs once per process, on first use, and later tests reuse the file it wrote. It
    // aborts on failure, since no test can go on without the sample.
    static const std::string path = [] {
        const std::string step = tempPath("sample.step"), jt = tempPath("sample.jt");
        Handle(TDocStd_Document) doc;
        // The order matters: || stops at the first failure, and each step needs what the one
        // before it made, first the STEP file, then the document read from it, then the JT file.
        if (occt_samples::writeSampleAssembly(step, false) != 0 ||
            dtk_occt::readStep(step, doc) != dtk_occt::DocStatus::Ok ||
            dtk_occt::saveJt(doc, jt) != dtk_occt::DocStatus::Ok)
            std::abort();
        dtk_occt::closeXcafDocument(doc);
        std::remove(step.c_str());
        return jt;
    }();
    return path;
}

// A session of the occt backend with the plug-in's default tolerances.
class Kit : public ::testing::Test {
protected:
    // The live count is taken before the session makes any object, so TearDown can compare against
    // it even when earlier tests left the count above zero.
    void SetUp() override {
        live_ = Dtk_Object::LiveCount();
        Dtk_RegisterOcctBackend();
        Dtk_SelectBackend("occt");
        JtReader::Enable();
        // Starts as a failure, so a StartAPI that never wrote its status would not pass for
        // success.
        Dtk_ErrorStatus st = -1;
        api_ = Dtk_API::StartAPI(::testing::TempDir(), st);
        ASSERT_EQ(st, 0);
        ASSERT_NE(api_, nullptr);
        ASSERT_EQ(Dtk_Tessellator::Start(::testing::TempDir(), 0.05), 0);
        Dtk_Tessellator::SetTolerance(0.047619049);
        Dtk_Tessellator::SetMaxLength(100.0);
        Dtk_Tessellator::SetAngularTolerance(0.099176042);
    }
    // The document goes first, then the session, and only then are live objects counted. Pointers
    // local to a test body are already gone by this time, so what remains above live_ was kept by
    // the kit or by the fixture.
    void TearDown() override {
        doc_.reset();
        Dtk_API::StopAPI(api_, 1);
        Dtk_SelectBackend("");
        EXPECT_EQ(Dtk_Object::LiveCount(), live_) << "kit objects left alive";
    }
    // Uses EXPECT because ASSERT needs a void function; callers therefore assert the returned root
    // themselves. The document stays in doc_, which keeps it open for the rest of the test.
    Dtk_ComponentPtr open(const std::string& path) {
        EXPECT_EQ(api_->OpenDocument(path, doc_), 0);
        return doc_ ? doc_->RootComponent() : nullptr;
    }
    // A document built in code, written in the JT form and opened through the kit.
    Dtk_ComponentPtr openXcaf(Handle(TDocStd_Document) & xcaf, const std::string& name) {
        // Closes the source document before the file is opened, so what the test sees comes from
        // the file. The file is removed once opened, whether or not that worked.
        const std::string path = tempPath(name);
        EXPECT_EQ(dtk_occt::saveJt(xcaf, path), dtk_occt::DocStatus::Ok);
        dtk_occt::closeXcafDocument(xcaf);
        Dtk_ComponentPtr root = open(path);
        std::remove(path.c_str());
        return root;
    }
    // Child i of a prototype, through its instance: (instance, prototype).
    static std::pair<Dtk_ComponentPtr, Dtk_ComponentPtr> child(const Dtk_ComponentPtr& proto, uint32_t i) {
        // An instance holds its prototype as child 0. A null instance gives a null prototype
        // rather than a call through null.
        Dtk_ComponentPtr inst = proto->GetChild(i);
        return {inst, inst ? inst->GetChild(0) : nullptr};
    }
    // Flattens a body into one list: closed shells first, by lump, volume and shell, then open
    // shells. Tests index into this order, so changing it moves the faces they expect. The
    // orientation flag is dropped.
    static std::vector<Dtk_FacePtr> faces(const Dtk_BodyPtr& body) {
        std::vector<Dtk_FacePtr> out;
        for (uint32_t l = 0; l < body->GetNumLumps(); ++l)
            for (uint32_t v = 0; v < body->GetLump(l)->GetNumVolumes(); ++v)
                for (uint32_t s = 0; s < body->GetLump(l)->GetVolume(v)->GetNumShells(); ++s) {
                    Dtk_ShellPtr shell = body->GetLump(l)->GetVolume(v)->GetShell(s);
                    for (uint32_t f = 0; f < shell->GetNumFaces(); ++f) {
                        Dtk_FacePtr face;
                        bool forward;
                        EXPECT_EQ(shell->GetFace(f, face, forward), 0);
                        out.push_back(face);
                    }
                }
        for (uint32_t o = 0; o < body->GetNumOpenShells(); ++o)
            for (uint32_t f = 0; f < body->GetOpenShell(o)->GetNumFaces(); ++f) {
                Dtk_FacePtr face;
                bool forward;
                body->GetOpenShell(o)->GetFace(f, face, forward);
                out.push_back(face);
            }
        return out;
    }
    // The first body of a prototype read through the kit.
    Dtk_BodyPtr firstBody(const Dtk_ComponentPtr& proto, Dtk_NodePtr* rootOut = nullptr) {
        // Null when the component has nothing under it. Only child 0 is looked at, so a part whose
        // first child is not a body needs another way in.
        Dtk_NodePtr root;
        EXPECT_EQ(api_->ReadComponent(proto, root), 0);
        if (rootOut) *rootOut = root;
        if (!root || root->GetNumChildren() == 0) return nullptr;
        return root->GetChild(0)->GetDtk_BodyPtr();
    }
    // An id outside the table gives a default Dtk_RGB, because the failed lookup leaves c as it
    // was built.
    Dtk_RGB colour(int id) {
        Dtk_RGB c;
        api_->GetColorInTable(id, c);
        return c;
    }

    long live_ = 0;
    Dtk_API* api_ = nullptr;
    Dtk_MainDocPtr doc_;
};

TEST_F(Kit, ComponentTreeKindsAndPlacements) {
    Dtk_ComponentPtr root = open(sampleJt());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->ComponentType(), Dtk_Component::PrototypeComponentType);
    EXPECT_TRUE(root->IsAssembly());
    // Other tests rely on this order of children too: 0 is the base assembly, 1 the bracket, 3 the
    // blanked cover and 4 the bolt.
    ASSERT_EQ(root->GetNumChildren(), 5u);
    const auto base = child(root, 0), bracket = child(root, 1);
    EXPECT_EQ(base.first->ComponentType(), Dtk_Component::InstanceComponentType);
    // An instance has its prototype as its single child, however many children the prototype has;
    // the helper child() depends on this.
    EXPECT_EQ(base.first->GetNumChildren(), 1u);
    EXPECT_TRUE(base.first->IsAssembly());
    EXPECT_FALSE(bracket.first->IsAssembly());
    EXPECT_EQ(bracket.second->GetNumChildren(), 0u);

    // Bolt-2: a quarter turn about Z, then moved to (90, 50, 5).
    const Dtk_matrix m = child(base.second, 2).first->TransformationMatrix().GetMatrix();
    // Rows first, with the move in the last column. The point (1, 0, 0) goes to (0 + 90, 1 + 50, 0
    // + 5) = (90, 51, 5): the turn sends X to Y, then the move is added.
    const double expected[4][4] = {{0, -1, 0, 90}, {1, 0, 0, 50}, {0, 0, 1, 5}, {0, 0, 0, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(m(i, j), expected[i][j], 1e-9) << i << "," << j;
    EXPECT_DOUBLE_EQ(child(base.second, 2).first->TransformationMatrix().getScale(), 1.0);

    // An assembly has no geometry of its own to read.
    Dtk_NodePtr node;
    // The refused read must also leave the node null, while ending a component that was never read
    // is still answered with 0.
    EXPECT_NE(api_->ReadComponent(base.second, node), 0);
    EXPECT_FALSE(node);
    EXPECT_EQ(api_->EndComponent(base.second), 0);
}

TEST_F(Kit, NodesColoursAndBlanking) {
    Dtk_ComponentPtr root = open(sampleJt());
    ASSERT_TRUE(root);
    // Bracket: grey body, one red face among six.
    Dtk_NodePtr top;
    Dtk_BodyPtr body = firstBody(child(root, 1).second, &top);
    ASSERT_TRUE(body);
    EXPECT_EQ(top->GetNumChildren(), 1u);
    EXPECT_EQ(top->GetChild(0)->GetNodeType(), Dtk_Node::BodyType);
    EXPECT_EQ(top->GetChild(0)->GetInfos()->GetInfiniteGeometryFlag(), 0);
    EXPECT_EQ(colour(top->GetInfos()->GetColorId()), Dtk_RGB(200, 200, 200, 255));
    // A face of some third colour would be counted in neither, so 1 red and 5 without a colour of
    // their own account for all six faces.
    int red = 0, none = 0;
    for (const auto& f : faces(body)) {
        const int id = f->GetInfos()->GetColorId();
        if (id == -1)
            ++none;
        else if (colour(id) == Dtk_RGB(200, 0, 0, 255))
            ++red;
    }
    EXPECT_EQ(red, 1);
    EXPECT_EQ(none, 5);
    api_->EndComponent(child(root, 1).second);

    // The blanked cover, and the visible plate with its file colour in sRGB.
    Dtk_NodePtr cover;
    ASSERT_EQ(api_->ReadComponent(child(root, 3).second, cover), 0);
    // The blanked state has to show in both places: on the node read from the prototype and on the
    // instance in the component tree.
    EXPECT_EQ(cover->GetInfos()->GetBlankedStatus(), 1);
    EXPECT_EQ(child(root, 3).first->GetInfos()->GetBlankedStatus(), 1);
    Dtk_NodePtr plate;
    ASSERT_EQ(api_->ReadComponent(child(child(root, 0).second, 0).second, plate), 0);
    EXPECT_EQ(plate->GetInfos()->GetBlankedStatus(), 0);
    EXPECT_EQ(colour(plate->GetInfos()->GetColorId()), Dtk_RGB(244, 128, 32, 255));

    // Ids outside the table leave the colour untouched.
    Dtk_RGB c(1, 2, 3, 4);
    EXPECT_NE(api_->GetColorInTable(999, c), 0);
    EXPECT_NE(api_->GetColorInTable(-1, c), 0);
    EXPECT_EQ(c, Dtk_RGB(1, 2, 3, 4));
    // The sample fills no render entry, not even id 1, which is the first id handed out when a
    // document has materials.
    EXPECT_FALSE(api_->GetRenderInfosInTable(1));
}

// Meshes the same box as a list of faces, as a single face and as a whole body, then checks on a
// curved part that the tolerance is really used.
TEST_F(Kit, ThreeTessellations) {
    Dtk_ComponentPtr root = open(sampleJt());
    ASSERT_TRUE(root);
    Dtk_BodyPtr body = firstBody(child(root, 1).second);  // the bracket box
    ASSERT_TRUE(body);
    const auto all = faces(body);
    ASSERT_EQ(all.size(), 6u);

    // One mesh for the whole list, with one mesh face for each face given.
    Dtk_meshPtr joint;
    int unused = -1;
    ASSERT_EQ(Dtk_Tessellator::TessellateFaces(all, joint, unused), 0);
    ASSERT_EQ(joint->get_nb_mesh_face(), 6u);
    EXPECT_EQ(joint->explode_to_triangles(), 0);
    EXPECT_TRUE(joint->has_normals());
    EXPECT_TRUE(joint->is_textured());
    // A flat rectangle needs two triangles, so six sides give 6 x 2 = 12.
    uint32_t triangles = 0;
    for (uint32_t f = 0; f < 6; ++f) {
        EXPECT_EQ(joint->get_mesh_face(f)->get_nbtriangles(), 2u);
        triangles += joint->get_mesh_face(f)->get_nbtriangles();
        // Triangle indices count from 0 into the vertices of the whole mesh, not of the mesh face,
        // hence the bound taken from the joint mesh.
        for (uint32_t t = 0; t < 2; ++t)
            for (int k = 0; k < 3; ++k)
                EXPECT_LT(joint->get_mesh_face(f)->get_triangle_indices(t)[k], joint->get_nb_vertices());
    }
    EXPECT_EQ(triangles, 12u);
    EXPECT_FALSE(joint->get_info());  // the group's colour stands

    Dtk_meshPtr one;
    ASSERT_EQ(Dtk_Tessellator::TessellateFace(all[0], one), 0);
    EXPECT_EQ(one->get_nb_mesh_face(), 1u);
    // The four corners of one side: its two triangles share the vertices on their diagonal.
    EXPECT_EQ(one->get_nb_vertices(), 4u);

    // The body comes back as one mesh although one of its faces has a colour of its own, and no
    // face is listed as failed.
    std::vector<Dtk_meshPtr> meshes;
    std::vector<int> failed;
    ASSERT_EQ(Dtk_Tessellator::TessellateBody(body, meshes, failed), 0);
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0]->get_nb_mesh_face(), 6u);
    EXPECT_TRUE(failed.empty());

    // The bolt's cylinder follows the angular tolerance the session sets.
    Dtk_BodyPtr bolt = firstBody(child(root, 4).second);
    ASSERT_TRUE(bolt);
    // Meshes the bolt again at each call, under the tolerances set at that moment. A null mesh
    // counts as 0 triangles, besides the failed EXPECT.
    const auto count = [&] {
        Dtk_meshPtr m;
        int u = 0;
        EXPECT_EQ(Dtk_Tessellator::TessellateFaces(faces(bolt), m, u), 0);
        uint32_t n = 0;
        for (uint32_t f = 0; m && f < m->get_nb_mesh_face(); ++f) n += m->get_mesh_face(f)->get_nbtriangles();
        return n;
    };
    const uint32_t fine = count();
    // About ten times the session's 0.099176042. The check asks only for a factor of five, which
    // leaves room for rounding to whole segments. The next SetUp puts the session's value back.
    Dtk_Tessellator::SetAngularTolerance(1.0);
    const uint32_t coarse = count();
    EXPECT_GT(fine, 5 * coarse);
}

TEST_F(Kit, NurbsFormsThroughTheKit) {
    Dtk_ComponentPtr root = open(sampleJt());
    ASSERT_TRUE(root);
    Dtk_BodyPtr bolt = firstBody(child(root, 4).second);
    ASSERT_TRUE(bolt);
    // Every face of the cylinder: a surface with poles fitting its knots, and
    // loops whose (u, v) curves chain head to tail, the seam's two coedges
    // running opposite ways.
    int seamPairs = 0;
    for (const auto& f : faces(bolt)) {
        Dtk_SurfacePtr s = f->GetGeom(true);
        ASSERT_TRUE(s);
        Dtk_NurbsSurfacePtr n = s->ToNurbs();
        ASSERT_TRUE(n);
        EXPECT_GT(n->GetNumPointsU(), 0u);
        // A clamped end repeats its knot degree + 1 times, so a degree 2 direction has
        // multiplicity 3 there. The start is checked in u and the end in v.
        EXPECT_EQ(n->GetUKnotMultiplicity(0), n->GetUDegree() + 1);
        EXPECT_EQ(n->GetVKnotMultiplicity(n->GetNumVKnots() - 1), n->GetVDegree() + 1);
        for (uint32_t j = 0; j < n->GetNumPointsV(); ++j)
            for (uint32_t i = 0; i < n->GetNumPointsU(); ++i) EXPECT_GT(n->GetWeight(i, j), 0.0);
        if (n->GetUDegree() == 2) {  // the lateral face: one turn of the circle
            EXPECT_NEAR(n->GetUMax() - n->GetUMin(), 2 * M_PI, 1e-9);
        }
        // Counts the loops marked as outer; each face must end with exactly one, whatever the
        // number of its loops.
        int outer = 0;
        for (uint32_t l = 0; l < f->GetNumLoops(); ++l) {
            Dtk_LoopPtr loop = f->GetLoop(l);
            outer += loop->GetOuterInfo() == Dtk_OuterSet;
            std::vector<Dtk_CurvePtr> curves;
            EXPECT_EQ(loop->GetUVCurves(curves, false), 0);
            ASSERT_FALSE(curves.empty());
            std::vector<Dtk_NurbsCurvePtr> nc;
            for (const auto& c : curves) nc.push_back(c->ToNurbs());
            // The modulo closes the loop: the last curve must end where the first starts. With a
            // single curve, (0 + 1) % 1 = 0, so the curve is compared with itself and has to be
            // closed.
            for (size_t i = 0; i < nc.size(); ++i) {
                ASSERT_TRUE(nc[i]);
                // Clamped: the knots span exactly the curve's range.
                EXPECT_DOUBLE_EQ(nc[i]->GetKnotValue(0), nc[i]->GetStartParameter());
                EXPECT_DOUBLE_EQ(nc[i]->GetKnotValue(nc[i]->GetNumKnots() - 1), nc[i]->GetEndParameter());
                const Dtk_pnt end = nc[i]->GetPoint(nc[i]->GetNumPoints() - 1);
                const Dtk_pnt next = nc[(i + 1) % nc.size()]->GetPoint(0);
                EXPECT_NEAR(end.x(), next.x(), 1e-7);
                EXPECT_NEAR(end.y(), next.y(), 1e-7);
                // Starting at i + 1 meets each pair once, so the seam is not counted a second time
                // with its coedges swapped.
                for (size_t j = i + 1; j < nc.size(); ++j) {
                    // Same line u = const met twice: the seam, once up and once down.
                    const auto constantU = [](const Dtk_NurbsCurvePtr& k) {
                        // Looking at the control points is enough: a curve whose poles all have
                        // one u stays on that u.
                        for (uint32_t p = 1; p < k->GetNumPoints(); ++p)
                            if (std::abs(k->GetPoint(p).x() - k->GetPoint(0).x()) > 1e-9) return false;
                        return true;
                    };
                    const Dtk_pnt a0 = nc[i]->GetPoint(0), b0 = nc[j]->GetPoint(0);
                    // Two coedges running opposite ways start at opposite ends of the seam, so
                    // their starting v differ by its length. Two running the same way would start
                    // level and not be counted, which the final count of 1 would show.
                    if (constantU(nc[i]) && constantU(nc[j]) && std::abs(a0.y() - b0.y()) > 1.0) {
                        const Dtk_pnt a1 = nc[i]->GetPoint(1), b1 = nc[j]->GetPoint(1);
                        {
                            // For a seam of length h, one step in v is positive and the other
                            // negative, so the product is below 0; with straight two-pole curves
                            // it is -h * h.
                            EXPECT_LT((a1.y() - a0.y()) * (b1.y() - b0.y()), 0.0);
                            ++seamPairs;
                        }
                    }
                }
            }
        }
        EXPECT_EQ(outer, 1);
    }
    // Counted over all faces: only the lateral face meets itself along a seam.
    EXPECT_EQ(seamPairs, 1);
}

TEST_F(Kit, MaterialsTexturesAndMeshNodes) {
    // A part with a textured visual material and a face made only of triangles.
    Handle(TDocStd_Document) xcaf = dtk_occt::newXcafDocument();
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(xcaf->Main());
    Handle(XCAFDoc_VisMaterialTool) mats = XCAFDoc_DocumentTool::VisMaterialTool(xcaf->Main());
    TopoDS_Compound c;
    BRep_Builder b;
    b.MakeCompound(c);
    b.Add(c, BRepPrimAPI_MakeBox(10, 10, 10).Shape());
    b.Add(c, trianglesOnly({gp_Pnt(0, 0, 20), gp_Pnt(5, 0, 20), gp_Pnt(0, 5, 20)}, {Poly_Triangle(1, 2, 3)}));
    // The false keeps the compound as one part; with true its members would become components of
    // an assembly, and the two nodes expected below would not sit under one part.
    const TDF_Label part = shapes->AddShape(c, false);
    TDataStd_Name::Set(part, "Textured");
    Handle(XCAFDoc_VisMaterial) m = new XCAFDoc_VisMaterial();
    XCAFDoc_VisMaterialCommon common;
    common.DiffuseColor = Quantity_Color(1.0, 0.0, 0.0, Quantity_TOC_sRGB);
    // An image next to the document, named relative to it.
    const std::string image = tempPath("wood.png");
    // Keeps what follows the last slash: "/a/b.png" has it at 2, so substr(3) gives "b.png".
    // Without a slash, npos + 1 wraps to 0 and the whole name stays.
    const std::string imageName = image.substr(image.find_last_of('/') + 1);
    // The content is no real image, which is enough here because only the path is checked. The
    // temporary stream closes at the end of the statement, so the file is complete before it is
    // looked for.
    std::ofstream(image) << "png";
    common.DiffuseTexture = new Image_Texture(imageName.c_str());
    m->SetCommonMaterial(common);
    mats->SetShapeMaterial(part, mats->AddMaterial(m, "Wood"));
    Dtk_ComponentPtr root = openXcaf(xcaf, "textured.jt");
    ASSERT_TRUE(root);
    Dtk_NodePtr top;
    ASSERT_EQ(api_->ReadComponent(root, top), 0);
    // Ids in the render table start at 1, so the document's only material has id 1.
    const int render = top->GetInfos()->GetRenderInfosId();
    ASSERT_EQ(render, 1);
    Dtk_RenderInfosPtr info = api_->GetRenderInfosInTable(render);
    ASSERT_TRUE(info);
    ASSERT_TRUE(info->GetLightMap());
    EXPECT_EQ(info->GetLightMap()->GetDiffuseColor(), Dtk_RGB(255, 0, 0, 255));
    ASSERT_TRUE(info->GetTexture());
    EXPECT_EQ(info->GetTexture()->GetImagePath().c_str(), imageName);
    std::vector<std::string> folders, other;
    api_->GetSearchFolders(folders, other);
    ASSERT_EQ(folders.size(), 1u);
    // The name is appended with no separator, so the folder has to come back ending in one. This
    // must run before the image is removed.
    EXPECT_EQ(access((folders[0] + imageName).c_str(), F_OK), 0) << folders[0];
    std::remove(image.c_str());

    // The box and the face without a surface are split into two nodes: a body first, then a mesh
    // node that answers null when asked for a body.
    ASSERT_EQ(top->GetNumChildren(), 2u);
    EXPECT_EQ(top->GetChild(0)->GetNodeType(), Dtk_Node::BodyType);
    Dtk_NodePtr meshNode = top->GetChild(1);
    EXPECT_EQ(meshNode->GetNodeType(), Dtk_Node::MeshType);
    EXPECT_FALSE(meshNode->GetDtk_BodyPtr());
    Dtk_meshPtr mesh = meshNode->GetDtk_MeshPtr();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->get_nb_vertices(), 3u);
    ASSERT_EQ(mesh->get_nb_mesh_face(), 1u);
    EXPECT_EQ(mesh->get_mesh_face(0)->get_nbtriangles(), 1u);
    Dtk_pnt p;
    // The kit counts vertices from 0, so index 1 is the second point, (5, 0, 20), which
    // Poly_Triangle calls node 2.
    mesh->get_vertex(1, p);
    EXPECT_EQ(p, Dtk_pnt(5, 0, 20));
}

// The colours of a material are those the document holds; an ambient colour
// it does not hold is unset.
TEST_F(Kit, MaterialColoursAreTheDocuments) {
    // Takes 0 to 255 per channel. Quantity_Color keeps linear values, so the comparisons below
    // also check that the way back to sRGB lands on the same whole numbers.
    const auto srgb = [](int r, int g, int b) {
        return Quantity_Color(r / 255.0, g / 255.0, b / 255.0, Quantity_TOC_sRGB);
    };
    XCAFDoc_VisMaterialCommon diffuseOnly;
    diffuseOnly.DiffuseColor = srgb(255, 0, 0);
    XCAFDoc_VisMaterialCommon both;
    both.AmbientColor = srgb(10, 20, 30);
    both.DiffuseColor = srgb(200, 0, 0);
    XCAFDoc_VisMaterialPBR pbr;
    pbr.BaseColor = Quantity_ColorRGBA(srgb(0, 128, 255));
    // Each row sets one kind of material and leaves the other pointer null. A default Dtk_RGB()
    // stands for an ambient colour that is unset. The order of the rows matters, as it gives the
    // ids looked up later.
    const struct {
        const char* name;
        const XCAFDoc_VisMaterialCommon* common;
        const XCAFDoc_VisMaterialPBR* pbr;
        Dtk_RGB ambient, diffuse;
    } cases[] = {
        {"diffuse only", &diffuseOnly, nullptr, Dtk_RGB(), Dtk_RGB(255, 0, 0, 255)},
        {"ambient and diffuse", &both, nullptr, Dtk_RGB(10, 20, 30, 255), Dtk_RGB(200, 0, 0, 255)},
        {"PBR only", nullptr, &pbr, Dtk_RGB(), Dtk_RGB(0, 128, 255, 255)},
    };
    Handle(TDocStd_Document) xcaf = dtk_occt::newXcafDocument();
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(xcaf->Main());
    Handle(XCAFDoc_VisMaterialTool) mats = XCAFDoc_DocumentTool::VisMaterialTool(xcaf->Main());
    for (const auto& c : cases) {
        // A separate part for each material, since a label is given just one here; the file then
        // holds three free shapes.
        const TDF_Label part = shapes->AddShape(BRepPrimAPI_MakeBox(1, 1, 1).Shape(), false);
        Handle(XCAFDoc_VisMaterial) m = new XCAFDoc_VisMaterial();
        if (c.common) m->SetCommonMaterial(*c.common);
        if (c.pbr) m->SetPbrMaterial(*c.pbr);
        mats->SetShapeMaterial(part, mats->AddMaterial(m, c.name));
    }
    // The root is checked and dropped at once. The document held by doc_ keeps the tables filled
    // for the lookups that follow.
    ASSERT_TRUE(openXcaf(xcaf, "materials.jt"));
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        // Row i has id i + 1, as materials are numbered from 1 in the order of their parts.
        Dtk_RenderInfosPtr info = api_->GetRenderInfosInTable(static_cast<int>(i + 1));
        ASSERT_TRUE(info);
        ASSERT_TRUE(info->GetLightMap());
        EXPECT_EQ(info->GetLightMap()->GetAmbientColor(), cases[i].ambient);
        EXPECT_EQ(info->GetLightMap()->GetDiffuseColor(), cases[i].diffuse);
    }
}

// Two free shapes have no common parent in the document, so the root is a made-up one. Its
// children are the prototypes themselves, with no instance between, which is why child() is not
// used here.
TEST_F(Kit, SeveralFreeShapesMakeAVirtualRoot) {
    Handle(TDocStd_Document) xcaf = dtk_occt::newXcafDocument();
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(xcaf->Main());
    shapes->AddShape(BRepPrimAPI_MakeBox(1, 1, 1).Shape(), false);
    shapes->AddShape(BRepPrimAPI_MakeBox(2, 2, 2).Shape(), false);
    Dtk_ComponentPtr root = openXcaf(xcaf, "two.jt");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->ComponentType(), Dtk_Component::VirtualComponentType);
    ASSERT_EQ(root->GetNumChildren(), 2u);
    EXPECT_EQ(root->GetChild(1)->ComponentType(), Dtk_Component::PrototypeComponentType);
    EXPECT_FALSE(root->GetChild(1)->IsAssembly());
    EXPECT_TRUE(firstBody(root->GetChild(1)));
}

TEST_F(Kit, DegenerateGeometryFailsCleanly) {
    // A face with a surface but no boundary, a sliver face of zero area, and a
    // triangles-only face whose triangles repeat or overrun their nodes.
    Handle(TDocStd_Document) xcaf = dtk_occt::newXcafDocument();
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(xcaf->Main());
    BRep_Builder b;
    TopoDS_Compound c;
    b.MakeCompound(c);
    TopoDS_Face unbounded;
    // Given a surface and a tolerance but no wire, the face has nothing to limit the endless
    // plane.
    b.MakeFace(unbounded, new Geom_Plane(gp_Pln()), 1e-7);
    b.Add(c, unbounded);
    // Three points on one line, closed by the last argument: the outline runs from x = 0 to 2 and
    // back over itself, enclosing nothing.
    const TopoDS_Wire line = BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(2, 0, 0), true).Wire();
    TopoDS_Face sliver;
    b.MakeFace(sliver, new Geom_Plane(gp_Pln()), 1e-7);
    b.Add(sliver, line);
    b.Add(c, sliver);
    // Of three nodes, the first triangle uses node 1 three times and the second asks for a node 9
    // that does not exist; the third is sound.
    b.Add(c, trianglesOnly({gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(0, 1, 0)},
                           {Poly_Triangle(1, 1, 1), Poly_Triangle(1, 2, 9), Poly_Triangle(1, 2, 3)}));
    shapes->AddShape(c, false);
    Dtk_ComponentPtr root = openXcaf(xcaf, "degenerate.jt");
    ASSERT_TRUE(root);
    Dtk_NodePtr top;
    ASSERT_EQ(api_->ReadComponent(root, top), 0);
    // The two faces with a surface share one body, and the triangles-only face gets a mesh node
    // after it.
    ASSERT_EQ(top->GetNumChildren(), 2u);
    Dtk_BodyPtr body = top->GetChild(0)->GetDtk_BodyPtr();
    ASSERT_TRUE(body);
    const auto all = faces(body);
    ASSERT_EQ(all.size(), 2u);
    for (const auto& f : all) {
        Dtk_meshPtr m;
        // Either answer is accepted for these faces, but status and mesh have to agree: a mesh on
        // success, null on failure.
        const Dtk_ErrorStatus st = Dtk_Tessellator::TessellateFace(f, m);
        if (st == 0) {
            ASSERT_TRUE(m);
        } else {
            EXPECT_FALSE(m);
        }
        // The results are ignored on purpose: the point is that asking for surfaces, loops and
        // curves of such faces returns at all.
        f->GetGeom(true);
        for (uint32_t l = 0; l < f->GetNumLoops(); ++l) {
            std::vector<Dtk_CurvePtr> curves;
            f->GetLoop(l)->GetUVCurves(curves, false);
            for (const auto& k : curves) k->ToNurbs();
        }
    }
    // Together they fail as the unbounded face fails; the body pass lists it.
    Dtk_meshPtr joint;
    int unused = 0;
    EXPECT_NE(Dtk_Tessellator::TessellateFaces(all, joint, unused), 0);
    std::vector<Dtk_meshPtr> meshes;
    std::vector<int> failed;
    Dtk_Tessellator::TessellateBody(body, meshes, failed);
    EXPECT_FALSE(failed.empty());

    Dtk_meshPtr mesh = top->GetChild(1)->GetDtk_MeshPtr();
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->get_nb_mesh_face(), 1u);
    // The overrunning triangle is dropped; the repeated one stays harmless.
    EXPECT_EQ(mesh->get_mesh_face(0)->get_nbtriangles(), 2u);
    // Three nodes counted from 0 leave 0, 1 and 2 as valid indices for both triangles that were
    // kept.
    for (uint32_t t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k) EXPECT_LT(mesh->get_mesh_face(0)->get_triangle_indices(t)[k], 3u);
}

// A face that is valid but has no area gives no triangles and no failure, so
// that its body is not tessellated once more as a whole; a broken face still fails.
TEST_F(Kit, FacesWithoutAreaAreEmptyNotFailed) {
    // A box's shell with a sliver along its bottom edge, and free faces.
    BRep_Builder b;
    TopoDS_Compound c;
    b.MakeCompound(c);
    b.Add(c, occt_samples::boxWithSliver());
    // The triangle is 2 long and 1e-9 high, far below OCCT's usual 1e-7 for telling points apart.
    b.Add(c, occt_samples::planarPolygon({gp_Pnt(0, 0, 0), gp_Pnt(2, 0, 0), gp_Pnt(1, 1e-9, 0)}));  // thin
    // The first and third sides cross at (0.5, 0.5). The two halves run opposite ways and their
    // signed areas cancel to 0, so a zero sum alone does not tell this broken outline from an
    // empty one.
    b.Add(c, occt_samples::planarPolygon(
                 {gp_Pnt(0, 0, 0), gp_Pnt(1, 1, 0), gp_Pnt(1, 0, 0), gp_Pnt(0, 1, 0)}));  // crossing
    Handle(TDocStd_Document) xcaf = dtk_occt::newXcafDocument();
    XCAFDoc_DocumentTool::ShapeTool(xcaf->Main())->AddShape(c, false);
    Dtk_ComponentPtr root = openXcaf(xcaf, "sliver.jt");
    ASSERT_TRUE(root);
    Dtk_NodePtr top;
    ASSERT_EQ(api_->ReadComponent(root, top), 0);
    ASSERT_EQ(top->GetNumChildren(), 2u);

    const auto box = faces(top->GetChild(0)->GetDtk_BodyPtr());
    // Six sides and the sliver, which comes last in the list.
    ASSERT_EQ(box.size(), 7u);
    Dtk_meshPtr joint;
    int unused = 0;
    ASSERT_EQ(Dtk_Tessellator::TessellateFaces(box, joint, unused), 0);
    ASSERT_EQ(joint->get_nb_mesh_face(), 7u);
    // The sliver, at index 6, keeps its place in the mesh with 0 triangles, so mesh faces still
    // line up with the faces given.
    for (uint32_t f = 0; f < 7; ++f) EXPECT_EQ(joint->get_mesh_face(f)->get_nbtriangles(), f == 6 ? 0u : 2u) << f;
    std::vector<Dtk_meshPtr> meshes;
    std::vector<int> failed;
    ASSERT_EQ(Dtk_Tessellator::TessellateBody(top->GetChild(0)->GetDtk_BodyPtr(), meshes, failed), 0);
    EXPECT_TRUE(failed.empty());

    const auto loose = faces(top->GetChild(1)->GetDtk_BodyPtr());
    // The thin face comes first and the crossing one second, in the order they were added.
    ASSERT_EQ(loose.size(), 2u);
    Dtk_meshPtr thin, crossing;
    // An empty face is a success with a mesh face that holds no triangles; the crossing face below
    // is a failure with no mesh at all.
    ASSERT_EQ(Dtk_Tessellator::TessellateFace(loose[0], thin), 0);
    ASSERT_EQ(thin->get_nb_mesh_face(), 1u);
    EXPECT_EQ(thin->get_mesh_face(0)->get_nbtriangles(), 0u);
    EXPECT_NE(Dtk_Tessellator::TessellateFace(loose[1], crossing), 0);
    EXPECT_FALSE(crossing);
}

TEST_F(Kit, BrokenDocumentsAnswerNonZero) {
    std::string good;
    {
        // The inner block closes the sample before its copies are made.
        std::ifstream f(sampleJt(), std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(f), {});
    }
    const std::string path = tempPath("broken.jt");
    std::string flipped = good;
    // Changes the lowest bit of one byte near the end. The length stays the same, so this case
    // cannot be noticed by size, unlike the shortened ones.
    flipped[good.size() - 50] ^= 1;
    const std::string cases[] = {
        "", "garbage", good.substr(0, 7), good.substr(0, good.size() / 4), good.substr(0, good.size() - 100), flipped};
    for (const std::string& bytes : cases) {
        {
            // The block closes the stream, so the bytes are on disk before the kit opens them.
            // Truncating keeps nothing of the case before, which may have been longer.
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            f << bytes;
        }
        // A new pointer for each case, so that a document left by an earlier one cannot hide or
        // fake a result. The size printed on failure tells which case it was.
        Dtk_MainDocPtr d;
        EXPECT_NE(api_->OpenDocument(path, d), 0) << bytes.size();
        EXPECT_FALSE(d);
    }
    std::remove(path.c_str());
    Dtk_MainDocPtr d;
    // A file that does not exist has to be refused as well, not only one with bad content.
    EXPECT_NE(api_->OpenDocument(tempPath("missing.jt"), d), 0);
}

}  // namespace
