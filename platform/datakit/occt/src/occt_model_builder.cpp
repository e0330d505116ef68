// The kit's model of an XCAF document: prototypes, instances, bodies, faces
// and their styles, colour and render tables.
#include "dtk_occt/occt_doc.h"
#include "occt_app.h"

#include <BRep_Tool.hxx>
#include <Image_Texture.hxx>
#include <NCollection_DataMap.hxx>
#include <Quantity_ColorRGBA.hxx>
#include <Standard_Failure.hxx>
#include <TDF_LabelMap.hxx>
#include <TDF_LabelMapHasher.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XCAFDoc_VisMaterial.hxx>
#include <XCAFDoc_VisMaterialTool.hxx>

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace dtk_occt {

namespace {

// Clamps to 0..1, then rounds to 0..255: 0.5 gives 127.5, which lround takes to 128. The negated
// comparison also sends NaN to 0, where a plain v < 0.0 would let it through to lround.
int channel(double v) {
    if (!(v >= 0.0)) v = 0.0;
    if (v > 1.0) v = 1.0;
    return static_cast<int>(std::lround(v * 255.0));
}

// The values the file holds (sRGB), not OpenCASCADE's linear ones.
Rgba toRgba(const Quantity_ColorRGBA& c) {
    double r, g, b;
    c.GetRGB().Values(r, g, b, Quantity_TOC_sRGB);
    return Rgba{channel(r), channel(g), channel(b), channel(c.Alpha())};
}

// Quantity_Color carries no alpha, so the result is fully opaque.
Rgba toRgb(const Quantity_Color& c) {
    double r, g, b;
    c.Values(r, g, b, Quantity_TOC_sRGB);
    return Rgba{channel(r), channel(g), channel(b), 255};
}

}  // namespace

// Empty when the label is null or has no name attribute.
std::string labelName(const TDF_Label& label) {
    Handle(TDataStd_Name) name;
    if (label.IsNull() || !label.FindAttribute(TDataStd_Name::GetID(), name)) return std::string();
    const TCollection_ExtendedString& text = name->Get();
    // LengthOfCString counts the UTF-8 bytes without the terminator; the extra byte holds the zero
    // that ToUTF8CString writes, and the resize below cuts it off again.
    std::string out(static_cast<size_t>(text.LengthOfCString()) + 1, '\0');
    Standard_PCharacter buffer = &out[0];
    text.ToUTF8CString(buffer);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Builds the kit's model from the XCAF labels; colour and render ids are given
// in the order they are met in a depth-first walk of the free shapes, so they
// do not depend on the order of OpenCASCADE's own colour table.
class ModelBuilder {
public:
    explicit ModelBuilder(Document& d) : doc_(d) {
        const TDF_Label main = d.doc_->Main();
        shapes_ = XCAFDoc_DocumentTool::ShapeTool(main);
        colours_ = XCAFDoc_DocumentTool::ColorTool(main);
        materials_ = XCAFDoc_DocumentTool::VisMaterialTool(main);
    }

    void build() {
        TDF_LabelSequence free;
        shapes_->GetFreeShapes(free);
        for (Standard_Integer i = 1; i <= free.Length(); ++i) {
            // -1 stands for a label met again inside its own expansion; it gets no root.
            const int p = prototype(free.Value(i));
            if (p >= 0) doc_.roots_.push_back(p);
        }
    }

private:
    // Fills only the parts of the style that the label itself sets and returns whether there were
    // any; the rest of s keeps what the caller passed in.
    bool styleOf(const TDF_Label& l, Style& s) {
        bool any = false;
        Quantity_ColorRGBA c;
        // A surface colour wins over the generic one, which is asked for only when the first is
        // absent.
        if (colours_->GetColor(l, XCAFDoc_ColorSurf, c) || colours_->GetColor(l, XCAFDoc_ColorGen, c)) {
            s.colorId = colourId(toRgba(c));
            any = true;
        }
        TDF_Label mat;
        if (!materials_.IsNull() && XCAFDoc_VisMaterialTool::GetShapeMaterial(l, mat)) {
            s.renderId = renderId(mat);
            if (s.renderId) any = true;
        }
        if (!colours_->IsVisible(l)) {
            s.visible = false;
            any = true;
        }
        return any;
    }

    // Colours are compared after rounding to 8 bits, so 0.5 and 0.501 (both 128) share an entry.
    // Ids are indices from 0.
    int colourId(const Rgba& c) {
        auto& table = doc_.colours_;
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i] == c) return static_cast<int>(i);
        table.push_back(c);
        return static_cast<int>(table.size() - 1);
    }

    // Ids count from 1, since 0 tells styleOf that there is no usable material. Unlike colours,
    // entries are kept per material label: two labels with equal contents get two ids.
    int renderId(const TDF_Label& matLabel) {
        if (renderIds_.IsBound(matLabel)) return renderIds_.Find(matLabel);
        Handle(XCAFDoc_VisMaterial) m = materials_->GetMaterial(matLabel);
        if (m.IsNull() || m->IsEmpty()) return 0;
        const XCAFDoc_VisMaterialCommon common = m->ConvertToCommonMaterial();
        RenderInfo info;
        info.name = m->RawName().IsNull() ? std::string() : std::string(m->RawName()->ToCString());
        // OpenCASCADE's common material always has an ambient colour: its own
        // default where the file gave none, and the same default beside the base
        // colour (the diffuse one) of a PBR material.
        if (m->HasCommonMaterial() && !common.AmbientColor.IsEqual(XCAFDoc_VisMaterialCommon().AmbientColor))
            info.ambient = toRgb(common.AmbientColor);
        info.diffuse = toRgb(common.DiffuseColor);
        info.specular = toRgb(common.SpecularColor);
        Handle(Image_Texture) tex = common.DiffuseTexture;
        // A PBR-only material may have its picture just as the base colour texture, so that one is
        // taken when the common form has none.
        if (tex.IsNull() && m->HasPbrMaterial()) tex = m->PbrMaterial().BaseColorTexture;
        if (!tex.IsNull()) info.texture = tex->FilePath().ToCString();
        doc_.renders_.push_back(info);
        const int id = static_cast<int>(doc_.renders_.size());
        renderIds_.Bind(matLabel, id);
        return id;
    }

    // Returns the index of the label's prototype, building it on first sight. Children are
    // finished before their parent is stored, so an assembly A holding part B twice gives B index
    // 0, A index 1, and A the instances 0 and 1.
    int prototype(TDF_Label label) {
        TDF_Label referred;
        if (XCAFDoc_ShapeTool::IsReference(label) && XCAFDoc_ShapeTool::GetReferredShape(label, referred))
            label = referred;
        // Looked up after the reference is resolved, so that every occurrence of a part leads to
        // the same prototype.
        if (prototypes_.IsBound(label)) return prototypes_.Find(label);
        if (busy_.Contains(label)) return -1;  // a cycle in a broken document
        // Holds the labels being expanded on the current path. The label leaves it only once its
        // index is bound, so a later meeting finds either the finished prototype or the cycle.
        busy_.Add(label);

        Prototype p;
        p.name = labelName(label);
        p.hasStyle = styleOf(label, p.style);
        std::vector<int> children;
        if (XCAFDoc_ShapeTool::IsAssembly(label)) {
            TDF_LabelSequence comps;
            // Direct components only (false): nested assemblies are expanded by the recursion
            // below, and listing them here too would place their parts twice.
            XCAFDoc_ShapeTool::GetComponents(label, comps, false);
            for (Standard_Integer i = 1; i <= comps.Length(); ++i) {
                const TDF_Label c = comps.Value(i);
                TDF_Label ref;
                if (!XCAFDoc_ShapeTool::GetReferredShape(c, ref)) continue;
                Instance inst;
                inst.name = labelName(c);
                inst.hasStyle = styleOf(c, inst.style);
                const gp_Trsf t = XCAFDoc_ShapeTool::GetLocation(c).Transformation();
                // A mirroring transform has a negative scale factor; the size is kept here without
                // the sign, while placement takes the transform as a whole.
                inst.scale = std::fabs(t.ScaleFactor());
                inst.placement = t;
                // The recursion appends to the document's prototype and instance tables and may
                // move them, so inst and p stay local until complete and only indices are kept.
                inst.prototype = prototype(ref);
                if (inst.prototype < 0) continue;
                // STEP occurrences without a name come back named by their number.
                if (inst.name.find_first_not_of("0123456789") == std::string::npos)
                    inst.name = protoName(inst.prototype);
                // Nested instances were appended during the recursion, so this assembly's own need
                // not be contiguous; hence the list of indices in children.
                doc_.instances_.push_back(inst);
                children.push_back(static_cast<int>(doc_.instances_.size() - 1));
            }
        } else {
            // Only parts get a shape. An assembly's stays null, and startMeshing passes over it.
            p.shape = XCAFDoc_ShapeTool::GetShape(label);
            explode(label, p);
        }
        p.instances = children;
        doc_.prototypes_.push_back(std::move(p));
        const int index = static_cast<int>(doc_.prototypes_.size() - 1);
        prototypes_.Bind(label, index);
        busy_.Remove(label);
        return index;
    }

    std::string protoName(int p) const { return doc_.prototypes_[static_cast<size_t>(p)].name; }

    // Styles of sub-shapes (solids, shells, faces) by their topology.
    using StyleMap = std::unordered_map<const void*, Style>;

    // Gathers the sub-shape styles first, then sorts the part's faces into bodies in three passes:
    // solids, shells outside solids, faces outside shells. The passes exclude each other's shapes,
    // so no face is taken up twice by way of its parent.
    void explode(const TDF_Label& label, Prototype& p) {
        StyleMap sub;
        TDF_LabelSequence subs;
        XCAFDoc_ShapeTool::GetSubShapes(label, subs);
        for (Standard_Integer i = 1; i <= subs.Length(); ++i) {
            Style s;
            if (styleOf(subs.Value(i), s)) {
                const TopoDS_Shape sh = XCAFDoc_ShapeTool::GetShape(subs.Value(i));
                // The TShape pointer ignores location and orientation, so a style reaches every
                // use of the same sub-shape within the part.
                if (!sh.IsNull()) sub[sh.TShape().get()] = s;
            }
        }
        const TopoDS_Shape& shape = p.shape;
        if (shape.IsNull()) return;

        for (TopExp_Explorer e(shape, TopAbs_SOLID); e.More(); e.Next()) {
            Body b;
            b.shape = e.Current();
            b.hasStyle = lookup(sub, b.shape, b.style);
            // The iterator applies the solid's location and orientation to its children, so the
            // shells come out placed as in the part.
            for (TopoDS_Iterator it(b.shape); it.More(); it.Next()) {
                if (it.Value().ShapeType() != TopAbs_SHELL) continue;
                Shell s = shellOf(it.Value(), sub, p);
                if (!s.faces.empty()) b.lumpShells.push_back(std::move(s));
            }
            // A solid whose faces have only triangles leaves no body; addFace has already put
            // those faces among the part's meshes.
            if (!b.lumpShells.empty()) p.bodies.push_back(std::move(b));
        }
        for (TopExp_Explorer e(shape, TopAbs_SHELL, TopAbs_SOLID); e.More(); e.Next()) {
            Body b;
            b.shape = e.Current();
            b.hasStyle = lookup(sub, b.shape, b.style);
            Shell s = shellOf(b.shape, sub, p);
            if (s.faces.empty()) continue;
            b.openShells.push_back(std::move(s));
            p.bodies.push_back(std::move(b));
        }
        // Free faces (not in any shell) make one open shell of their own.
        Body loose;
        Shell looseFaces;
        for (TopExp_Explorer e(shape, TopAbs_FACE, TopAbs_SHELL); e.More(); e.Next())
            addFace(TopoDS::Face(e.Current()), Style(), false, sub, looseFaces, p);
        if (!looseFaces.faces.empty()) {
            // There is no common parent below the part, so the body refers to the whole part
            // shape, which may also contain the solids and shells handled above.
            loose.shape = shape;
            loose.openShells.push_back(std::move(looseFaces));
            p.bodies.push_back(std::move(loose));
        }
    }

    // Leaves out untouched on a miss; addFace relies on this to keep the inherited style.
    static bool lookup(const StyleMap& m, const TopoDS_Shape& s, Style& out) {
        auto it = m.find(s.TShape().get());
        if (it == m.end()) return false;
        out = it->second;
        return true;
    }

    // Passes the shell's style down to its faces. A solid's style is not passed down here; it
    // stays on the Body.
    Shell shellOf(const TopoDS_Shape& shell, const StyleMap& sub, Prototype& p) {
        Shell s;
        Style shellStyle;
        const bool shellStyled = lookup(sub, shell, shellStyle);
        for (TopExp_Explorer f(shell, TopAbs_FACE); f.More(); f.Next())
            addFace(TopoDS::Face(f.Current()), shellStyle, shellStyled, sub, s, p);
        return s;
    }

    // A face with a surface joins the shell; one that carries only triangles is
    // a mesh node of the part.
    static void addFace(const TopoDS_Face& face, const Style& inherited, bool inheritedSet, const StyleMap& sub,
                        Shell& s, Prototype& p) {
        Style st = inherited;
        // The lookup comes first so that it runs even when a style is inherited. A face's own
        // style replaces the shell's as a whole: a face with just a colour does not keep the
        // shell's material or visibility.
        bool styled = lookup(sub, face, st) || inheritedSet;
        TopLoc_Location loc;
        if (BRep_Tool::Surface(face, loc).IsNull()) {
            if (!BRep_Tool::Triangulation(face, loc).IsNull()) p.meshes.push_back(MeshFace{face, st, styled});
            return;
        }
        s.faces.push_back(Face{face, st, styled});
    }

    Document& doc_;
    Handle(XCAFDoc_ShapeTool) shapes_;
    Handle(XCAFDoc_ColorTool) colours_;
    Handle(XCAFDoc_VisMaterialTool) materials_;
    NCollection_DataMap<TDF_Label, int, TDF_LabelMapHasher> prototypes_;
    NCollection_DataMap<TDF_Label, int, TDF_LabelMapHasher> renderIds_;
    TDF_LabelMap busy_;
};

Document::~Document() {
    // Must come first: the meshing workers read prototypes_ and have to be joined before the
    // members and the XCAF document go away.
    stopMeshing();
    if (ownsDoc_) closeXcafDocument(doc_);
}

// On anything but Ok, out is left empty; the model is handed over only when complete.
DocStatus Document::fromXcaf(const Handle(TDocStd_Document) & xcaf, std::unique_ptr<Document>& out) {
    out.reset();
    if (xcaf.IsNull() || !XCAFDoc_DocumentTool::IsXCAFDocument(xcaf)) return DocStatus::UnknownForm;
    std::unique_ptr<Document> d(new Document());
    d->doc_ = xcaf;
    try {
        ModelBuilder(*d).build();
    } catch (const Standard_Failure&) {
        return DocStatus::Damaged;
    }
    if (d->roots_.empty()) return DocStatus::Empty;
    // No real tolerance is negative, so these entries match no request and the first startMeshing
    // takes up every prototype that has a shape.
    d->meshedAt_.assign(d->prototypes_.size(), Tolerances{-1.0, -1.0});
    out = std::move(d);
    return DocStatus::Ok;
}

}  // namespace dtk_occt
