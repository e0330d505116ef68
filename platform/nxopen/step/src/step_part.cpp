// A STEP file opened as an NX part, and its export as binary XCAF at JT Commit.
#include <nxsim/step.hxx>

#include <algorithm>
#include <iterator>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include <NCollection_DataMap.hxx>
#include <Standard_Failure.hxx>
#include <TDF_LabelMapHasher.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopLoc_Location.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_Editor.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XCAFDoc_VisMaterial.hxx>

#include "dtk_occt/occt_doc.h"

namespace nxsim {
namespace {

using NXOpen::Assemblies::Component;

// The document read from one STEP file, shared by all its parts.
struct StepModel {
    // Null until readStep fills it. The last shared owner to go, a part's payload or the builder,
    // closes it through the destructor.
    Handle(TDocStd_Document) doc;
    // Filled only by addChildren. Components placed directly under a root made for several
    // top-level shapes have no entry, so the export gives them the identity placement and no look
    // of their own.
    std::map<const Component*, TDF_Label> componentLabels;  // NX component -> XCAF component
    ~StepModel() { dtk_occt::closeXcafDocument(doc); }
};

// A part's geometry payload: its shape label in the file's document (null for
// the top part made for a file with several top-level shapes).
struct PartGeometry {
    // Null for a file carried as it is; writeXcafJt tells the two kinds of part apart by this
    // alone.
    std::shared_ptr<StepModel> model;
    // Points into the model's document, so it is usable only while the model beside it is held.
    TDF_Label label;
};

// Payloads of this module, so that another loader's payload is never taken for one.
std::mutex& payloadMutex() {
    static std::mutex m;
    return m;
}
// Takes no lock itself; callers hold payloadMutex. The set is never deleted, so that payload
// deleters running at program exit still find it.
std::set<const void*>& payloads() {
    static std::set<const void*>* set = new std::set<const void*>();
    return *set;
}

// The payload leaves here as a pointer to void, so its address is registered as the proof of its
// type that geometryOf looks for.
std::shared_ptr<const void> makePayload(std::shared_ptr<StepModel> model, const TDF_Label& label) {
    auto* geometry = new PartGeometry{std::move(model), label};
    {
        std::lock_guard<std::mutex> lock(payloadMutex());
        payloads().insert(geometry);
    }
    return std::shared_ptr<const void>(static_cast<const void*>(geometry), [geometry](const void*) {
        {
            // The address leaves the set before the memory is freed: the other way round, another
            // loader's payload could be allocated there and pass as one of ours. The lock ends
            // before the delete, which may close the whole document.
            std::lock_guard<std::mutex> lock(payloadMutex());
            payloads().erase(geometry);
        }
        delete geometry;
    });
}

std::shared_ptr<const PartGeometry> geometryOf(const NXOpen::BasePart* part) {
    // Declared before the lock and so destroyed after it. If this is the last reference, its
    // deleter takes the same mutex, which is not recursive, and would otherwise deadlock.
    std::shared_ptr<const void> payload = partGeometry(part);
    std::lock_guard<std::mutex> lock(payloadMutex());
    // Only an address found in the set may be cast; a part with no payload or a foreign one gives
    // null.
    if (!payload || !payloads().count(payload.get())) return nullptr;
    return std::static_pointer_cast<const PartGeometry>(payload);
}

void setName(const TDF_Label& label, const std::string& name) {
    // The flag makes OpenCASCADE decode the bytes as UTF-8 instead of widening each one.
    TDataStd_Name::Set(label, TCollection_ExtendedString(name.c_str(), true));
}

std::string fileStem(const std::string& path) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    size_t dot = name.find_last_of('.');
    // "a.b.step" gives "a.b"; ".step" and "step" stay whole, so a non-empty file name never gives
    // an empty stem.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Builds the session's parts and component tree from the document.
class TreeBuilder {
public:
    TreeBuilder(std::shared_ptr<StepModel> model, std::string path, NXOpen::BasePart::Units units)
        : model_(std::move(model)),
          path_(std::move(path)),
          units_(units),
          colours_(XCAFDoc_DocumentTool::ColorTool(model_->doc->Main())) {}

    NXOpen::Part* build() {
        TDF_LabelSequence free;
        XCAFDoc_DocumentTool::ShapeTool(model_->doc->Main())->GetFreeShapes(free);
        if (free.IsEmpty()) throw NXOpen::NXException::Create(("The STEP file holds no shape: " + path_).c_str());
        // A single top-level shape is the top part itself. It gets a root component only when it
        // is an assembly, so a file with one plain shape has no component tree.
        if (free.Length() == 1) {
            NXOpen::Part* top = partFor(free.First());
            if (XCAFDoc_ShapeTool::IsAssembly(free.First()))
                addChildren(setRootComponent(top, top->Leaf().GetUTF8Text()), free.First());
            return top;
        }
        // Several top-level shapes: one assembly part, named after the file, holds them.
        NXOpen::Part* top = newPart(fileStem(path_), TDF_Label());
        Component* root = setRootComponent(top, top->Leaf().GetUTF8Text());
        for (Standard_Integer i = 1; i <= free.Length(); ++i) {
            NXOpen::Part* child = partFor(free.Value(i));
            // A top-level shape has no occurrence label to take a name from, so the component is
            // named after its part.
            Component* component = addComponent(root, child->Leaf().GetUTF8Text(), child);
            if (!colours_->IsVisible(free.Value(i))) setBlanked(component, true);
            if (XCAFDoc_ShapeTool::IsAssembly(free.Value(i))) addChildren(component, free.Value(i));
        }
        return top;
    }

private:
    NXOpen::Part* newPart(std::string leaf, const TDF_Label& label) {
        if (leaf.empty()) leaf = fileStem(path_);
        // Leaf names are unique in an NX session.
        std::string unique = leaf;
        // The number is added to the first name, not to the last try: with "Bolt" taken the next
        // are "Bolt_2" and "Bolt_3".
        for (int n = 2; findPart(unique); ++n) unique = leaf + "_" + std::to_string(n);
        NXOpen::Part* part = createPart(unique, units_);
        setPartSourceFile(part, path_);
        // Each part shares the model through its payload, which keeps the document open after the
        // builder is gone.
        setPartGeometry(part, makePayload(model_, label));
        return part;
    }

    // One part per label, however many occurrences refer to it. Two labels with the same name are
    // still two parts, the second with a numbered leaf name.
    NXOpen::Part* partFor(const TDF_Label& label) {
        if (parts_.IsBound(label)) return parts_.Find(label);
        NXOpen::Part* part = newPart(dtk_occt::labelName(label), label);
        parts_.Bind(label, part);
        return part;
    }

    void addChildren(Component* parent, const TDF_Label& assembly) {
        TDF_LabelSequence components;
        // False asks for the direct components only; deeper levels come from the recursion below,
        // which needs the NX parent of each level.
        XCAFDoc_ShapeTool::GetComponents(assembly, components, false);
        for (Standard_Integer i = 1; i <= components.Length(); ++i) {
            const TDF_Label& label = components.Value(i);
            TDF_Label referred;
            if (!XCAFDoc_ShapeTool::GetReferredShape(label, referred)) continue;
            NXOpen::Part* part = partFor(referred);
            // The test below is also true for an empty name. "12" and "" become the part's leaf
            // name, while "Bolt-3" is kept.
            std::string name = dtk_occt::labelName(label);
            // STEP occurrences without a name come back named by their number.
            if (name.find_first_not_of("0123456789") == std::string::npos) name = part->Leaf().GetUTF8Text();
            Component* component = addComponent(parent, name, part);
            // NX keeps visibility on the component, so a hidden shape blanks each of its
            // occurrences, just as a hidden occurrence blanks itself.
            if (!colours_->IsVisible(label) || !colours_->IsVisible(referred)) setBlanked(component, true);
            // The export finds placement and look through this entry. A subassembly used twice
            // gives two components with the same label, so the map can't be turned round.
            model_->componentLabels[component] = label;
            if (XCAFDoc_ShapeTool::IsAssembly(referred)) addChildren(component, referred);
        }
    }

    // Must stay declared before colours_, whose initializer reads this member; members are
    // initialized in order of declaration.
    std::shared_ptr<StepModel> model_;
    std::string path_;
    NXOpen::BasePart::Units units_;
    Handle(XCAFDoc_ColorTool) colours_;
    NCollection_DataMap<TDF_Label, NXOpen::Part*, TDF_LabelMapHasher> parts_;
};

// Copies what NX shows of the displayed part into a new document: one
// assembly per shown assembly occurrence (visibility is per occurrence in NX,
// shared in XCAF), one shape per part, shared by its occurrences.
class XcafExport {
public:
    XcafExport(const StepModel& model, Handle(TDocStd_Document) out)
        : model_(model), out_(out), shapes_(XCAFDoc_DocumentTool::ShapeTool(out->Main())) {}

    void emitTop(const NXOpen::Part* part) {
        const NXOpen::Assemblies::ComponentAssembly* assembly = part->ComponentAssembly();
        emit(part, assembly ? assembly->RootComponent() : nullptr);
        // AddComponent leaves the compounds of the assemblies above out of date; one update after
        // the whole tree is built brings them in line.
        shapes_->UpdateAssemblies();
    }

private:
    // Returns the label made in the new document. Plain shapes come from the cache in shape(),
    // while an assembly is built anew at each call, as its shown children may differ.
    TDF_Label emit(const NXOpen::Part* part, const Component* occurrence) {
        std::shared_ptr<const PartGeometry> geometry = geometryOf(part);
        const TDF_Label source = geometry ? geometry->label : TDF_Label();
        // A null source is the part made for several top-level shapes, so it goes on as an
        // assembly.
        if (!source.IsNull() && !XCAFDoc_ShapeTool::IsAssembly(source)) return shape(source, part);

        const TDF_Label assembly = shapes_->NewShape();
        setName(assembly, nameOf(source, part));
        if (!source.IsNull()) copyLook(source, assembly);
        if (!occurrence) return assembly;
        for (const Component* child : occurrence->GetChildren()) {
            // Skipping happens before the recursion, so everything below a hidden subassembly is
            // left out with it.
            if (child->IsSuppressed() || child->IsBlanked()) continue;
            const auto* childPart = dynamic_cast<const NXOpen::Part*>(child->Prototype());
            if (!childPart) continue;
            // The child has to exist in the new document first, because AddComponent refers to its
            // label.
            const TDF_Label childShape = emit(childPart, child);
            auto found = model_.componentLabels.find(child);
            TopLoc_Location placement;
            if (found != model_.componentLabels.end()) placement = XCAFDoc_ShapeTool::GetLocation(found->second);
            const TDF_Label added = shapes_->AddComponent(assembly, childShape, placement);
            if (added.IsNull()) continue;
            // The NX display name is written, so an occurrence that the file only numbered goes
            // out with its part's leaf name.
            setName(added, child->DisplayName().GetUTF8Text());
            if (found != model_.componentLabels.end()) copyLook(found->second, added);
        }
        return assembly;
    }

    TDF_Label shape(const TDF_Label& source, const NXOpen::Part* part) {
        if (shapesDone_.IsBound(source)) return shapesDone_.Find(source);
        // The first false keeps a compound as one shape instead of splitting it into an assembly.
        const TDF_Label copy = shapes_->AddShape(XCAFDoc_ShapeTool::GetShape(source), false, false);
        setName(copy, nameOf(source, part));
        copyLook(source, copy);
        TDF_LabelSequence subShapes;
        XCAFDoc_ShapeTool::GetSubShapes(source, subShapes);
        for (Standard_Integer i = 1; i <= subShapes.Length(); ++i) {
            // The copy holds the same topology as the source, so its faces can be found again by
            // identity. This is how the colour of a single face gets across.
            const TDF_Label sub = shapes_->AddSubShape(copy, XCAFDoc_ShapeTool::GetShape(subShapes.Value(i)));
            if (!sub.IsNull()) copyLook(subShapes.Value(i), sub);
        }
        shapesDone_.Bind(source, copy);
        return copy;
    }

    // The file's name wins over the leaf: a part that became "Bolt_2" to be unique is written as
    // "Bolt" again.
    static std::string nameOf(const TDF_Label& source, const NXOpen::Part* part) {
        std::string name = dtk_occt::labelName(source);
        return name.empty() ? std::string(part->Leaf().GetUTF8Text()) : name;
    }

    // Colours, visibility, layers and materials of one label.
    void copyLook(const TDF_Label& from, const TDF_Label& to) {
        // The map lives as long as the export, so a visual material shared by several labels is
        // copied once and stays shared.
        XCAFDoc_Editor::CloneMetaData(from, to, &materials_, true, true, true, true, false);
    }

    // Only a reference: the caller's payload pointer must outlive the export.
    const StepModel& model_;
    Handle(TDocStd_Document) out_;
    Handle(XCAFDoc_ShapeTool) shapes_;
    NCollection_DataMap<TDF_Label, TDF_Label, TDF_LabelMapHasher> shapesDone_;
    NCollection_DataMap<Handle(XCAFDoc_VisMaterial), Handle(XCAFDoc_VisMaterial)> materials_;
};

}  // namespace

NXOpen::Part* openStepPart(const std::string& path) {
    auto model = std::make_shared<StepModel>();
    dtk_occt::LengthUnit unit = dtk_occt::LengthUnit::Millimetre;
    const dtk_occt::DocStatus status = dtk_occt::readStep(path, model->doc, &unit);
    if (status != dtk_occt::DocStatus::Ok || model->doc.IsNull())
        throw NXOpen::NXException::Create(("Cannot read the STEP file " + path).c_str());
    // Units are only a property of the part; the geometry stays in millimetres. Anything but inch
    // counts as millimetres.
    const NXOpen::BasePart::Units units =
        unit == dtk_occt::LengthUnit::Inch ? NXOpen::BasePart::UnitsInches : NXOpen::BasePart::UnitsMillimeters;
    NXOpen::Part* top = nullptr;
    // OpenCASCADE failures become NXException here; the builder's own NXException for a file
    // without shapes passes through unchanged.
    try {
        top = TreeBuilder(model, path, units).build();
    } catch (const Standard_Failure& failure) {
        throw NXOpen::NXException::Create(("Cannot read the STEP file " + path + ": " +
                                           (failure.GetMessageString() ? failure.GetMessageString() : ""))
                                              .c_str());
    }
    // The session is switched over only once the tree is complete, so a failed open leaves the
    // displayed part as it was.
    setDisplayPart(top);
    setWorkPart(top);
    setJtWriter(writeXcafJt);
    return top;
}

NXOpen::Part* openPartFile(const std::string& path) {
    try {
        return openStepPart(path);
    } catch (const NXOpen::NXException&) {
    }
    NXOpen::Part* part = createPart(fileStem(path));
    setPartSourceFile(part, path);
    // The null model marks the part as one whose file is copied.
    setPartGeometry(part, makePayload(nullptr, TDF_Label()));
    setDisplayPart(part);
    setWorkPart(part);
    setJtWriter(writeXcafJt);
    return part;
}

void writeXcafJt(const JtExport& request) {
    std::shared_ptr<const PartGeometry> geometry = geometryOf(request.displayPart);
    if (!geometry) throw NXOpen::NXException::Create("The displayed part was not opened from a STEP file");
    if (!geometry->model) {
        // The file is read at commit, not at opening, so the copy has what it holds by then.
        std::ifstream in(partSourceFile(request.displayPart), std::ios::binary);
        // The file as it is, also when it is empty or gone (the kit then says so).
        writeNewJtFile(request.outputFile,
                       std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        return;
    }
    Handle(TDocStd_Document) out = dtk_occt::newXcafDocument();
    // Stays Damaged until encodeJt has returned, so a failure while building the tree counts as a
    // failed write.
    dtk_occt::DocStatus status = dtk_occt::DocStatus::Damaged;
    std::string bytes;
    try {
        XcafExport(*geometry->model, out).emitTop(request.displayPart);
        status = dtk_occt::encodeJt(out, bytes);
    } catch (const Standard_Failure&) {
        status = dtk_occt::DocStatus::Damaged;
    }
    // Closed before the status is looked at, so the document is released on the failing path too.
    dtk_occt::closeXcafDocument(out);
    if (status != dtk_occt::DocStatus::Ok)
        throw NXOpen::NXException::Create(("Cannot write the JT file " + request.outputFile).c_str());
    // The bytes are complete in memory before the output is touched; a failed export never gets
    // this far.
    writeNewJtFile(request.outputFile, bytes);
}

}  // namespace nxsim
