/*
 * Checks how a face with a NURBS surface becomes scene calls: the surface's ranges, orders, knots
 * and weighted control points, then the trimming arrays made from the face's loops, then a
 * material. The helpers build curves and surfaces small enough to work out by hand; a test hangs
 * them on an in-memory face, calls sendNurbsFace and reads back what the scene recorded. Recorded
 * calls pile up from one send to the next, so tests that look up parameters of several faces clear
 * the scene in between. The last tests count references, after a normal send and after one cut
 * short by an exception.
 */
#include <stdexcept>

#include "TranslatorFixture.h"

namespace {

using dtk::mem::Face;
using dtk::mem::Loop;
using dtk::mem::Surface;

// Clamped cubic in (u, v) with knots 0 0 0 0 1 1 1 1 shifted by `at`, from
// (x0, y0) along x in steps of 1; weights w (empty: non-rational).
Dtk_NurbsCurvePtr cubic(double x0, double y0, std::vector<double> w = {}, double at = 0.0, uint8_t degree = 3) {
    // A single span: degree + 1 points, with both end knots repeated degree + 1 times, so the
    // curve starts and ends on its outer points. cubic(0, 0) runs from x = 0 to x = 3, hence
    // cubic(3, 0) begins exactly where it ends. The z of 99 must not turn up in a trimming curve,
    // whose third value is the weight.
    std::vector<Dtk_pnt> points;
    for (int i = 0; i <= degree; ++i) points.emplace_back(x0 + i, y0, 99);
    return Dtk_Make<Dtk_NurbsCurve>(degree, Dtk_KnotVector{{at, at + 1}, {uint8_t(degree + 1), uint8_t(degree + 1)}},
                                    points, w, at, at + 1);
}

// nu 2 by nv 3, linear in both, an inner v knot; point (i, j) = (i, j, 10 i + j),
// weight 1 + i + j when rational.
Dtk_NurbsSurfacePtr grid(bool rational) {
    // The knot counts have to fit the points: 2 + 2 = 4 in u (-1 -1 2 2) and 3 + 2 = 5 in v (0 0
    // 0.5 4 4). The two ranges differ, so mixing up u and v would show.
    std::vector<Dtk_pnt> points;
    std::vector<double> weights;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 2; ++i) {
            points.emplace_back(i, j, 10 * i + j);
            weights.push_back(1 + i + j);
        }
    return Dtk_Make<Dtk_NurbsSurface>(1, 1, Dtk_KnotVector{{-1, 2}, {2, 2}}, Dtk_KnotVector{{0, 0.5, 4}, {2, 1, 2}},
                                      points, rational ? weights : std::vector<double>{});
}

// A null nurbs gives a face that has a surface but no NURBS form. The face starts without loops.
Dtk_SmartPtr<Face> faceOn(const Dtk_NurbsSurfacePtr& nurbs) {
    auto face = Dtk_Make<Face>();
    face->surface = Surface::Of(nurbs);
    return face;
}

using NurbsFaceTest = TranslatorFixture;

TEST_F(NurbsFaceTest, ParametersInOrderThenTheMaterial) {
    auto face = faceOn(grid(false));
    face->AddLoop(Dtk_OuterSet)->AddCurve(cubic(0, 0));
    translator.sendNurbsFace(face, -1, 0, "Bracket");
    std::vector<std::string> sequence;
    for (const SceneCall& c : scene.calls) sequence.push_back(c.op == "parameter" ? c.name : c.op);
    // Keeps the 21 calls up to begin_material and drops the material's own parameters. A shorter
    // recording is padded with empty strings, so it still fails the comparison.
    sequence.resize(21);
    EXPECT_EQ(sequence, (std::vector<std::string>{
                            "begin_object", "begin_geometry", "umin",          "umax",     "vmin",     "vmax",
                            "uorder",       "vorder",         "uknot",         "vknot",    "Pw",       "trim_nedges",
                            "trim_inside",  "edge_order",     "edge_nknots",   "edge_min", "edge_max", "edge_knot",
                            "edge_uvw",     "end_geometry",   "begin_material"}));
    EXPECT_EQ(scene.calls[0].name, "Bracket");
    EXPECT_EQ(scene.calls[0].text, "instance");
    EXPECT_EQ(scene.calls[1].name, "nurbs");
    EXPECT_EQ(scene.calls.back().op, "end_object");
    EXPECT_EQ(materialNames(), std::vector<std::string>{"color:128:128:128"});
    // List parameters expect the code of the single values with 0x8000 added: 4 becomes 0x8004 and
    // 6 becomes 0x8006. A list keeps that code even when it holds one entry.
    const std::pair<const char*, int> types[] = {{"umin", 4},
                                                 {"umax", 4},
                                                 {"vmin", 4},
                                                 {"vmax", 4},
                                                 {"uorder", 6},
                                                 {"vorder", 6},
                                                 {"uknot", 0x8004},
                                                 {"vknot", 0x8004},
                                                 {"Pw", 0x8004},
                                                 {"trim_nedges", 0x8006},
                                                 {"trim_inside", 0x8006},
                                                 {"edge_order", 0x8006},
                                                 {"edge_nknots", 0x8006},
                                                 {"edge_min", 0x8004},
                                                 {"edge_max", 0x8004},
                                                 {"edge_knot", 0x8004},
                                                 {"edge_uvw", 0x8004}};
    for (const auto& t : types) EXPECT_EQ(scene.parameter(t.first)->type, t.second) << t.first;
}

TEST_F(NurbsFaceTest, SurfaceKnotsRangeAndControlPoints) {
    struct Case {
        bool rational;
        float meterScale;
    };
    for (const Case& c : {Case{false, 1000.0f}, Case{true, 1000.0f}, Case{true, 39.37008f}}) {
        // The meter scale is a constructor argument, so each case needs its own translator,
        // pointed at the fixture's wrapper so that its calls land in the same scene.
        SceneTranslator t(changes, c.meterScale, nullptr, nullptr);
        t.wrapper = &wrapper;
        scene.clear();
        auto face = faceOn(grid(c.rational));
        face->AddLoop(Dtk_OuterSet)->AddCurve(cubic(0, 0, {1, 2, 2, 1}));
        t.sendNurbsFace(face, -1, 0, "F");
        EXPECT_EQ(scene.parameter("umin")->values, std::vector<double>{-1});
        EXPECT_EQ(scene.parameter("umax")->values, std::vector<double>{2});
        EXPECT_EQ(scene.parameter("vmin")->values, std::vector<double>{0});
        EXPECT_EQ(scene.parameter("vmax")->values, std::vector<double>{4});
        EXPECT_EQ(scene.parameter("uorder")->values, std::vector<double>{2});
        EXPECT_EQ(scene.parameter("vorder")->values, std::vector<double>{2});
        EXPECT_EQ(scene.parameter("uknot")->values, (std::vector<double>{-1, -1, 2, 2}));
        EXPECT_EQ(scene.parameter("vknot")->values, (std::vector<double>{0, 0, 0.5, 4, 4}));
        // u fastest: (0,0) (1,0) (0,1) (1,1) (0,2) (1,2); only Pw takes the length factor
        std::vector<double> pw;
        // Read from the translator: the test checks where the factor is applied, not its value.
        const double f = t.lengthFactor;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 2; ++i) {
                // Points are expected as (x w, y w, z w, w). With a factor of 1, point (1, 2) of
                // the rational grid has z = 12 and w = 4 and gives 4, 8, 48, 4. The comparison is
                // exact, so the factor goes in before the weight; another grouping could differ in
                // the last bit.
                const double w = c.rational ? 1 + i + j : 1.0;
                pw.insert(pw.end(), {(f * i) * w, (f * j) * w, (f * (10 * i + j)) * w, w});
            }
        EXPECT_EQ(scene.parameter("Pw")->values, pw);
        // Trimming points are (u w, v w, w) without the length factor: (1, 0) with weight 2 gives
        // 2, 0, 2. The result is the same in all three cases, whatever the scale.
        EXPECT_EQ(scene.parameter("edge_uvw")->values, (std::vector<double>{0, 0, 1, 2, 0, 2, 4, 0, 2, 3, 0, 1}));
        EXPECT_EQ(scene.parameter("edge_knot")->values, (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    }
}

// The order is the degree plus one, so the end knots appear four times in u. The points keep their
// default values because only their number matters here: 4 by 2 points of four values make 32.
TEST_F(NurbsFaceTest, CubicKnotsGiveOrderFour) {
    std::vector<Dtk_pnt> points(4 * 2);
    auto face = faceOn(
        Dtk_Make<Dtk_NurbsSurface>(3, 1, Dtk_KnotVector{{0, 1}, {4, 4}}, Dtk_KnotVector{{0, 1}, {2, 2}}, points));
    translator.sendNurbsFace(face, -1, 0, "F");
    EXPECT_EQ(scene.parameter("uorder")->values, std::vector<double>{4});
    EXPECT_EQ(scene.parameter("uknot")->values, (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(scene.parameter("umin")->values, std::vector<double>{0});
    EXPECT_EQ(scene.parameter("umax")->values, std::vector<double>{1});
    EXPECT_EQ(scene.parameter("Pw")->values.size(), 32u);
    // no loops: all eight trimming arrays, empty
    for (const char* name :
         {"trim_nedges", "trim_inside", "edge_order", "edge_nknots", "edge_min", "edge_max", "edge_knot", "edge_uvw"})
        EXPECT_TRUE(scene.parameter(name)->values.empty()) << name;
}

// The expected arrays have different lengths: nedges has one entry per loop, while order, nknots,
// min and max have one per edge over all loops. knot strings the knots of all edges together, and
// points is the total number of control points.
struct TrimCase {
    const char* what;
    std::vector<std::vector<Dtk_NurbsCurvePtr>> loops;  // null entry: a coedge without curve
    std::vector<double> nedges, order, nknots, min, max, knot;
    size_t points;
};

// Joining drops one of the two points that meet and leaves the meeting knot with multiplicity
// equal to the degree. Two cubics thus give 4 + 4 - 1 = 7 points and 7 + 4 = 11 knots, with 1
// three times inside. The second curve's knots move to start where the first ends, so a range of 5
// to 6 becomes 1 to 2.
TEST_F(NurbsFaceTest, TrimmingEdgesAndJoins) {
    // One case a row.
    // clang-format off
    const TrimCase cases[] = {
        {"two cubics meeting in one point join",
         {{cubic(0, 0), cubic(3, 0)}},
         {1}, {4}, {11}, {0}, {2}, {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}, 7},
        {"three in a row join into one edge",
         {{cubic(0, 0), cubic(3, 0), cubic(6, 0)}},
         {1}, {4}, {14}, {0}, {3}, {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3}, 10},
        {"a second curve with its own parameters shifts onto the first",
         {{cubic(0, 0, {}, 0.0), cubic(3, 0, {}, 5.0)}},
         {1}, {4}, {11}, {0}, {2}, {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}, 7},
        {"orders that differ give two edges",
         {{cubic(0, 0), cubic(3, 0, {}, 0.0, 2)}},
         {2}, {4, 3}, {8, 6}, {0, 0}, {1, 1}, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1}, 7},
        {"a gap beyond 1e-8 gives two edges",
         {{cubic(0, 0), cubic(3 + 2e-8, 0)}},
         {2}, {4, 4}, {8, 8}, {0, 0}, {1, 1}, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, 8},
        {"within 1e-8 still joins",
         {{cubic(0, 0), cubic(3 + 5e-9, 0)}},
         {1}, {4}, {11}, {0}, {2}, {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}, 7},
        {"weights that differ at the meeting point give two edges",
         {{cubic(0, 0), cubic(3, 0, {2, 1, 1, 1})}},
         {2}, {4, 4}, {8, 8}, {0, 0}, {1, 1}, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, 8},
        {"no join across loops",
         {{cubic(0, 0)}, {cubic(3, 0)}},
         {1, 1}, {4, 4}, {8, 8}, {0, 0}, {1, 1}, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, 8},
        {"coedges without curves give no edges",
         {{nullptr, nullptr}, {cubic(0, 0)}},
         {0, 1}, {4}, {8}, {0}, {1}, {0, 0, 0, 0, 1, 1, 1, 1}, 4},
        {"a coedge without curve between two meeting curves does not stop the join",
         {{cubic(0, 0), nullptr, cubic(3, 0)}},
         {1}, {4}, {11}, {0}, {2}, {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}, 7},
    };
    // clang-format on
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto face = faceOn(grid(false));
        for (const auto& curves : c.loops) {
            auto loop = face->AddLoop(Dtk_OuterSet);
            // A null entry adds a coedge whose curve handle is empty. That differs from a curve
            // that exists but has no NURBS form, which CurveWithoutNurbsFormAddsNothing covers.
            for (const auto& curve : curves) loop->AddCurve(curve ? dtk::mem::Curve::Of(curve) : Dtk_CurvePtr());
        }
        // The translator and scene serve all rows, so the previous row's parameters have to go
        // first.
        scene.clear();
        translator.sendNurbsFace(face, -1, 0, "F");
        EXPECT_EQ(scene.parameter("trim_nedges")->values, c.nedges);
        EXPECT_EQ(scene.parameter("edge_order")->values, c.order);
        EXPECT_EQ(scene.parameter("edge_nknots")->values, c.nknots);
        EXPECT_EQ(scene.parameter("edge_min")->values, c.min);
        EXPECT_EQ(scene.parameter("edge_max")->values, c.max);
        EXPECT_EQ(scene.parameter("edge_knot")->values, c.knot);
        EXPECT_EQ(scene.parameter("edge_uvw")->values.size(), 3 * c.points);
    }
}

// The table of cases checks only how many points a joined edge has; here their values count too. x
// runs from 0 to 6 with 3 appearing once, each point with weight 1.
TEST_F(NurbsFaceTest, JoinedEdgeKeepsBothCurvesPoints) {
    auto face = faceOn(grid(false));
    auto loop = face->AddLoop(Dtk_OuterSet);
    loop->AddCurve(cubic(0, 0));
    loop->AddCurve(cubic(3, 0));
    translator.sendNurbsFace(face, -1, 0, "F");
    // the first curve's last point gives way to the second's first
    EXPECT_EQ(scene.parameter("edge_uvw")->values,
              (std::vector<double>{0, 0, 1, 1, 0, 1, 2, 0, 1, 3, 0, 1, 4, 0, 1, 5, 0, 1, 6, 0, 1}));
}

// A loop whose flag is unset counts as outer, like one that is set. Loops without coedges still
// get an entry in both arrays, which keeps trim_inside and trim_nedges in step by loop.
TEST_F(NurbsFaceTest, OuterFlags) {
    auto face = faceOn(grid(false));
    face->AddLoop(Dtk_OuterSet);
    face->AddLoop(Dtk_OuterClear);
    face->AddLoop(Dtk_OuterUnset);
    translator.sendNurbsFace(face, -1, 0, "F");
    EXPECT_EQ(scene.parameter("trim_inside")->values, (std::vector<double>{1, 0, 1}));
    EXPECT_EQ(scene.parameter("trim_nedges")->values, (std::vector<double>{0, 0, 0}));
}

// The curve without a form is skipped and not counted as an edge: one edge remains, with 4 points
// of three values.
TEST_F(NurbsFaceTest, CurveWithoutNurbsFormAddsNothing) {
    auto face = faceOn(grid(false));
    auto loop = face->AddLoop(Dtk_OuterSet);
    loop->AddCurve(cubic(0, 0));
    loop->AddCurve(dtk::mem::Curve::Of(nullptr));
    translator.sendNurbsFace(face, -1, 0, "F");
    EXPECT_EQ(scene.parameter("trim_nedges")->values, std::vector<double>{1});
    EXPECT_EQ(scene.parameter("edge_uvw")->values.size(), 12u);
}

// Not even begin_object may be sent, so the form has to be obtained before the object is opened.
// The form is asked for once, fitted to the face.
TEST_F(NurbsFaceTest, FacesWithoutNurbsFormSendNothing) {
    auto noSurface = Dtk_Make<Face>();
    auto noForm = faceOn(nullptr);
    translator.sendNurbsFace(noSurface, -1, 0, "F");
    translator.sendNurbsFace(noForm, 5, 0, "F");
    EXPECT_TRUE(scene.calls.empty());
    EXPECT_EQ(noForm->geomRequests, 1);
    EXPECT_TRUE(noForm->lastFitToFace);
}

// The second argument selects a kit colour and the third a render info, used here when the colour
// is -1. With -1 and 0 the material is the grey 128 that the first test expects.
TEST_F(NurbsFaceTest, MaterialKey) {
    kit.colours[5] = Dtk_RGB(5, 5, 5);
    kit.renderInfos[7] = Dtk_Make<Dtk_RenderInfos>(Dtk_Make<Dtk_LightMap>(Dtk_RGB(7, 7, 7), Dtk_RGB(), Dtk_RGB()));
    translator.sendNurbsFace(faceOn(grid(false)), 5, 0, "F");
    translator.sendNurbsFace(faceOn(grid(false)), -1, 7, "F");
    EXPECT_EQ(materialNames(), (std::vector<std::string>{"color:5:5:5", "color:7:7:7"}));
}

TEST_F(NurbsFaceTest, HandlesReleased) {
    long live = Dtk_Object::LiveCount();
    {
        auto face = faceOn(grid(true));
        face->AddLoop(Dtk_OuterSet)->AddCurve(cubic(0, 0));
        // A second handle is given away by move. The count of 1 after the call holds only if that
        // reference was taken over and dropped, leaving just the test's own.
        Dtk_FacePtr handed = face;
        translator.sendNurbsFace(std::move(handed), -1, 0, "F");
        EXPECT_EQ(face->RefCount(), 1);
        EXPECT_EQ(face->surface->RefCount(), 1);
        EXPECT_EQ(face->loops[0]->RefCount(), 1);
    }
    EXPECT_EQ(Dtk_Object::LiveCount(), live);
}

TEST_F(NurbsFaceTest, HandlesReleasedWhenAnExceptionPasses) {
    long live = Dtk_Object::LiveCount();
    // The three names stop the send at different stages: in the surface, at the last trimming
    // array, and after the geometry, in the material. throw_on_parameter is set anew each round.
    for (const char* failing : {"Pw", "edge_uvw", "diffuse"}) {
        scene.throw_on_parameter = failing;
        auto face = faceOn(grid(true));
        face->AddLoop(Dtk_OuterSet)->AddCurve(cubic(0, 0));
        EXPECT_THROW(translator.sendNurbsFace(face, -1, 0, "F"), std::runtime_error) << failing;
        EXPECT_EQ(face->RefCount(), 1) << failing;
        EXPECT_EQ(face->surface->RefCount(), 1) << failing;
        // The exception leaves the object open: no end_object is sent on the way out.
        EXPECT_NE(scene.calls.back().op, "end_object") << failing;
    }
    EXPECT_EQ(Dtk_Object::LiveCount(), live);
}

}  // namespace
