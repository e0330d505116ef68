// The OpenCASCADE model of the kit on STEP files the tests write themselves.
#include "dtk_occt/occt_doc.h"
#include "sample_step.h"
#include "temp_path.h"

#include <gtest/gtest.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <ElSLib.hxx>
#include <gp_Circ.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Line.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <STEPControl_Writer.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>
#include <BRep_Builder.hxx>
#include <Poly_Triangulation.hxx>
#include <Quantity_ColorRGBA.hxx>
#include <TDF_AttributeIterator.hxx>
#include <TDF_ChildIterator.hxx>
#include <TDataStd_Name.hxx>
#include <XCAFDoc_GraphNode.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <unistd.h>

using namespace dtk_occt;

namespace {

// The leading :: is needed: inside this namespace the one-argument function hides the global
// two-argument tempPath, so an unqualified call would not compile.
std::string tempPath(const std::string& name) { return ::tempPath("occt_test_", name); }

// The member initialisers set both paths before the constructor body writes to them. A failed
// write aborts the whole run, since the tests built on these files could show nothing without
// them. The destructor removes both files.
struct Files {
    std::string mm = tempPath("sample_mm.step");
    std::string inch = tempPath("sample_in.step");
    Files() {
        if (occt_samples::writeSampleAssembly(mm, false) != 0 || occt_samples::writeSampleAssembly(inch, true) != 0)
            std::abort();
    }
    ~Files() {
        std::remove(mm.c_str());
        std::remove(inch.c_str());
    }
};

// The static is built on the first call and destroyed at normal exit, so the two files are written
// once per process and shared by the tests. Open them for reading only; a test that needs damaged
// bytes copies them to a path of its own.
const Files& files() {
    static Files f;
    return f;
}

// The housing as the build wrote it (STEP in either unit, or the "JT" form,
// which opens fastest).
std::string housing(const char* name = "housing_mm.jt") { return std::string(OCCT_TEST_HOUSING_DIR) + "/" + name; }

// A file opened twice: meshed first on one thread, and meshing on workers
// (coarse on the housing: its faces with hundreds of holes mesh slowly).
void openTwice(const std::string& path, std::unique_ptr<Document>& first, std::unique_ptr<Document>& streamed) {
    // The choice goes by the exact path that housing() gives with its default name. Any other
    // path, the STEP forms of the housing included, gets the fine tolerances.
    const Tolerances tol = path == housing() ? Tolerances{0.3, 0.4} : Tolerances{0.05, 0.1};
    // A failed ASSERT returns from this helper alone, not from the test that called it. Callers
    // therefore wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with null documents.
    ASSERT_EQ(Document::open(path, first), DocStatus::Ok);
    ASSERT_EQ(Document::open(path, streamed), DocStatus::Ok);
    first->meshAll(tol, 1);
    // Meshing may still be running when this returns, so callers wait with awaitMeshed for a
    // prototype before they read its triangles.
    streamed->startMeshing(tol, 3);
}

// Every face of every prototype, with its prototype and its index there.
struct FaceRef {
    // The pair (prototype, index) is what Document::nurbsForm is asked with. The face pointer
    // leads into the document, so a FaceRef must not be used after the document is gone.
    int prototype;
    size_t index;
    const TopoDS_Face* face;
};
// The index restarts at 0 for each prototype and runs on across its bodies, lump shells before
// open shells. The knob, with a solid of 26 faces and then a sheet of one, gets 0 to 25 for the
// solid and 26 for the sheet.
std::vector<FaceRef> allFaces(const Document& d) {
    std::vector<FaceRef> out;
    for (size_t p = 0; p < d.prototypes().size(); ++p) {
        size_t i = 0;
        for (const Body& b : d.prototypes()[p].bodies)
            for (const auto* shells : {&b.lumpShells, &b.openShells})
                for (const Shell& s : *shells)
                    for (const Face& f : s.faces) out.push_back(FaceRef{static_cast<int>(p), i++, &f.face});
    }
    return out;
}

// Returns the first prototype of that name, or null when there is none. The pointer leads into the
// document and lives no longer than it does.
const Prototype* find(const Document& d, const std::string& name) {
    for (const Prototype& p : d.prototypes())
        if (p.name == name) return &p;
    return nullptr;
}

// A prototype holds its children as indices into the document's one list of instances. Their order
// is kept, and tests pick children by position.
std::vector<const Instance*> childrenOf(const Document& d, const Prototype& p) {
    std::vector<const Instance*> out;
    for (int i : p.instances) out.push_back(&d.instances()[static_cast<size_t>(i)]);
    return out;
}

// A negative colour id means no colour is set, and a default Rgba stands for it. Other ids index
// the document's colour list directly.
Rgba colourOf(const Document& d, const Style& s) {
    return s.colorId < 0 ? Rgba{} : d.colours()[static_cast<size_t>(s.colorId)];
}

size_t faceCount(const Body& b) {
    size_t n = 0;
    for (const auto* shells : {&b.lumpShells, &b.openShells})
        for (const Shell& s : *shells) n += s.faces.size();
    return n;
}

}  // namespace

TEST(OcctDocument, SampleTreeNamesPlacementsAndUnits) {
    for (const bool inch : {false, true}) {
        SCOPED_TRACE(inch ? "inch" : "mm");
        std::unique_ptr<Document> d;
        ASSERT_EQ(Document::open(inch ? files().inch : files().mm, d), DocStatus::Ok);
        EXPECT_EQ(d->unit(), inch ? LengthUnit::Inch : LengthUnit::Millimetre);
        ASSERT_EQ(d->roots().size(), 1u);
        const Prototype& root = d->prototypes()[static_cast<size_t>(d->roots()[0])];
        EXPECT_EQ(root.name, "Sample");
        EXPECT_FALSE(root.hasGeometry());
        std::vector<std::string> names;
        for (const Instance* i : childrenOf(*d, root)) names.push_back(i->name);
        EXPECT_EQ(names, (std::vector<std::string>{"Base", "Bracket", "Knob", "Cover", "Bolt-3"}));

        const Prototype* base = find(*d, "Base");
        ASSERT_NE(base, nullptr);
        const auto baseKids = childrenOf(*d, *base);
        // This must be fatal: the checks below index children 1 and 2.
        ASSERT_EQ(baseKids.size(), 3u);
        // One prototype behind all three bolts.
        const Instance* bolt3 = childrenOf(*d, root)[4];
        EXPECT_EQ(baseKids[1]->prototype, baseKids[2]->prototype);
        EXPECT_EQ(baseKids[1]->prototype, bolt3->prototype);

        // Geometry comes back in millimetres whatever the file's unit.
        const double u = inch ? 25.4 : 1.0;
        // The inch sample uses the same numbers as the millimetre one, so its 90, 50 and 5 inches
        // are expected as 2286, 1270 and 127 mm.
        const gp_XYZ o = baseKids[2]->placement.TranslationPart();
        EXPECT_NEAR(o.X(), 90 * u, 1e-6);
        EXPECT_NEAR(o.Y(), 50 * u, 1e-6);
        EXPECT_NEAR(o.Z(), 5 * u, 1e-6);
        EXPECT_NEAR(baseKids[2]->scale, 1.0, 1e-12);
        // gp_Mat counts rows and columns from 1. A turn by +90 degrees about Z has -sin = -1 at
        // (1, 2) and sin = 1 at (2, 1), so the two signs also tell the direction of the turn; a
        // turn by -90 would swap them.
        const gp_Mat m = baseKids[2]->placement.VectorialPart();
        EXPECT_NEAR(m(1, 2), -1.0, 1e-9);  // rotated a quarter turn about Z
        EXPECT_NEAR(m(2, 1), 1.0, 1e-9);
    }
}

// The single-part fixture is what users export: one solid of over 1,000 faces
// of every common surface kind, a few of them coloured, in either unit.
TEST(OcctDocument, HousingIsOneBigMixedPart) {
    for (const bool inch : {false, true}) {
        SCOPED_TRACE(inch ? "inch" : "mm");
        std::unique_ptr<Document> d;
        ASSERT_EQ(Document::open(housing(inch ? "housing_in.step" : "housing_mm.step"), d), DocStatus::Ok);
        EXPECT_EQ(d->unit(), inch ? LengthUnit::Inch : LengthUnit::Millimetre);
        ASSERT_EQ(d->roots().size(), 1u);
        const Prototype& p = d->prototypes()[static_cast<size_t>(d->roots()[0])];
        EXPECT_EQ(p.name, "Housing");
        ASSERT_EQ(p.bodies.size(), 1u);
        ASSERT_TRUE(p.bodies[0].isSolid());
        // Reading a kind that never occurred inserts a zero, so a missing surface kind fails its
        // bound below instead of throwing.
        std::map<GeomAbs_SurfaceType, int> kinds;
        std::map<std::tuple<int, int, int>, int> coloured;
        size_t faces = 0;
        for (const Shell& s : p.bodies[0].lumpShells)
            for (const Face& f : s.faces) {
                ++faces;
                ++kinds[BRepAdaptor_Surface(f.face).GetType()];
                if (f.hasStyle && f.style.colorId >= 0) {
                    const Rgba c = colourOf(*d, f.style);
                    ++coloured[{c.r, c.g, c.b}];
                }
            }
        EXPECT_GE(faces, 1000u);
        EXPECT_GE(kinds[GeomAbs_Plane], 250);
        EXPECT_GE(kinds[GeomAbs_Cylinder], 500);
        EXPECT_GE(kinds[GeomAbs_Cone], 17);
        EXPECT_GE(kinds[GeomAbs_Torus], 10);
        EXPECT_GE(kinds[GeomAbs_BSplineSurface], 100);
        // Pocket floor, boss tops, vane tips.
        EXPECT_EQ(coloured.size(), 3u);
        // The size of the map is checked before these lookups because operator[] inserts a zero
        // entry for a missing colour, which would change the size.
        EXPECT_EQ((coloured[{30, 90, 200}]), 1);
        EXPECT_EQ((coloured[{200, 30, 30}]), 10);
        EXPECT_EQ((coloured[{240, 160, 20}]), 16);
        // Sizes come back in millimetres.
        Bnd_Box box;
        BRepBndLib::Add(p.shape, box);
        // The width of 240 is in the file's unit: 240 mm, or 240 x 25.4 = 6096 mm for the inch
        // file. BRepBndLib widens the box by the tolerances of the shape, so the sizes can't be
        // compared exactly.
        EXPECT_NEAR(box.CornerMax().X() - box.CornerMin().X(), 240 * (inch ? 25.4 : 1.0), 0.01);
    }
}

// The unit is set up per process: a tool that writes an inch file first must
// not fall back to millimetres.
TEST(OcctDocument, InchSampleWrittenFirstInAFreshProcess) {
    const std::string path = tempPath("fresh_in.step");
    // std::system waits for the tool to end, so the file is complete when it is opened. A separate
    // process is needed because this one may already have written the millimetre sample and set up
    // the unit.
    ASSERT_EQ(std::system((std::string(MAKE_SAMPLE_STEP) + " sample " + path + " --inch").c_str()), 0);
    std::unique_ptr<Document> d;
    ASSERT_EQ(Document::open(path, d), DocStatus::Ok);
    std::remove(path.c_str());
    EXPECT_EQ(d->unit(), LengthUnit::Inch);
    const Prototype* base = find(*d, "Base");
    ASSERT_NE(base, nullptr);
    // The bolt at 90 inches comes back at 2286 mm. Had the tool written millimetres, it would be
    // at 90.
    EXPECT_NEAR(childrenOf(*d, *base).at(2)->placement.TranslationPart().X(), 90 * 25.4, 1e-6);
}

TEST(OcctDocument, ColoursVisibilityAndFixedIds) {
    std::unique_ptr<Document> d;
    ASSERT_EQ(Document::open(files().mm, d), DocStatus::Ok);
    const Prototype* plate = find(*d, "Plate");
    const Prototype* bracket = find(*d, "Bracket");
    ASSERT_TRUE(plate && bracket);
    ASSERT_EQ(plate->bodies.size(), 1u);
    // sRGB values as written, not the linear ones.
    EXPECT_EQ(colourOf(*d, plate->style), (Rgba{244, 128, 32, 255}));
    EXPECT_EQ(colourOf(*d, bracket->style), (Rgba{200, 200, 200, 255}));
    int red = 0, plain = 0;
    for (const Shell& s : bracket->bodies.at(0).lumpShells)
        for (const Face& f : s.faces) {
            // hasStyle is asked first, so a face without a style of its own counts as plain
            // whatever its style field holds. The two counts add up to the bracket's six faces.
            if (f.hasStyle && colourOf(*d, f.style) == Rgba{200, 0, 0, 255})
                ++red;
            else
                ++plain;
        }
    EXPECT_EQ(red, 1);
    EXPECT_EQ(plain, 5);

    const Prototype& root = d->prototypes()[static_cast<size_t>(d->roots()[0])];
    // Visibility belongs to the instance: of the root's children just the cover is hidden, and the
    // name is printed so that a failure tells which child differs.
    for (const Instance* i : childrenOf(*d, root)) EXPECT_EQ(i->style.visible, i->name != "Cover") << i->name;

    // The same file gives the same ids, in the order the walk meets them.
    std::unique_ptr<Document> again;
    ASSERT_EQ(Document::open(files().mm, again), DocStatus::Ok);
    // A colour id is a position in this list, so equal lists in equal order mean that an id stands
    // for the same colour in both documents.
    EXPECT_EQ(d->colours(), again->colours());
    EXPECT_EQ(d->colours().front(), (Rgba{244, 128, 32, 255}));
}

TEST(OcctDocument, BodiesShellsAndOpenShells) {
    std::unique_ptr<Document> d;
    ASSERT_EQ(Document::open(files().mm, d), DocStatus::Ok);
    const Prototype* knob = find(*d, "Knob");
    ASSERT_NE(knob, nullptr);
    // One part holds two bodies, the solid first and the sheet second. The tests of the NURBS
    // forms index the knob's bodies by this order.
    ASSERT_EQ(knob->bodies.size(), 2u);
    EXPECT_TRUE(knob->bodies[0].isSolid());
    EXPECT_EQ(knob->bodies[0].lumpShells.size(), 1u);
    EXPECT_EQ(faceCount(knob->bodies[0]), 26u);  // 6 sides, 12 fillets, 8 corners
    EXPECT_FALSE(knob->bodies[1].isSolid());
    EXPECT_EQ(knob->bodies[1].openShells.size(), 1u);
    EXPECT_EQ(faceCount(knob->bodies[1]), 1u);
}

TEST(OcctDocument, MeshesWithNormalsOutwardAndUvs) {
    std::unique_ptr<Document> d;
    ASSERT_EQ(Document::open(files().mm, d), DocStatus::Ok);
    // The triangles must exist before tessellateBody collects them, so meshing comes first, here
    // on four threads.
    d->meshAll(Tolerances{0.05, 0.1}, 4);
    const Prototype* plate = find(*d, "Plate");
    ASSERT_NE(plate, nullptr);
    const Body& body = plate->bodies.at(0);
    Mesh m;
    ASSERT_TRUE(d->tessellateBody(body, m));
    EXPECT_EQ(m.faceCount(), 6u);
    // A flat rectangle needs two triangles, so six faces give twelve. The triangle list holds
    // three node indices for each.
    EXPECT_EQ(m.triangles.size() / 3, 12u);
    EXPECT_TRUE(m.textured);
    ASSERT_EQ(m.normals.size(), m.nodes.size());
    // Nodes take three floats and texture coordinates two, so both sides come down to the number
    // of nodes.
    ASSERT_EQ(m.uvs.size() / 2, m.nodes.size() / 3);
    // Every triangle winds with its normals, and normals point away from the centre.
    const gp_Pnt centre(50, 30, 2.5);
    for (size_t t = 0; t < m.triangles.size(); t += 3) {
        const auto P = [&](size_t k) {
            const size_t n = m.triangles[t + k];
            return gp_Pnt(m.nodes[3 * n], m.nodes[3 * n + 1], m.nodes[3 * n + 2]);
        };
        // The cross product of two sides points to where the triangle winds counter-clockwise. Its
        // dot product with the stored normal is positive just when winding and normal agree; a
        // flipped triangle makes it negative.
        const gp_Vec cross = gp_Vec(P(0), P(1)).Crossed(gp_Vec(P(0), P(2)));
        const size_t n0 = m.triangles[t];
        const gp_Vec normal(m.normals[3 * n0], m.normals[3 * n0 + 1], m.normals[3 * n0 + 2]);
        EXPECT_GT(cross.Dot(normal), 0.0);
        // This works because the plate is convex and the centre lies inside it, so the way from
        // the centre to a surface point always has a part along the outward normal. It would not
        // hold for a shape with hollows.
        EXPECT_GT(gp_Vec(centre, P(0)).Dot(normal), 0.0);
    }
    for (float v : m.uvs) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
}

// Meshing on workers while the prototypes are read one by one gives the
// triangles meshing everything first gives; a document closed mid-way waits
// only for what is running.
// A single big part is meshed over its faces in parallel: the same triangles.
TEST(OcctDocument, MeshingWhileReadingMatchesMeshingFirst) {
    for (const std::string& path : {files().mm, housing()}) {
        SCOPED_TRACE(path);
        std::unique_ptr<Document> first, streamed;
        ASSERT_NO_FATAL_FAILURE(openTwice(path, first, streamed));
        ASSERT_EQ(first->prototypes().size(), streamed->prototypes().size());
        size_t bodies = 0;
        // The test compares p before lowering it, so the body sees size - 1 down to 0 and an empty
        // list never enters the loop. A plain p >= 0 would always hold for an unsigned index.
        for (size_t p = streamed->prototypes().size(); p-- > 0;) {  // against the workers' order
            // Without this wait the body could be read while a worker is still meshing it.
            streamed->awaitMeshed(static_cast<int>(p));
            for (size_t b = 0; b < streamed->prototypes()[p].bodies.size(); ++b) {
                Mesh a, s;
                ASSERT_TRUE(first->tessellateBody(first->prototypes()[p].bodies[b], a));
                ASSERT_TRUE(streamed->tessellateBody(streamed->prototypes()[p].bodies[b], s));
                // The numbers are compared exactly, not within a tolerance: neither the number of
                // threads nor the order of the work may change a single node.
                EXPECT_EQ(a.nodes, s.nodes);
                EXPECT_EQ(a.normals, s.normals);
                EXPECT_EQ(a.uvs, s.uvs);
                EXPECT_EQ(a.triangles, s.triangles);
                ++bodies;
            }
        }
        // Guards against a loop that compared nothing, as a document without bodies would pass
        // every check above.
        EXPECT_GE(bodies, path == housing() ? 1u : 3u);
        streamed->finishMeshing();
    }

    std::unique_ptr<Document> closed;
    ASSERT_EQ(Document::open(files().mm, closed), DocStatus::Ok);
    closed->startMeshing(Tolerances{0.05, 0.1}, 2);
    // The document goes while its workers may still be running. Nothing is checked afterwards; the
    // test is that the call returns and does not crash or hang.
    closed.reset();
}

TEST(OcctDocument, TolerancesChangeTheMesh) {
    std::unique_ptr<Document> d;
    ASSERT_EQ(Document::open(files().mm, d), DocStatus::Ok);
    const Prototype* bolt = find(*d, "Bolt");
    ASSERT_NE(bolt, nullptr);
    size_t last = 0;
    // Coarse, fine, then coarse again: an earlier mesh never sticks.
    for (const double angular : {0.5, 0.05, 0.5}) {
        d->meshAll(Tolerances{1.0, angular}, 2);
        Mesh m;
        ASSERT_TRUE(d->tessellateBody(bolt->bodies.at(0), m));
        const size_t n = m.triangles.size() / 3;
        // The first round has nothing to compare with. If it gave 100 triangles, the fine round
        // would need more than 300, and the last coarse round less than a third of the fine one.
        if (last) {
            if (angular < 0.1)
                EXPECT_GT(n, 3 * last);
            else
                EXPECT_LT(3 * n, last);
        }
        last = n;
    }
}

// Planar faces mesh on a coarser grid of circles than BRepMesh's own: the
// same nodes, parameters and triangles, face by face, and the same status.
TEST(OcctDocument, PlanesMeshAsBRepMeshMeshesThem) {
    // A plate of w x h at (x0, y0) on a tilted plane, with nx x ny holes.
    const auto plate = [](double x0, double y0, double w, double h, int nx, int ny) {
        // gp_Dir normalises what it gets and gp_Ax3 turns the x direction square to the normal, so
        // these round numbers make a valid frame that lies along none of the world axes.
        const gp_Pln plane(gp_Ax3(gp_Pnt(3, -2, 7), gp_Dir(0.2, -0.3, 1), gp_Dir(1, 0, -0.2)));
        BRepBuilderAPI_MakeFace make(plane, x0, x0 + w, y0, y0 + h);
        // A hole's radius is 0.3 of the smaller side of its cell, so neighbours never touch. With
        // 7 holes over 100 a cell is 14.29 wide, the radius 4.29, and 5.71 of material stays
        // between two holes.
        const double r = 0.3 * std::min(w / nx, h / ny);
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j) {
                // The half puts each hole in the middle of its cell: with 7 cells over 100 the
                // first centre lies at 7.14 from the edge.
                const gp_Pnt2d c(x0 + (i + 0.5) * w / nx, y0 + (j + 0.5) * h / ny);
                const gp_Pnt at = ElSLib::Value(c.X(), c.Y(), plane);
                TopoDS_Wire hole =
                    BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(at, plane.Axis().Direction()), r)));
                // The circle runs counter-clockwise about the plane's normal, as an outer boundary
                // does. A hole has to run the other way to keep the material on its left, so the
                // wire is reversed.
                make.Add(TopoDS::Wire(hole.Reversed()));
            }
        return TopoDS_Shape(make.Face());
    };
    std::unique_ptr<Document> sample, big;
    ASSERT_EQ(Document::open(files().mm, sample), DocStatus::Ok);
    ASSERT_EQ(Document::open(housing(), big), DocStatus::Ok);
    struct Case {
        const char* what;
        // A TopoDS_Shape shares its topology with its copies, so cleaning and meshing a case also
        // changes the triangulation of the document it came from. The two documents serve no other
        // checks here.
        TopoDS_Shape shape;
        double linear, angular;
    };
    const Case cases[] = {
        {"square plate, 7 x 7 holes", plate(0, 0, 100, 100, 7, 7), 0.05, 0.1},
        {"long plate far from its origin, 30 x 2 holes", plate(-5e3, 2e3, 300, 20, 30, 2), 0.05, 0.1},
        {"plate with one hole", plate(0, 0, 10, 10, 1, 1), 0.05, 0.1},
        {"the sample's plate", find(*sample, "Plate")->bodies.at(0).shape, 0.05, 0.1},
        {"the housing, coarse", big->prototypes().at(0).bodies.at(0).shape, 0.3, 0.4},
    };
    struct FaceMesh {
        std::vector<double> nodes;
        std::vector<int> triangles;
        // The comparison is exact and sensitive to order: the same triangles numbered differently
        // count as a difference.
        bool operator==(const FaceMesh& o) const { return nodes == o.nodes && triangles == o.triangles; }
    };
    const auto meshes = [](const TopoDS_Shape& shape) {
        std::vector<FaceMesh> out;
        for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
            TopLoc_Location loc;
            const Handle(Poly_Triangulation) t = BRep_Tool::Triangulation(TopoDS::Face(e.Current()), loc);
            // The entry is added before the null check, so a face without a triangulation keeps
            // its place as an empty mesh and index f means the same face in both lists.
            out.emplace_back();
            if (t.IsNull()) continue;
            for (Standard_Integer n = 1; n <= t->NbNodes(); ++n) {
                // Nodes are taken in the face's own frame and loc is left out. Both meshes belong
                // to the same faces, so the location would add nothing to the comparison.
                const gp_Pnt p = t->Node(n);
                out.back().nodes.insert(out.back().nodes.end(), {p.X(), p.Y(), p.Z()});
                if (t->HasUVNodes())
                    out.back().nodes.insert(out.back().nodes.end(), {t->UVNode(n).X(), t->UVNode(n).Y()});
            }
            for (Standard_Integer k = 1; k <= t->NbTriangles(); ++k) {
                int a, b, c;
                t->Triangle(k).Get(a, b, c);
                out.back().triangles.insert(out.back().triangles.end(), {a, b, c});
            }
        }
        return out;
    };
    size_t bigFaces = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old triangulation has to go first, because BRepMesh keeps one that already meets the
        // tolerances. The second Clean below does the same between the reference and each of our
        // runs.
        BRepTools::Clean(c.shape);
        // The constructor does the meshing, so a temporary is enough. The first false makes the
        // linear deflection absolute rather than relative to edge size, and the last one keeps the
        // reference on one thread.
        const int stockFlags = BRepMesh_IncrementalMesh(c.shape, c.linear, false, c.angular, false).GetStatusFlags();
        const std::vector<FaceMesh> stock = meshes(c.shape);
        for (const bool parallel : {false, true}) {
            BRepTools::Clean(c.shape);
            EXPECT_EQ(brepMesh(c.shape, c.linear, c.angular, parallel), stockFlags);
            const std::vector<FaceMesh> ours = meshes(c.shape);
            ASSERT_EQ(ours.size(), stock.size());
            for (size_t f = 0; f < ours.size(); ++f) EXPECT_TRUE(ours[f] == stock[f]) << "face " << f;
        }
        // Adds 1 for a face of more than 2000 triangles, counted as index triples. The bound after
        // the loop makes sure the cases still contain faces of that size.
        for (const FaceMesh& f : stock) bigFaces += f.triangles.size() / 3 > 2000;
    }
    EXPECT_GE(bigFaces, 3u);  // faces where the grid differs from BRepMesh's
}

TEST(OcctDocument, NurbsFormsOfFaces) {
    std::unique_ptr<Document> d;
    ASSERT_EQ(Document::open(files().mm, d), DocStatus::Ok);
    const Prototype* knob = find(*d, "Knob");
    ASSERT_NE(knob, nullptr);
    // The sheet: cubic 4 x 4, one outer loop of four coedges.
    NurbsFace nf;
    ASSERT_TRUE(nurbsFace(knob->bodies.at(1).openShells.at(0).faces.at(0).face, nf));
    const NurbsSurface& s = nf.surface;
    EXPECT_EQ(s.uDegree, 3);
    EXPECT_EQ(s.vDegree, 3);
    EXPECT_EQ(s.nu, 4);
    EXPECT_EQ(s.nv, 4);
    EXPECT_EQ(s.weights.size(), 16u);
    // Poles are stored as x, y, z with u running fastest. With four poles along u, pole (1, 1) is
    // number 1 * 4 + 1 = 5, its values start at 15, and 2 further on is z, expected as 21.
    EXPECT_NEAR(s.poles[3 * 5 + 2], 15 + 6.0, 1e-9);  // pole (1,1) of the bump, moved up by 15
    ASSERT_EQ(nf.loops.size(), 1u);
    EXPECT_EQ(nf.loops[0].outer, 1);
    ASSERT_EQ(nf.loops[0].curves.size(), 4u);
    // Coedges chain up: each curve starts where the one before ends.
    const auto& c = nf.loops[0].curves;
    // A curve whose end knots have full multiplicity starts at its first pole and ends at its
    // last, so the ends can be read off the poles without evaluating the curve.
    const auto end = [](const NurbsCurve& k) { return gp_Pnt2d(k.poles[k.poles.size() - 2], k.poles.back()); };
    const auto start = [](const NurbsCurve& k) { return gp_Pnt2d(k.poles[0], k.poles[1]); };
    // The modulo closes the ring: after curve 3 comes curve 0.
    for (size_t i = 0; i < c.size(); ++i) EXPECT_LT(end(c[i]).Distance(start(c[(i + 1) % c.size()])), 1e-7);

    // Every face of every part converts, with knots and poles that agree.
    for (const Prototype& p : d->prototypes())
        for (const Body& b : p.bodies)
            for (const auto* shells : {&b.lumpShells, &b.openShells})
                for (const Shell& sh : *shells)
                    for (const Face& f : sh.faces) {
                        NurbsFace n;
                        ASSERT_TRUE(nurbsFace(f.face, n)) << p.name;
                        // For a B-spline that isn't periodic, poles = sum of multiplicities -
                        // degree - 1. A cubic with two end knots of multiplicity 4 gives 8 - 3 - 1
                        // = 4 poles, as on the sheet above. A wrong count would make the knots and
                        // poles useless together.
                        int mu = 0, mv = 0;
                        for (int k : n.surface.uMults) mu += k;
                        for (int k : n.surface.vMults) mv += k;
                        EXPECT_EQ(n.surface.nu, mu - n.surface.uDegree - 1) << p.name;
                        EXPECT_EQ(n.surface.nv, mv - n.surface.vDegree - 1) << p.name;
                        EXPECT_EQ(n.surface.poles.size(), 3u * n.surface.nu * n.surface.nv);
                        int outer = 0;
                        for (const NurbsLoop& l : n.loops) {
                            outer += l.outer;
                            for (const NurbsCurve& k : l.curves) {
                                int m = 0;
                                for (int x : k.mults) m += x;
                                // The same rule for the trimming curves, rearranged to stay free
                                // of subtraction. Their poles are flat (u, v) pairs, hence the
                                // division by 2.
                                EXPECT_EQ(k.poles.size() / 2 + k.degree + 1, static_cast<size_t>(m));
                                // There is one weight for each pole, so a reader can index weights
                                // without asking whether the curve is rational.
                                EXPECT_EQ(k.weights.size(), k.poles.size() / 2);
                            }
                        }
                        EXPECT_EQ(outer, 1) << p.name;
                    }
}

// Compares the forms value by value, with no tolerance, including the order of the loops and the
// curve each loop starts with. List lengths are compared before elements, so the indexing below
// stays in range when the forms differ.
bool sameForm(const NurbsFace& a, const NurbsFace& b) {
    const auto sameCurve = [](const NurbsCurve& x, const NurbsCurve& y) {
        return x.degree == y.degree && x.knots == y.knots && x.mults == y.mults && x.poles == y.poles &&
               x.weights == y.weights && x.first == y.first && x.last == y.last;
    };
    const NurbsSurface &s = a.surface, &t = b.surface;
    if (s.uDegree != t.uDegree || s.vDegree != t.vDegree || s.uKnots != t.uKnots || s.vKnots != t.vKnots ||
        s.uMults != t.uMults || s.vMults != t.vMults || s.nu != t.nu || s.nv != t.nv || s.poles != t.poles ||
        s.weights != t.weights || a.loops.size() != b.loops.size())
        return false;
    for (size_t l = 0; l < a.loops.size(); ++l) {
        if (a.loops[l].outer != b.loops[l].outer || a.loops[l].curves.size() != b.loops[l].curves.size()) return false;
        for (size_t c = 0; c < a.loops[l].curves.size(); ++c)
            if (!sameCurve(a.loops[l].curves[c], b.loops[l].curves[c])) return false;
    }
    return true;
}

// Forms made on workers while the parts are still being meshed, asked for
// in any order, are the forms of the faces converted one by one; asked for
// again (another instance), the same form comes back.
TEST(OcctDocument, NurbsFormsAheadMatchFormsOneByOne) {
    for (const std::string& path : {files().mm, housing()}) {
        SCOPED_TRACE(path);
        std::unique_ptr<Document> alone, ahead;
        ASSERT_NO_FATAL_FAILURE(openTwice(path, alone, ahead));
        // Both lists come from walking the same tree, so equal positions mean the same face. They
        // can be built while meshing runs, since they take pointers to faces and no triangles.
        const std::vector<FaceRef> a = allFaces(*alone), b = allFaces(*ahead);
        ASSERT_EQ(a.size(), b.size());
        ASSERT_GT(a.size(), 10u);
        // The last face first: the workers start on the rest meanwhile.
        std::vector<size_t> order{b.size() - 1};
        // Written as i + 1 < size so that the last face isn't queued again. Five faces are asked
        // for in the order 4, 0, 1, 2, 3.
        for (size_t i = 0; i + 1 < b.size(); ++i) order.push_back(i);
        size_t converted = 0;
        for (size_t i : order) {
            ahead->awaitMeshed(b[i].prototype);
            NurbsFace one;
            // The reference is converted here, on this thread and from the other document, so it
            // shares no state with the workers.
            const bool ok = nurbsFace(*a[i].face, one);
            const auto form = ahead->nurbsForm(b[i].prototype, b[i].index);
            // Both ways have to agree on failure too, where one returns false and the other null.
            // The count after the loop then demands that no face failed.
            ASSERT_EQ(ok, form != nullptr) << i;
            if (ok) {
                EXPECT_TRUE(sameForm(one, *form)) << i;
                ++converted;
            }
            // Compares the pointers, not the contents: the second request has to hand back the
            // very form made before.
            EXPECT_EQ(form, ahead->nurbsForm(b[i].prototype, b[i].index));
        }
        EXPECT_EQ(converted, a.size());
        // The last face has the highest index in its prototype, so one more is just past the end.
        // Like the negative prototype below, it has to give null rather than read out of range.
        EXPECT_EQ(ahead->nurbsForm(b.back().prototype, b.back().index + 1), nullptr);
        EXPECT_EQ(ahead->nurbsForm(-1, 0), nullptr);
    }
}

// Shapes meshed again (other tolerances) while forms are being made, and a
// document closed while they are: the workers stop first, forms made stay.
TEST(OcctDocument, NurbsWorkersStopForMeshingAndClosing) {
    std::unique_ptr<Document> d;
    ASSERT_EQ(Document::open(housing(), d), DocStatus::Ok);
    d->startMeshing(Tolerances{0.5, 0.5}, 3);
    const std::vector<FaceRef> faces = allFaces(*d);
    ASSERT_FALSE(faces.empty());
    d->awaitMeshed(faces[0].prototype);
    const auto first = d->nurbsForm(faces[0].prototype, 0);
    ASSERT_NE(first, nullptr);
    // Called without waiting for the meshing started above or for forms in progress, so it may
    // meet both on the same shapes.
    d->meshAll(Tolerances{0.4, 0.5}, 2);
    // The same object is expected after meshing anew: a form comes from the exact surface and
    // curves, not from the triangles, so other tolerances don't make it stale.
    EXPECT_EQ(first, d->nurbsForm(faces[0].prototype, 0));
    Mesh m;
    EXPECT_TRUE(d->tessellate({*faces.back().face}, m));
    EXPECT_NE(d->nurbsForm(faces.back().prototype, faces.back().index), nullptr);
    d->startMeshing(Tolerances{0.3, 0.4}, 2);
    d->awaitMeshed(faces[0].prototype);
    // The housing is one part with many faces, so the second face in the list belongs to the first
    // prototype and has index 1 there.
    EXPECT_NE(d->nurbsForm(faces[1].prototype, 1), nullptr);
    // Closes the document with meshing, and perhaps forms, still under way. As in the meshing
    // test, returning is what counts.
    d.reset();
}

namespace {

// Builds an OpenCASCADE surface from the written numbers alone, so the checks judge what a reader
// of the form would get. The constructor throws when knots, multiplicities and poles don't fit
// together.
Handle(Geom_BSplineSurface) geometryOf(const NurbsSurface& s) {
    const auto reals = [](const std::vector<double>& v) {
        TColStd_Array1OfReal a(1, static_cast<Standard_Integer>(v.size()));
        for (size_t i = 0; i < v.size(); ++i) a.SetValue(static_cast<Standard_Integer>(i + 1), v[i]);
        return a;
    };
    const auto ints = [](const std::vector<int>& v) {
        TColStd_Array1OfInteger a(1, static_cast<Standard_Integer>(v.size()));
        for (size_t i = 0; i < v.size(); ++i) a.SetValue(static_cast<Standard_Integer>(i + 1), v[i]);
        return a;
    };
    TColgp_Array2OfPnt poles(1, s.nu, 1, s.nv);
    TColStd_Array2OfReal weights(1, s.nu, 1, s.nv);
    for (int j = 0; j < s.nv; ++j)
        for (int i = 0; i < s.nu; ++i) {
            // The flat list has u running fastest, so pole (i, j) is number j * nu + i. The
            // OpenCASCADE arrays count from 1, hence the + 1 on their side.
            const size_t k = static_cast<size_t>(j * s.nu + i);
            poles.SetValue(i + 1, j + 1, gp_Pnt(s.poles[3 * k], s.poles[3 * k + 1], s.poles[3 * k + 2]));
            weights.SetValue(i + 1, j + 1, s.weights[k]);
        }
    return new Geom_BSplineSurface(poles, weights, reals(s.uKnots), reals(s.vKnots), ints(s.uMults), ints(s.vMults),
                                   s.uDegree, s.vDegree);
}

Handle(Geom2d_BSplineCurve) geometryOf(const NurbsCurve& c) {
    // The weights give the number of poles, as the pole list holds two values for each. A form
    // with fewer weights than poles would lose its last poles here.
    const Standard_Integer n = static_cast<Standard_Integer>(c.weights.size());
    TColgp_Array1OfPnt2d poles(1, n);
    TColStd_Array1OfReal weights(1, n);
    for (Standard_Integer i = 0; i < n; ++i) {
        poles.SetValue(i + 1, gp_Pnt2d(c.poles[2 * size_t(i)], c.poles[2 * size_t(i) + 1]));
        weights.SetValue(i + 1, c.weights[size_t(i)]);
    }
    TColStd_Array1OfReal knots(1, static_cast<Standard_Integer>(c.knots.size()));
    TColStd_Array1OfInteger mults(1, static_cast<Standard_Integer>(c.knots.size()));
    for (size_t i = 0; i < c.knots.size(); ++i) {
        knots.SetValue(static_cast<Standard_Integer>(i + 1), c.knots[i]);
        mults.SetValue(static_cast<Standard_Integer>(i + 1), c.mults[i]);
    }
    return new Geom2d_BSplineCurve(poles, weights, knots, mults, c.degree);
}

// The widest step in (u, v) from one curve's end to the next one's start, the
// last curve's end to the first's start included, as a part of the surface's
// span in that direction; 0 when every loop closes.
double worstGap(const NurbsFace& f) {
    // Gaps are measured against these spans so that one limit serves surfaces of any size and
    // parameter range. Both spans have to be greater than zero.
    const double su = f.surface.uKnots.back() - f.surface.uKnots.front();
    const double sv = f.surface.vKnots.back() - f.surface.vKnots.front();
    double worst = 0;
    for (const NurbsLoop& l : f.loops)
        for (size_t i = 0; i < l.curves.size(); ++i) {
            // In a loop of a single curve, such as a full circle, (0 + 1) % 1 is 0, so the curve's
            // end is compared with its own start.
            const NurbsCurve& a = l.curves[i];
            const NurbsCurve& b = l.curves[(i + 1) % l.curves.size()];
            worst = std::max({worst, std::fabs(a.poles[a.poles.size() - 2] - b.poles[0]) / su,
                              std::fabs(a.poles.back() - b.poles[1]) / sv});
        }
    return worst;
}

std::vector<TopoDS_Face> facesOf(const TopoDS_Shape& s) {
    // The explorer gives each face with the orientation it has within the shape, reversed ones
    // included, and NurbsFacesFaceOutward depends on it.
    std::vector<TopoDS_Face> out;
    for (TopExp_Explorer e(s, TopAbs_FACE); e.More(); e.Next()) out.push_back(TopoDS::Face(e.Current()));
    return out;
}

TopoDS_Shape roundedBox(double dx, double dy, double dz, double r) {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(dx, dy, dz).Shape();
    BRepFilletAPI_MakeFillet fillet(box);
    // The explorer meets each edge of the box twice, once from either face it joins, so 24 visits
    // cover the 12 edges.
    for (TopExp_Explorer e(box, TopAbs_EDGE); e.More(); e.Next()) fillet.Add(r, TopoDS::Edge(e.Current()));
    return fillet.Shape();
}

// The shapes as a STEP file gives them back, healed.
std::vector<TopoDS_Shape> throughStep(const std::vector<TopoDS_Shape>& shapes) {
    TopoDS_Compound c;
    BRep_Builder b;
    // One compound is needed so that a single transfer writes all the shapes. MakeCompound has to
    // come before Add, which needs an existing compound to add to.
    b.MakeCompound(c);
    for (const TopoDS_Shape& s : shapes) b.Add(c, s);
    const std::string path = tempPath("shapes.step");
    STEPControl_Writer w;
    // A failed write gives an empty list. Callers notice by checking the size or by using at(),
    // which throws.
    if (w.Transfer(c, STEPControl_AsIs) != IFSelect_RetDone || w.Write(path.c_str()) != IFSelect_RetDone) return {};
    std::unique_ptr<Document> d;
    const DocStatus st = Document::open(path, d);
    // Removed before the status is looked at, so the file goes whether or not it could be opened.
    std::remove(path.c_str());
    std::vector<TopoDS_Shape> out;
    if (st == DocStatus::Ok)
        for (const Prototype& p : d->prototypes())
            if (!p.shape.IsNull()) out.push_back(p.shape);
    // The shapes outlive the document closed here, because a TopoDS_Shape holds its topology and
    // geometry by counted handles.
    return out;
}

}  // namespace

// u x v of every written surface points the way its face does, out of the
// solid, and the written loops lie on the face, keeping it on their left.
TEST(OcctDocument, NurbsFacesFaceOutward) {
    std::unique_ptr<Document> d;
    ASSERT_EQ(Document::open(files().mm, d), DocStatus::Ok);
    const Prototype* knob = find(*d, "Knob");
    ASSERT_NE(knob, nullptr);
    // The cylinder runs from z = -1 to z = 6 through a box from 0 to 5. It sticks out by 1 on both
    // sides, so the cut never has to deal with faces that coincide.
    const TopoDS_Shape plate =
        BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(40, 40, 5).Shape(),
                        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 20, -1), gp_Dir(0, 0, 1)), 5, 7).Shape())
            .Shape();
    const struct {
        const char* name;
        TopoDS_Shape solid;
    } cases[] = {{"box", BRepPrimAPI_MakeBox(10, 20, 30).Shape()},
                 {"knob", knob->bodies.at(0).shape},
                 {"plate with a hole", plate}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int reversed = 0, inner = 0;
        for (const TopoDS_Face& face : facesOf(c.solid)) {
            // Counts the faces that point against their surface. The check after the loop makes
            // sure each solid has some, since those are the faces where a wrong direction would
            // show.
            reversed += face.Orientation() == TopAbs_REVERSED;
            NurbsFace nf;
            ASSERT_TRUE(nurbsFace(face, nf));
            const Handle(Geom_BSplineSurface) s = geometryOf(nf.surface);
            const BRepGProp_Face own(face);  // normals as the face faces
            int compared = 0;
            for (const NurbsLoop& l : nf.loops) {
                // Collects twice the signed area of the loop in (u, v), so its sign tells the
                // direction: positive is counter-clockwise. The sum runs over all curves of the
                // loop before it is judged.
                double area = 0;
                for (const NurbsCurve& k : l.curves) {
                    const Handle(Geom2d_BSplineCurve) uv = geometryOf(k);
                    const int steps = 16;
                    for (int i = 0; i < steps; ++i) {
                        // Each curve is cut into 16 chords, and each chord adds the cross product
                        // of its end points. The unit square run counter-clockwise adds up to 2,
                        // and run clockwise to -2.
                        const gp_Pnt2d a = uv->Value(k.first + (k.last - k.first) * i / steps);
                        const gp_Pnt2d b = uv->Value(k.first + (k.last - k.first) * (i + 1) / steps);
                        area += a.X() * b.Y() - b.X() * a.Y();
                    }
                    // The middle is taken between first and last, the part of the curve in use,
                    // and not between the end knots, which may lie further out.
                    const gp_Pnt2d mid = uv->Value((k.first + k.last) / 2);
                    gp_Pnt p;
                    gp_Vec du, dv;
                    s->D1(mid.X(), mid.Y(), p, du, dv);
                    // The distance is taken to the trimmed face, not to its endless surface, so a
                    // curve that leaves the face's bounds fails even when it stays on the surface.
                    BRepExtrema_DistShapeShape onFace(BRepBuilderAPI_MakeVertex(p).Vertex(), face);
                    ASSERT_TRUE(onFace.IsDone());
                    EXPECT_LT(onFace.Value(), 1e-6);
                    const gp_Vec n = du.Crossed(dv);
                    // Where one derivative vanishes there is no normal to compare. The count
                    // checked after the loops makes sure a face wasn't skipped at every curve.
                    if (n.Magnitude() < 1e-9) continue;  // a pole
                    // The written surface need not share its parameters with the face's own, so
                    // the point is projected back to find the (u, v) at which to ask for the
                    // face's normal.
                    GeomAPI_ProjectPointOnSurf at(p, BRep_Tool::Surface(face));
                    ASSERT_GT(at.NbPoints(), 0);
                    Standard_Real u, v;
                    at.LowerDistanceParameters(u, v);
                    gp_Pnt q;
                    gp_Vec facing;
                    own.Normal(u, v, q, facing);
                    EXPECT_GT(n.Dot(facing), 0.0);
                    ++compared;
                }
                // The left side of a counter-clockwise loop is its inside and that of a clockwise
                // loop its outside. The face lies inside its outer loop and outside its holes,
                // hence the opposite signs.
                if (l.outer == 1) {
                    EXPECT_GT(area, 0.0);
                } else {
                    EXPECT_LT(area, 0.0);
                    ++inner;
                }
            }
            EXPECT_GT(compared, 0);
        }
        EXPECT_GT(reversed, 0);
        // The hole opens in the top and in the bottom face, which gives one inner loop each.
        if (std::string(c.name) == "plate with a hole") {
            EXPECT_EQ(inner, 2);
        }
    }
}

// Every written loop closes: consecutive curve ends meet, within 1e-6 of the
// face's span, where the conversion or healing moved or lost them.
TEST(OcctDocument, TrimLoopsClose) {
    std::unique_ptr<Document> d;
    ASSERT_EQ(Document::open(files().mm, d), DocStatus::Ok);
    const Prototype* knob = find(*d, "Knob");
    ASSERT_NE(knob, nullptr);
    // Healed from STEP at this size, the conversion's re-approximated curves
    // of a sphere corner no longer chain: the loop lost two of its edges.
    const std::vector<TopoDS_Shape> healed = throughStep({roundedBox(508, 508, 254, 76.2)});
    ASSERT_EQ(healed.size(), 1u);

    // A square on a B-spline sheet whose edges stop short of each other by less
    // than their tolerance, as files have them.
    const Handle(Geom_Surface) sheet = GeomConvert::SurfaceToBSplineSurface(
        new Geom_RectangularTrimmedSurface(new Geom_Plane(gp_Pln()), -1.0, 11.0, -1.0, 11.0));
    // BRep_Builder puts topology together without checking or repairing it. The MakeFace and
    // MakeWire classes could adjust the edges or refuse them, and the gaps would be lost.
    BRep_Builder b;
    TopoDS_Face gappy;
    b.MakeFace(gappy, sheet, 1e-7);
    TopoDS_Wire wire;
    b.MakeWire(wire);
    // The corners run counter-clockwise, so the wire keeps the face on its left.
    const gp_Pnt2d corner[4] = {gp_Pnt2d(0, 0), gp_Pnt2d(10, 0), gp_Pnt2d(10, 10), gp_Pnt2d(0, 10)};
    TopoDS_Vertex v[4];
    // A vertex tolerance of 1e-3 covers edge ends 2e-4 and 3e-4 away from the corner, so the wire
    // counts as connected although its curves don't meet.
    for (int i = 0; i < 4; ++i) b.MakeVertex(v[i], gp_Pnt(corner[i].X(), corner[i].Y(), 0), 1e-3);
    for (int i = 0; i < 4; ++i) {
        const gp_Pnt2d p = corner[i], q = corner[(i + 1) % 4];
        const gp_Vec2d along(p, q);
        // Each edge starts 2e-4 late and ends 3e-4 early.
        const gp_Dir2d dir(along);
        const gp_Pnt2d start = p.Translated(gp_Vec2d(dir) * 2e-4);
        TopoDS_Edge e;
        // The sheet lies on the plane z = 0 with parameters equal to x and y. This line and the
        // (u, v) line below both leave the same start at unit speed, so one range fits both.
        b.MakeEdge(e, new Geom_Line(gp_Pnt(start.X(), start.Y(), 0), gp_Dir(dir.X(), dir.Y(), 0)), 1e-3);
        // The vertex at the start goes in FORWARD and the one at the end REVERSED. Neighbouring
        // edges share the same vertex object, which is what joins them.
        b.Add(e, v[i].Oriented(TopAbs_FORWARD));
        b.Add(e, v[(i + 1) % 4].Oriented(TopAbs_REVERSED));
        b.UpdateEdge(e, new Geom2d_Line(start, dir), gappy, 1e-3);
        // From 2e-4 on, a length of 10 - 5e-4 ends 3e-4 short of the corner. The first edge ends
        // at (9.9997, 0) and the next starts at (10, 0.0002). Over the sheet's span of 12 that is
        // a gap of 2.5e-5, well above the limit of 1e-6 checked below.
        b.Range(e, 0, 10 - 5e-4);
        b.Add(wire, e);
    }
    b.Add(gappy, wire);

    const struct {
        const char* name;
        std::vector<TopoDS_Face> faces;
    } cases[] = {
        {"sample knob", facesOf(find(*d, "Knob")->shape)},
        {"healed sphere corners", facesOf(healed[0])},
        {"torus", facesOf(BRepPrimAPI_MakeTorus(10, 3).Shape())},
        {"seam and poles",
         facesOf(throughStep({BRepPrimAPI_MakeCylinder(3, 20).Shape(), BRepPrimAPI_MakeSphere(5).Shape()}).at(0))},
        {"sphere", facesOf(BRepPrimAPI_MakeSphere(gp_Pnt(1, 2, 3), 5).Shape())},
        {"file gaps", {gappy}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.faces.empty());
        for (const TopoDS_Face& f : c.faces) {
            NurbsFace nf;
            ASSERT_TRUE(nurbsFace(f, nf));
            EXPECT_LE(worstGap(nf), 1e-6);
            // worstGap gives 0 for a loop without curves, so such a loop would pass as closed
            // without this check.
            for (const NurbsLoop& l : nf.loops) EXPECT_FALSE(l.curves.empty());
        }
    }

    // The healed corners keep their three edges and the pole between them.
    for (const TopoDS_Face& f : facesOf(healed[0])) {
        if (BRep_Tool::Surface(f)->DynamicType() != STANDARD_TYPE(Geom_SphericalSurface)) continue;
        NurbsFace nf;
        ASSERT_TRUE(nurbsFace(f, nf));
        ASSERT_EQ(nf.loops.size(), 1u);
        EXPECT_EQ(nf.loops[0].curves.size(), 4u);
    }

    // A (u, v) curve missing on a curved face leaves a gap no tolerance covers:
    // that loop stays open where the curve is missing, and nothing else moves.
    TopoDS_Face cut = BRepBuilderAPI_MakeFace(new Geom_CylindricalSurface(gp_Ax3(), 5), 0, 2, 0, 4, 1e-7).Face();
    NurbsFace whole;
    ASSERT_TRUE(nurbsFace(cut, whole));
    ASSERT_EQ(whole.loops.at(0).curves.size(), 4u);
    // The whole face was converted above, before this change, because the edge is altered in place
    // and the face can't be converted whole again.
    TopExp_Explorer first(cut, TopAbs_EDGE);
    // A null curve takes the edge's (u, v) curve on this face away. The edge and its 3D curve
    // stay.
    b.UpdateEdge(TopoDS::Edge(first.Current()), Handle(Geom2d_Curve)(), cut, 1e-7);
    NurbsFace open;
    ASSERT_TRUE(nurbsFace(cut, open));
    ASSERT_EQ(open.loops.size(), 1u);
    EXPECT_EQ(open.loops[0].curves.size(), 3u);
    // The lost side runs the whole length of the patch in one direction, so the gap is far above
    // the limit for closed loops and can't pass for a small error.
    EXPECT_GT(worstGap(open), 0.1);
}

// Everything the kit gives of a document, face by face, as text.
std::string modelText(Document& d) {
    std::ostringstream out;
    const auto style = [&](const Style& st, bool has) {
        const Rgba c = colourOf(d, st);
        out << (has ? " styled" : " plain") << " rgba " << c.r << ',' << c.g << ',' << c.b << ',' << c.a << " render "
            << st.renderId << (st.visible ? "" : " hidden");
    };
    for (const Instance& i : d.instances()) {
        // Numbers go out with the stream's default of six significant digits, so differences far
        // down, such as 90 against 90.0000001, don't show.
        const gp_XYZ t = i.placement.TranslationPart();
        out << "instance " << i.name << " of " << i.prototype << " at " << t.X() << ' ' << t.Y() << ' ' << t.Z();
        style(i.style, i.hasStyle);
        out << '\n';
    }
    for (const Prototype& p : d.prototypes()) {
        out << "part " << p.name;
        style(p.style, p.hasStyle);
        out << '\n';
        for (const Body& b : p.bodies) {
            out << (b.isSolid() ? " solid" : " sheet");
            style(b.style, b.hasStyle);
            out << '\n';
            for (const auto* shells : {&b.lumpShells, &b.openShells})
                for (const Shell& s : *shells)
                    for (const Face& f : s.faces) {
                        Mesh m;
                        const bool meshed = d.tessellate({f.face}, m);
                        // A face that can't be meshed is written with 0 triangles rather than left
                        // out, so it shows up as a difference.
                        out << "  face " << (meshed ? m.triangles.size() / 3 : 0) << " triangles";
                        style(f.style, f.hasStyle);
                        out << '\n';
                    }
        }
    }
    return out.str();
}

// Healing after the transfer, on worker threads, gives the document healing
// inside the transfer gives: same parts, faces, meshes and face colours, also
// on the faces healing replaced.
TEST(OcctDocument, HealingAfterTheTransferMatchesHealingInside) {
    const std::string large = tempPath("large6.step"), faces = tempPath("faces.step");
    ASSERT_EQ(occt_samples::writeLargeAssembly(large, 6), 0);
    ASSERT_EQ(occt_samples::writeFaceColouredPart(faces), 0);
    for (const std::string& path : {files().mm, files().inch, large, faces}) {
        SCOPED_TRACE(path);
        std::string text[2];
        for (const StepHealing mode : {StepHealing::Inline, StepHealing::Deferred}) {
            setStepHealing(mode);
            std::unique_ptr<Document> d;
            ASSERT_EQ(Document::open(path, d), DocStatus::Ok);
            // The comparison serves as the index: the text of the inline run goes to 0 and that of
            // the deferred run to 1.
            text[mode == StepHealing::Deferred] = modelText(*d);
        }
        // Read after the loop, whose last open was the deferred one, so the figures describe
        // healing on the worker threads.
        const StepHealingStats stats = lastStepHealing();
        EXPECT_GT(stats.changed, 0u) << "nothing healed: the comparison shows nothing";
        if (path == faces) {
            EXPECT_GT(stats.faces, 0u) << "no coloured face was replaced";
        }
        EXPECT_EQ(text[0], text[1]);
    }
    // The mode is set by a free function and not on a document, so it stays in force after this
    // test and is left at Deferred.
    setStepHealing(StepHealing::Deferred);
    std::remove(large.c_str());
    std::remove(faces.c_str());
}

TEST(OcctDocument, BinaryXcafRoundTripKeepsTheModel) {
    Handle(TDocStd_Document) xcaf;
    LengthUnit unit;
    ASSERT_EQ(readStep(files().mm, xcaf, &unit), DocStatus::Ok);
    const std::string xbf = tempPath("sample.jt");
    ASSERT_EQ(saveJt(xcaf, xbf), DocStatus::Ok);
    std::unique_ptr<Document> a, b;
    ASSERT_EQ(Document::fromXcaf(xcaf, a), DocStatus::Ok);
    ASSERT_EQ(Document::open(xbf, b), DocStatus::Ok);
    std::remove(xbf.c_str());
    ASSERT_EQ(a->prototypes().size(), b->prototypes().size());
    // Compared by position, not by name: the saved form has to keep the order of the parts as
    // well.
    for (size_t i = 0; i < a->prototypes().size(); ++i) {
        EXPECT_EQ(a->prototypes()[i].name, b->prototypes()[i].name);
        EXPECT_EQ(a->prototypes()[i].bodies.size(), b->prototypes()[i].bodies.size());
    }
    EXPECT_EQ(a->colours(), b->colours());
    ASSERT_EQ(a->instances().size(), b->instances().size());
    for (size_t i = 0; i < a->instances().size(); ++i)
        EXPECT_EQ(a->instances()[i].style.visible, b->instances()[i].style.visible);
    // The document made by fromXcaf works on the test's own XCAF document, so it is released
    // before that one is closed.
    a.reset();
    closeXcafDocument(xcaf);
}

TEST(OcctDocument, BadFilesGiveStatuses) {
    const std::string path = tempPath("bad.jt");
    std::string good;
    {
        Handle(TDocStd_Document) xcaf;
        ASSERT_EQ(readStep(files().mm, xcaf), DocStatus::Ok);
        ASSERT_EQ(saveJt(xcaf, path), DocStatus::Ok);
        closeXcafDocument(xcaf);
        std::ifstream f(path, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(f), {});
    }
    std::string flipped = good;
    // Changes a single bit in the middle and leaves the length as it was, so no check of sizes can
    // notice it.
    flipped[flipped.size() / 2] ^= 0x20;
    std::string step;
    {
        std::ifstream f(files().mm, std::ios::binary);
        step.assign(std::istreambuf_iterator<char>(f), {});
    }
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "hello"},
        {"jt header only", good.substr(0, 28)},
        {"jt truncated", good.substr(0, good.size() / 2)},
        {"jt one byte changed", flipped},
        {"jt bare payload", good.substr(28)},
        {"jt longer than said", good + "x"},
        {"step header only", "ISO-10303-21;\nHEADER;\n"},
        {"step truncated", step.substr(0, step.size() / 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block closes the stream and so flushes it; without it Document::open could
            // find part of the bytes or none. Every case reuses the same path, so the old content
            // has to be cut off.
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            f << c.bytes;
        }
        std::unique_ptr<Document> d;
        const DocStatus st = Document::open(path, d);
        if (st == DocStatus::Ok) {
            // A truncated STEP file may still hold whole parts.
            EXPECT_FALSE(d->roots().empty());
        } else {
            // A failed open has to leave the pointer null, so that callers can't go on with half a
            // document.
            EXPECT_FALSE(d);
        }
        EXPECT_TRUE(st != DocStatus::Ok || std::string(c.name) == "step truncated");
    }
    std::remove(path.c_str());
    std::unique_ptr<Document> d;
    EXPECT_EQ(Document::open(tempPath("missing.jt"), d), DocStatus::NoFile);
}

// The binary XCAF payload of the sample, as the JT export writes it.
std::string samplePayload() {
    const std::string path = tempPath("payload.jt");
    Handle(TDocStd_Document) xcaf;
    if (readStep(files().mm, xcaf) != DocStatus::Ok || saveJt(xcaf, path) != DocStatus::Ok) return std::string();
    closeXcafDocument(xcaf);
    std::ifstream f(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    std::remove(path.c_str());
    return bytes.substr(28);
}

// Writes the four bytes lowest first, whatever the machine's own order: 600 is 0x258 and becomes
// 58 02 00 00. The caller has to make sure that at + 3 lies within the string.
void putInt(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

DocStatus openPayload(const std::string& payload) {
    // jtContainer puts a matching header in front of the payload, damaged or not, so a refusal
    // comes from the payload and not from a header that doesn't fit.
    std::istringstream in(jtContainer(payload));
    std::unique_ptr<Document> d;
    const DocStatus st = Document::openJt(in, d);
    // Checked on every call: there is a document exactly when the status is Ok.
    EXPECT_EQ(st == DocStatus::Ok, d != nullptr);
    return st;
}

// Damage behind a valid header that OpenCASCADE's reader does not survive
// (a loop that never ends, allocations of what a length says, a name read
// into a fixed buffer) is refused before the reader sees it.
TEST(OcctDocument, DamagedPayloadsAreRefusedBeforeTheReader) {
    const std::string good = samplePayload();
    ASSERT_FALSE(good.empty());
    // The untouched payload has to open first. Otherwise every Damaged below could have another
    // cause than the damage done.
    ASSERT_EQ(openPayload(good), DocStatus::Ok);
    const size_t firstLine = good.find("FILE_FORMAT"), types = good.find("START_TYPES"),
                 name = good.find("TDataStd_Name"), comments = 23, edata = 55;
    ASSERT_NE(firstLine, std::string::npos);
    ASSERT_NE(types, std::string::npos);
    ASSERT_NE(name, std::string::npos);
    // Puts together the two low bytes of the position: 2C 01 would give 0x012C = 300. The casts to
    // unsigned char keep a byte above 0x7F from turning negative.
    const uint32_t commentEnd = static_cast<uint32_t>(static_cast<unsigned char>(good[comments])) |
                                static_cast<uint32_t>(static_cast<unsigned char>(good[comments + 1])) << 8;
    const size_t table = commentEnd;
    // The expected name is built with its length of 4, because a string made from the literal
    // alone would end at the first zero byte. Four bytes of name length come before it.
    ASSERT_EQ(good.compare(table + 4, 4, std::string(":\0\0\0", 4)), 0);
    // Behind the table: the root's tag and size, then its first records: a tree
    // node numbered 1 (father, previous, next, first), a length unit numbered 3.
    const size_t root = table + 4 + 4 + 24, first = root + 12, second = first + 12 + 32;
    // The reverse of putInt: four bytes, lowest first, read back as a signed number.
    auto intAt = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(static_cast<unsigned char>(good[at + static_cast<size_t>(i)])) << (8 * i);
        return static_cast<int32_t>(v);
    };
    // A record starts with its type, its number and its size, four bytes each, and then its data.
    // That is why the second starts 12 + 32 bytes after the first. These checks stop the test if
    // the payload is laid out differently, before a case damages the wrong bytes.
    ASSERT_EQ(intAt(first + 4), 1);
    ASSERT_EQ(intAt(first + 8), 32);
    ASSERT_EQ(intAt(second + 4), 3);
    const struct {
        const char* what;
        // Each function changes the copy it is given. Lengths are picked to break one rule at a
        // time: 0xfffffff0 reads as -16 when signed, and 0x7fffffff is the largest signed value,
        // so adding anything to it overflows.
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"data section ends where no section starts", [&](std::string& b) { putInt(b, edata, commentEnd + 4); }},
        {"a section position in use", [](std::string& b) { putInt(b, 27, 100); }},
        {"byte order mark", [](std::string& b) { b[7] = 4; }},
        {"a user line longer than the file", [&](std::string& b) { putInt(b, firstLine - 4, 0x7fffffff); }},
        {"a negative user line length", [&](std::string& b) { putInt(b, firstLine - 4, 0xfffffff0u); }},
        {"more user lines than bytes", [&](std::string& b) { putInt(b, firstLine - 8, 0x10000000); }},
        {"an attribute type without a reader", [&](std::string& b) { b[name + 12] = 'f'; }},
        {"no list of types", [&](std::string& b) { b[types] = 'X'; }},
        {"a storage version from the future",
         [](std::string& b) {
             // Both characters are overwritten in place, so nothing behind them moves and the
             // positions stored in the payload still hold.
             b[67] = '9';
             b[68] = '9';
         }},
        {"more comments than bytes", [&](std::string& b) { putInt(b, commentEnd - 4, 0x10000000); }},
        {"a section name without its end", [&](std::string& b) { b.replace(table + 4, 4, ":xyz"); }},
        {"a section name longer than its buffer", [&](std::string& b) { putInt(b, table, 600); }},
        {"a section past the end", [&](std::string& b) { putInt(b, table + 8, static_cast<uint32_t>(b.size() + 1)); }},
        {"cut short", [](std::string& b) { b.resize(b.size() / 3); }},
        // The reader finds attributes by their numbers whatever their type.
        {"a record numbered twice", [&](std::string& b) { putInt(b, second + 4, 1); }},
        {"a tree node linked to a length unit", [&](std::string& b) { putInt(b, first + 12, 3); }},
        {"a tree node linked to no record", [&](std::string& b) { putInt(b, first + 12, 999999); }},
        {"a label size that is not its own",
         [&](std::string& b) { putInt(b, root + 4, static_cast<uint32_t>(intAt(root + 4) + 1)); }},
        {"a record type past the list", [&](std::string& b) { putInt(b, second, 1000); }},
        {"a record longer than the file", [&](std::string& b) { putInt(b, second + 8, 0x7fffffff); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so damage never adds up from one case to the next.
        std::string bad = good;
        c.damage(bad);
        EXPECT_EQ(openPayload(bad), DocStatus::Damaged);
    }
}

std::vector<Handle(XCAFDoc_GraphNode)> graphNodes(const Handle(TDocStd_Document) & doc) {
    std::vector<Handle(XCAFDoc_GraphNode)> nodes;
    // Standard_True makes the iterator go down through all levels below the main label. The
    // handles collected keep their nodes alive, and each adds one to its node's reference count.
    for (TDF_ChildIterator it(doc->Main(), Standard_True); it.More(); it.Next()) {
        for (TDF_AttributeIterator a(it.Value()); a.More(); a.Next()) {
            Handle(XCAFDoc_GraphNode) node = Handle(XCAFDoc_GraphNode)::DownCast(a.Value());
            if (!node.IsNull()) nodes.push_back(node);
        }
    }
    return nodes;
}

// Layers are graph nodes holding each other; closing their document, read
// from STEP or from the "JT" form, must free them (only the test holds them).
TEST(OcctDocument, LayersGoWithTheirDocument) {
    const std::string step = tempPath("layers.step"), jt = tempPath("layers.jt");
    ASSERT_EQ(occt_samples::writeLayeredParts(step), 0);
    Handle(TDocStd_Document) xcaf;
    ASSERT_EQ(readStep(step, xcaf), DocStatus::Ok);
    ASSERT_EQ(saveJt(xcaf, jt), DocStatus::Ok);
    std::vector<Handle(XCAFDoc_GraphNode)> nodes = graphNodes(xcaf);
    EXPECT_GE(nodes.size(), 4u) << "two layers and two parts on them";
    closeXcafDocument(xcaf);
    // A count of 1 means that just the handle in the vector is left. Nodes that still held each
    // other would show a higher count and never be freed.
    for (const auto& n : nodes) EXPECT_EQ(n->GetRefCount(), 1);

    std::unique_ptr<Document> d;
    ASSERT_EQ(Document::open(jt, d), DocStatus::Ok);
    // The assignment lets go of the nodes of the first document, so the counts below belong to the
    // document opened from the saved file.
    nodes = graphNodes(d->xcaf());
    EXPECT_GE(nodes.size(), 4u);
    // Here the Document itself has to close its XCAF document; the test makes no call to
    // closeXcafDocument for it.
    d.reset();
    for (const auto& n : nodes) EXPECT_EQ(n->GetRefCount(), 1);
    std::remove(step.c_str());
    std::remove(jt.c_str());
}

// The reader gives up at its next progress step once the time is over.
TEST(OcctDocument, AJtReadOverTimeIsAFailedOpen) {
    const std::string good = samplePayload();
    ASSERT_FALSE(good.empty());
    setJtReadTimeLimit(std::chrono::milliseconds(0));
    // This check isn't fatal, so the limit, which is set for the process and not for one read, is
    // put back in any case. The second open shows that the time was the cause and not the payload.
    EXPECT_EQ(openPayload(good), DocStatus::Damaged);
    setJtReadTimeLimit(std::chrono::milliseconds(60000));
    EXPECT_EQ(openPayload(good), DocStatus::Ok);
}
