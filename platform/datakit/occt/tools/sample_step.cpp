/*
 * Builds solids and sheets in millimetres and writes them to STEP files through an XCAF document.
 * Each write function opens a Doc, registers its shapes as parts, colours their labels or faces,
 * places them under assemblies where it has any, and hands the Doc to write(), which does the
 * export under a process-wide lock. A Standard_Failure raised on the way becomes the result 1, and
 * the Doc closes its document when it leaves scope. planarPolygon and boxWithSliver only return
 * shapes and write nothing.
 */
#include "sample_step.h"

#include "dtk_occt/occt_doc.h"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopoDS_Edge.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Plane.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Quantity_ColorRGBA.hxx>
#include <STEPCAFControl_Controller.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_LayerTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <mutex>

namespace occt_samples {

namespace {

// Each channel must lie in 0 to 255: Quantity_Color raises an error for a component outside 0 to
// 1, which the write functions turn into the result 1.
Quantity_ColorRGBA rgb(int r, int g, int b) {
    // Values as the file is to hold them (sRGB).
    return Quantity_ColorRGBA(Quantity_Color(r / 255.0, g / 255.0, b / 255.0, Quantity_TOC_sRGB));
}

// Owns one XCAF document together with its shape and colour tools. The labels its methods answer
// belong to that document and are of no use once the Doc is gone.
struct Doc {
    Handle(TDocStd_Document) doc;
    Handle(XCAFDoc_ShapeTool) shapes;
    Handle(XCAFDoc_ColorTool) colours;
    Doc() {
        // OpenCASCADE reports to the console by default; the host owns it.
        Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
        Handle(XCAFApp_Application) app = XCAFApp_Application::GetApplication();
        app->NewDocument("MDTV-XCAF", doc);
        shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
        colours = XCAFDoc_DocumentTool::ColorTool(doc->Main());
    }
    ~Doc() { dtk_occt::closeXcafDocument(doc); }
    TDF_Label part(const TopoDS_Shape& s, const char* name) {
        // With false the shape stays one part even when it is a compound. With true, the knob's
        // solid and sheet would be split into an assembly of two parts.
        TDF_Label l = shapes->AddShape(s, false);
        TDataStd_Name::Set(l, name);
        return l;
    }
    TDF_Label assembly(const char* name) {
        // Starts as an empty assembly; its content comes from later add() calls.
        TDF_Label l = shapes->NewShape();
        TDataStd_Name::Set(l, name);
        return l;
    }
    // The answered label is the instance, not the part. A name or visibility set on it touches
    // this one placement, while a colour set on the part's label serves all its instances.
    TDF_Label add(const TDF_Label& parent, const TDF_Label& child, const gp_Trsf& t, const char* name) {
        TDF_Label c = shapes->AddComponent(parent, child, TopLoc_Location(t));
        TDataStd_Name::Set(c, name);
        return c;
    }
};

// The turn about the Z axis comes first, then the shift, because the right-hand factor of the
// product acts first. With (90, 50, 5) and a quarter turn, the point (1, 0, 0) goes to (0, 1, 0)
// and then to (90, 51, 5).
gp_Trsf moved(double x, double y, double z, double angle = 0.0) {
    gp_Trsf r;
    r.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), angle);
    gp_Trsf t;
    t.SetTranslation(gp_Vec(x, y, z));
    return t * r;
}

// One STEP write at a time: the unit is a process-wide setting.
std::mutex& writeMutex() {
    static std::mutex m;
    return m;
}

int write(Doc& d, const std::string& path, bool inch) {
    std::lock_guard<std::mutex> lock(writeMutex());
    // Adding components leaves the assemblies' own compound shapes out of date; this rebuilds them
    // from their components before the transfer reads them.
    d.shapes->UpdateAssemblies();
    try {
        // The controller's first start resets the unit: it goes first.
        STEPCAFControl_Controller::Init();
        // The unit decides how lengths are expressed in the file; the shapes stay in millimetres.
        // Both returns below put MM back, so that an inch file does not change the unit of the
        // next write.
        Interface_Static::SetCVal("write.step.unit", inch ? "INCH" : "MM");
        STEPCAFControl_Writer w;
        w.SetColorMode(true);
        w.SetNameMode(true);
        // A failed transfer short-circuits the test, so no file is written from an incomplete
        // model.
        const bool ok = w.Transfer(d.doc, STEPControl_AsIs) && w.Write(path.c_str()) == IFSelect_RetDone;
        Interface_Static::SetCVal("write.step.unit", "MM");
        return ok ? 0 : 1;
    } catch (const Standard_Failure&) {
        Interface_Static::SetCVal("write.step.unit", "MM");
        return 1;
    }
}

// A box with its edges rounded: every edge, or only the four upright ones.
TopoDS_Shape filleted(double dx, double dy, double dz, double r, bool every = true) {
    TopoDS_Shape box = BRepPrimAPI_MakeBox(dx, dy, dz).Shape();
    BRepFilletAPI_MakeFillet f(box);
    // The explorer meets each of the box's 12 edges twice, once from either adjoining face. Adding
    // an edge again with the same radius changes nothing, so no set of visited edges is needed.
    for (TopExp_Explorer e(box, TopAbs_EDGE); e.More(); e.Next()) {
        const TopoDS_Edge edge = TopoDS::Edge(e.Current());
        // An upright edge is one whose ends differ in height: 0 and dz. The edges of the top and
        // bottom faces have equal ends and are skipped unless every edge is wanted.
        const double z0 = BRep_Tool::Pnt(TopExp::FirstVertex(edge)).Z(),
                     z1 = BRep_Tool::Pnt(TopExp::LastVertex(edge)).Z();
        if (every || std::fabs(z1 - z0) > 1e-9) f.Add(r, edge);
    }
    f.Build();
    // A failed rounding, for instance with a radius too large for the box, gives the sharp box
    // instead of an error.
    return f.IsDone() ? f.Shape() : box;
}

// A box with its upright edges rounded and a ball above it, `s` times the
// size of a 40 x 30 x 20 mm box.
TopoDS_Compound boxAndBall(double s) {
    // The solids are only grouped, not fused, so each keeps its own faces. At s = 1 the box ends
    // at z = 20 and the ball spans z = 22 to 34.
    TopoDS_Compound c;
    BRep_Builder bb;
    bb.MakeCompound(c);
    bb.Add(c, filleted(40 * s, 30 * s, 20 * s, 4 * s, false));
    bb.Add(c, BRepPrimAPI_MakeSphere(gp_Pnt(20 * s, 15 * s, 20 * s + 8), 6 * s).Shape());
    return c;
}

// A cubic B-spline sheet with a bump, 4 x 4 poles over size x size.
TopoDS_Face bsplineSheet(double size, double height) {
    TColgp_Array2OfPnt poles(1, 4, 1, 4);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            // Only the four middle poles are raised, so the border stays flat at z = 0. The
            // surface is drawn towards its poles without reaching them: at the centre it rises to
            // 0.75 * 0.75 of the height, 3.375 for a height of 6.
            const bool inner = (i == 2 || i == 3) && (j == 2 || j == 3);
            poles.SetValue(i, j, gp_Pnt(size * (i - 1) / 3.0, size * (j - 1) / 3.0, inner ? height : 0.0));
        }
    TColStd_Array1OfReal knots(1, 2);
    knots.SetValue(1, 0.0);
    knots.SetValue(2, 1.0);
    TColStd_Array1OfInteger mults(1, 2);
    // Multiplicity 4, the degree plus one, at both ends clamps the sheet to its corner poles. It
    // also meets the B-spline rule that the multiplicities add up to poles + degree + 1: 4 + 4 = 4
    // + 3 + 1.
    mults.SetValue(1, 4);
    mults.SetValue(2, 4);
    Handle(Geom_BSplineSurface) s = new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
    return BRepBuilderAPI_MakeFace(s, 1e-7).Face();
}

// A vane lofted through three twisted eight-sided sections: B-spline sides.
TopoDS_Shape vane(double x, double y, double z0, double height, double u) {
    // The first flag asks for a solid closed at both ends, the second for smooth sides through all
    // sections instead of ruled strips between neighbouring ones.
    BRepOffsetAPI_ThruSections loft(true, false);
    for (int k = 0; k < 3; ++k) {
        // The sections sit at the bottom, middle and top, turned by 0, 0.25 and 0.5 radians.
        const double twist = 0.25 * k, z = z0 + height * k / 2.0;
        BRepBuilderAPI_MakePolygon section;
        for (int i = 0; i < 8; ++i) {
            // The corners lie on an ellipse with half-axes 6u and 1.2u. Every section has the same
            // number of corners and starts at the same one, so the loft joins matching corners.
            const double a = 2 * M_PI * i / 8, px = 6 * u * std::cos(a), py = 1.2 * u * std::sin(a);
            section.Add(gp_Pnt(x + px * std::cos(twist) - py * std::sin(twist),
                               y + px * std::sin(twist) + py * std::cos(twist), z));
        }
        section.Close();
        loft.AddWire(section.Wire());
    }
    loft.Build();
    return loft.Shape();
}

}  // namespace

int writeSampleAssembly(const std::string& path, bool inch) {
    try {
        // Scaling makes the nominal numbers hold in either unit: the plate's 100 becomes 2540 mm,
        // which an inch file expresses as 100.
        const double u = inch ? 25.4 : 1.0;  // geometry is built in millimetres
        Doc d;
        const TDF_Label plate = d.part(BRepPrimAPI_MakeBox(100 * u, 60 * u, 5 * u).Shape(), "Plate");
        d.colours->SetColor(plate, rgb(244, 128, 32), XCAFDoc_ColorSurf);

        const TDF_Label bolt =
            d.part(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 3 * u, 20 * u).Shape(), "Bolt");
        d.colours->SetColor(bolt, rgb(60, 60, 200), XCAFDoc_ColorSurf);

        // The shape is kept in a variable because AddSubShape finds only faces of the very shape
        // registered for the part; those of an equal second box would not be found.
        const TopoDS_Shape bracketShape = BRepPrimAPI_MakeBox(30 * u, 10 * u, 40 * u).Shape();
        const TDF_Label bracket = d.part(bracketShape, "Bracket");
        d.colours->SetColor(bracket, rgb(200, 200, 200), XCAFDoc_ColorSurf);
        // The top face (z = 40) in red.
        for (TopExp_Explorer e(bracketShape, TopAbs_FACE); e.More(); e.Next()) {
            Bnd_Box b;
            const TopoDS_Face f = TopoDS::Face(e.Current());
            BRepBndLib::Add(f, b);
            // Only the top face lies wholly above 39: the sides and the bottom start at z = 0. The
            // margin of 1 absorbs the small gap that a bounding box adds around its shape.
            if (b.CornerMin().Z() > 39.0 * u) {
                const TDF_Label sub = d.shapes->AddSubShape(bracket, f);
                d.colours->SetColor(sub, rgb(200, 0, 0), XCAFDoc_ColorSurf);
            }
        }

        TopoDS_Compound knobShape;
        BRep_Builder bb;
        bb.MakeCompound(knobShape);
        bb.Add(knobShape, filleted(20 * u, 20 * u, 10 * u, 3 * u));
        TopoDS_Shape sheet = bsplineSheet(20 * u, 6 * u);
        gp_Trsf up;
        // The knob's block is 10 high, so the flat border of the sheet floats 5 above it.
        up.SetTranslation(gp_Vec(0, 0, 15 * u));
        bb.Add(knobShape, sheet.Moved(TopLoc_Location(up)));
        const TDF_Label knob = d.part(knobShape, "Knob");
        d.colours->SetColor(knob, rgb(32, 160, 64), XCAFDoc_ColorSurf);

        const TDF_Label cover = d.part(BRepPrimAPI_MakeBox(40 * u, 40 * u, 2 * u).Shape(), "Cover");

        const TDF_Label base = d.assembly("Base");
        d.add(base, plate, gp_Trsf(), "Plate");
        // Both bolts are instances of one part label, so the geometry is held once. They are
        // lifted by 5, the plate's thickness, to stand on its upper face.
        d.add(base, bolt, moved(10 * u, 10 * u, 5 * u), "Bolt-1");
        d.add(base, bolt, moved(90 * u, 50 * u, 5 * u, M_PI / 2), "Bolt-2");

        const TDF_Label root = d.assembly("Sample");
        d.add(root, base, gp_Trsf(), "Base");
        d.add(root, bracket, moved(35 * u, 25 * u, 5 * u), "Bracket");
        d.add(root, knob, moved(120 * u, 0, 0, M_PI / 4), "Knob");
        const TDF_Label coverInstance = d.add(root, cover, moved(0, 0, 60 * u), "Cover");
        d.colours->SetColor(cover, rgb(90, 90, 90), XCAFDoc_ColorSurf);
        // The instance is hidden, not the part, so the cover keeps its colour and any other
        // placement of it would still show.
        d.colours->SetVisibility(coverInstance, false);
        d.add(root, bolt, moved(-20 * u, 0, 0), "Bolt-3");
        return write(d, path, inch);
    } catch (const Standard_Failure&) {
        return 1;
    }
}

int writeSingleBox(const std::string& path, double dx, double dy, double dz) {
    try {
        Doc d;
        const TDF_Label box = d.part(BRepPrimAPI_MakeBox(dx, dy, dz).Shape(), "Box");
        d.colours->SetColor(box, rgb(10, 20, 30), XCAFDoc_ColorSurf);
        return write(d, path, false);
    } catch (const Standard_Failure&) {
        return 1;
    }
}

int writeFaceColouredPart(const std::string& path) {
    try {
        Doc d;
        const TopoDS_Compound c = boxAndBall(1.0);
        const TDF_Label part = d.part(c, "Faces");
        int i = 0;
        for (TopExp_Explorer e(c, TopAbs_FACE); e.More(); e.Next(), ++i) {
            const TDF_Label sub = d.shapes->AddSubShape(part, e.Current());
            // The part has 11 faces: six flat ones, four roundings and the ball. At i = 10 the
            // colour is (80, 200, 130). Red is the first channel to leave its range, at i = 36, so
            // a shape with more than 36 faces would need other steps.
            d.colours->SetColor(sub, rgb(10 + 7 * i, 250 - 5 * i, 100 + 3 * i), XCAFDoc_ColorSurf);
        }
        return write(d, path, false);
    } catch (const Standard_Failure&) {
        return 1;
    }
}

// The order matters: bosses and vanes are fused to the block first, since their feet become edges
// only then; the feet are rounded next, and all holes are cut last. Colours follow on the final
// shape, because each of these operations makes new faces.
int writeHousing(const std::string& path, bool inch) {
    try {
        const double u = inch ? 25.4 : 1.0;  // geometry is built in millimetres
        const double top = 40 * u;
        TopTools_ListOfShape block, added;
        block.Append(filleted(240 * u, 160 * u, top, 4 * u));
        // The bosses and vanes start 1u inside the block, so the fusion has a real overlap to work
        // on instead of faces that merely touch. The bosses end 6u above the top, the vanes 25u.
        for (int i = 0; i < 10; ++i)
            added.Append(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt((16 + 12 * i) * u, 148 * u, top - u), gp_Dir(0, 0, 1)),
                                                  4.5 * u, 7 * u)
                             .Shape());
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) added.Append(vane((160 + 20 * i) * u, (100 + 15 * j) * u, top - u, 26 * u, u));
        BRepAlgoAPI_Fuse fuse;
        fuse.SetArguments(block);
        fuse.SetTools(added);
        fuse.Build();
        if (!fuse.IsDone()) return 1;
        // The bosses' feet rounded: tori.
        BRepFilletAPI_MakeFillet feet(fuse.Shape());
        for (TopExp_Explorer e(fuse.Shape(), TopAbs_EDGE); e.More(); e.Next()) {
            const TopoDS_Edge edge = TopoDS::Edge(e.Current());
            Bnd_Box b;
            BRepBndLib::Add(edge, b);
            const double w = b.CornerMax().X() - b.CornerMin().X();
            // A boss's foot is an edge lying wholly at the height of the top, as wide as the boss
            // (2 * 4.5u) and in the row beyond y = 140u. The edges of the vanes and of the block
            // fail at least one of these tests.
            if (std::fabs(b.CornerMin().Z() - top) < 1e-3 * u && std::fabs(b.CornerMax().Z() - top) < 1e-3 * u &&
                std::fabs(w - 9 * u) < 0.1 * u && b.CornerMin().Y() > 140 * u)
                feet.Add(1.2 * u, edge);
        }
        feet.Build();
        // A failure here ends the write instead of going on with sharp feet, so a finished housing
        // has its tori.
        if (!feet.IsDone()) return 1;

        // Counterbored holes on a grid, a row of countersunk ones, the bosses
        // drilled, and a pocket.
        TopTools_ListOfShape body, cuts;
        body.Append(feet.Shape());
        // The grid runs from x = 12 to 140 and y = 12 to 124 in steps of 8; counterbores of radius
        // 3 leave walls of 2 between them. Cutters reach 1u past the surfaces they open, because
        // faces that coincide with the block's are hard on a boolean cut.
        for (int i = 0; i < 17; ++i) {
            const double x = (12 + 8 * i) * u;
            for (int j = 0; j < 15; ++j) {
                const double y = (12 + 8 * j) * u;
                cuts.Append(
                    BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, -u), gp_Dir(0, 0, 1)), 1.6 * u, top + 2 * u).Shape());
                cuts.Append(
                    BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, top - 4 * u), gp_Dir(0, 0, 1)), 3 * u, 5 * u).Shape());
            }
            cuts.Append(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, 134 * u, -u), gp_Dir(0, 0, 1)), 1.6 * u, top + 2 * u)
                            .Shape());
            // The cone widens from 1.6u to 3.6u over 2.9u and passes the top by 0.5u, so the sink
            // is about 3.26u in radius at the surface.
            cuts.Append(BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(x, 134 * u, top - 2.4 * u), gp_Dir(0, 0, 1)), 1.6 * u,
                                             3.6 * u, 2.4 * u + 0.5 * u)
                            .Shape());
        }
        // These drills run from 10u below the top to 10u above it: through the boss, which ends at
        // 6u, and blind in the block.
        for (int i = 0; i < 10; ++i)
            cuts.Append(BRepPrimAPI_MakeCylinder(
                            gp_Ax2(gp_Pnt((16 + 12 * i) * u, 148 * u, top - 10 * u), gp_Dir(0, 0, 1)), 2 * u, 20 * u)
                            .Shape());
        cuts.Append(
            BRepPrimAPI_MakeBox(gp_Pnt(150 * u, 10 * u, top - 15 * u), gp_Pnt(230 * u, 80 * u, top + u)).Shape());
        BRepAlgoAPI_Cut cut;
        cut.SetArguments(body);
        cut.SetTools(cuts);
        cut.Build();
        if (!cut.IsDone()) return 1;
        const TopoDS_Shape housing = cut.Shape();

        Doc d;
        const TDF_Label part = d.part(housing, "Housing");
        d.colours->SetColor(part, rgb(170, 172, 180), XCAFDoc_ColorSurf);
        // A few faces in colours of their own: the pocket's floor, the bosses'
        // tops and the vanes' tips.
        for (TopExp_Explorer e(housing, TopAbs_FACE); e.More(); e.Next()) {
            Bnd_Box b;
            BRepBndLib::Add(e.Current(), b);
            const double z0 = b.CornerMin().Z(), z1 = b.CornerMax().Z();
            Quantity_ColorRGBA c;
            // Only faces at a single height are candidates; walls, roundings and cones span a
            // range of z.
            if (z1 - z0 > 1e-3 * u) continue;
            // With u = 1 the pocket's floor is at 25, the bosses' tops at 46 and the vanes' tips
            // at 65. The counterbore floors at 36, the block's top at 40 and its underside at 0
            // match none of these and keep the part's colour.
            if (std::fabs(z0 - (top - 15 * u)) < 1e-3 * u)
                c = rgb(30, 90, 200);
            else if (std::fabs(z0 - (top + 6 * u)) < 1e-3 * u)
                c = rgb(200, 30, 30);
            else if (z0 > top + 20 * u)
                c = rgb(240, 160, 20);
            else
                continue;
            d.colours->SetColor(d.shapes->AddSubShape(part, e.Current()), c, XCAFDoc_ColorSurf);
        }
        return write(d, path, inch);
    } catch (const Standard_Failure&) {
        return 1;
    }
}

// The face is put together by the low-level builder, which does not check that the wire encloses
// an area. The plane is fixed at z = 0 and nothing projects the points onto it, so they must lie
// there already.
TopoDS_Face planarPolygon(std::initializer_list<gp_Pnt> points) {
    BRepBuilderAPI_MakePolygon polygon;
    for (const gp_Pnt& p : points) polygon.Add(p);
    polygon.Close();
    BRep_Builder b;
    TopoDS_Face f;
    b.MakeFace(f, new Geom_Plane(gp_Pln()), 1e-7);
    b.Add(f, polygon.Wire());
    return f;
}

TopoDS_Shape boxWithSliver() {
    BRep_Builder b;
    TopoDS_Shell shell;
    b.MakeShell(shell);
    for (TopExp_Explorer e(BRepPrimAPI_MakeBox(10, 10, 10).Shape(), TopAbs_FACE); e.More(); e.Next())
        b.Add(shell, e.Current());
    // The three points lie on one line, so the outline runs along the box's edge and back. Its
    // edges are new ones, not shared with the box, and no sewing or healing follows that could
    // drop the face.
    b.Add(shell, planarPolygon({gp_Pnt(0, 0, 0), gp_Pnt(5, 0, 0), gp_Pnt(10, 0, 0)}));
    TopoDS_Solid solid;
    b.MakeSolid(solid);
    b.Add(solid, shell);
    return solid;
}

int writeLayeredParts(const std::string& path) {
    try {
        Doc d;
        const TDF_Label root = d.assembly("Layered");
        const TDF_Label left = d.part(BRepPrimAPI_MakeBox(10, 10, 10).Shape(), "Left");
        const TDF_Label right = d.part(BRepPrimAPI_MakeBox(10, 20, 10).Shape(), "Right");
        d.add(root, left, moved(0, 0, 0), "Left-1");
        d.add(root, right, moved(30, 0, 0), "Right-1");
        Handle(XCAFDoc_LayerTool) layers = XCAFDoc_DocumentTool::LayerTool(d.doc->Main());
        layers->SetLayer(left, TCollection_ExtendedString("Red"));
        layers->SetLayer(right, TCollection_ExtendedString("Red"));
        // SetLayer adds to the layers a shape is already on, so the left box ends up on both "Red"
        // and "Left".
        layers->SetLayer(left, TCollection_ExtendedString("Left"));
        return write(d, path, false);
    } catch (const Standard_Failure&) {
        return 1;
    }
}

int writeLargeAssembly(const std::string& path, int parts) {
    try {
        Doc d;
        const TDF_Label root = d.assembly("Large");
        const int perGroup = 20;
        TDF_Label group;
        for (int i = 0; i < parts; ++i) {
            // Parts fill groups in order: part 45 opens no group but goes into Group2, at z = 240,
            // in slot 5, at x = 350. Part 0 opens the first group, so the label is set before any
            // part needs it.
            if (i % perGroup == 0) {
                const std::string name = "Group" + std::to_string(i / perGroup);
                group = d.assembly(name.c_str());
                d.add(root, group, moved(0, 0, 120.0 * (i / perGroup)), name.c_str());
            }
            // The growing scale keeps the parts from being copies of one another: part 0 has s =
            // 1, part 199 has s = 1.398.
            const double s = 1.0 + 0.002 * i;  // every part its own size
            TopoDS_Compound c;
            if (i % 2 == 0) {
                BRep_Builder bb;
                bb.MakeCompound(c);
                bb.Add(c, filleted(40 * s, 30 * s, 20 * s, 4 * s, true));
            } else {
                c = boxAndBall(s);
            }
            const std::string name = "Part" + std::to_string(i);
            const TDF_Label part = d.part(c, name.c_str());
            // The remainders keep each channel between 40 and 239, and the different factors vary
            // the hue: part 10 gets (210, 50, 210).
            d.colours->SetColor(part, rgb(40 + (i * 37) % 200, 40 + (i * 61) % 200, 40 + (i * 97) % 200),
                                XCAFDoc_ColorSurf);
            // Parts 0, 4, 8 and so on get a second instance 60 further along y, such as Part4-1
            // and Part4-2, both of the same part label.
            const int copies = i % 4 == 0 ? 2 : 1;
            for (int k = 0; k < copies; ++k) {
                const std::string inst = name + "-" + std::to_string(k + 1);
                d.add(group, part, moved(70.0 * (i % perGroup), 60.0 * k, 0), inst.c_str());
            }
        }
        return write(d, path, false);
    } catch (const Standard_Failure&) {
        return 1;
    }
}

}  // namespace occt_samples
