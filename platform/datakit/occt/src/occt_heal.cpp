// Healing the parts of a STEP read after the transfer, on worker threads.
//
// OpenCASCADE's STEP translator heals each part's shape as soon as it has
// built it, inside a transfer that has to stay on one thread; on a large
// assembly that healing is most of the transfer. The translator asks its
// algorithm container for it, so a container of ours takes the shapes and
// leaves them untouched; the transfer then binds colours, names and layers to
// the unhealed faces. Afterwards every part is healed with the same call the
// translator would have made (its own container code, its own context), parts
// on different threads, and the document's labels are moved onto the results.
#include "occt_heal.h"

#include <BRepTools_ReShape.hxx>
#include <Interface_Static.hxx>
#include <Resource_Manager.hxx>
#include <ShapeProcess_ShapeContext.hxx>
#include <Standard_Failure.hxx>
#include <TDF_LabelSequence.hxx>
#include <TNaming_Builder.hxx>
#include <TopExp.hxx>
#include <TopTools_DataMapOfShapeShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XSAlgo.hxx>
#include <XSAlgo_AlgoContainer.hxx>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace dtk_occt {

const char kResourceParam[] = "read.step.resource.name";
const char kSequenceParam[] = "read.step.sequence";

struct DeferredHealing::Pending {
    TopoDS_Shape shape;
    double precision = 0, maxTolerance = 0;
    bool nonManifold = false;
    Handle(ShapeProcess_ShapeContext) context;
    TopoDS_Shape result;
};

namespace {

class Deferring : public XSAlgo_AlgoContainer {
public:
    // Set while a DeferredHealing is alive; a STEP write elsewhere may look.
    std::atomic<std::vector<DeferredHealing::Pending>*> sink{nullptr};

    TopoDS_Shape ProcessShape(const TopoDS_Shape& shape, const Standard_Real precision,
                              const Standard_Real maxTolerance, const Standard_CString resource,
                              const Standard_CString sequence, Handle(Standard_Transient) & info,
                              const Message_ProgressRange& progress,
                              const Standard_Boolean nonManifold) const override {
        std::vector<DeferredHealing::Pending>* to = sink.load();
        if (to == nullptr || shape.IsNull() || !info.IsNull() || std::strcmp(sequence, kSequenceParam) != 0)
            return XSAlgo_AlgoContainer::ProcessShape(shape, precision, maxTolerance, resource, sequence, info,
                                                      progress, nonManifold);
        DeferredHealing::Pending p;
        p.shape = shape;
        p.precision = precision;
        p.maxTolerance = maxTolerance;
        p.nonManifold = nonManifold != 0;
        // The context the container would make, made here: it loads a resource
        // file through a process-wide cache that only one thread may use.
        Standard_CString file = Interface_Static::CVal(resource);
        p.context = new ShapeProcess_ShapeContext(shape, file ? file : resource);
        p.context->SetDetalisation(TopAbs_EDGE);
        to->push_back(p);
        return shape;
    }

    // The translator's own healing of one shape.
    TopoDS_Shape heal(DeferredHealing::Pending& p) const {
        Handle(Standard_Transient) info = p.context;
        return XSAlgo_AlgoContainer::ProcessShape(p.shape, p.precision, p.maxTolerance, kResourceParam, kSequenceParam,
                                                  info, Message_ProgressRange(), p.nonManifold);
    }
};

// The translators ask XSAlgo for the container; ours replaces the default one
// once, after the translators have set theirs up.
Deferring& container() {
    static Handle(Deferring) ours;
    if (ours.IsNull()) {
        ours = new Deferring();
        ours->SetToolContainer(XSAlgo::AlgoContainer()->ToolContainer());
    }
    if (XSAlgo::AlgoContainer().get() != ours.get()) XSAlgo::SetAlgoContainer(ours);
    return *ours;
}

StepHealingStats& lastStats() {
    static StepHealingStats s;
    return s;
}

// Parts whose shapes share topology are healed one after the other by one
// thread: healing changes shared edges and vertices in place.
std::vector<std::vector<size_t>> groupsOf(const std::vector<DeferredHealing::Pending>& pending) {
    std::vector<size_t> parent(pending.size());
    std::iota(parent.begin(), parent.end(), size_t(0));
    const auto root = [&parent](size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    std::unordered_map<const void*, size_t> owner;
    for (size_t i = 0; i < pending.size(); ++i) {
        TopTools_IndexedMapOfShape subs;
        TopExp::MapShapes(pending[i].shape, subs);
        for (Standard_Integer k = 1; k <= subs.Extent(); ++k) {
            const auto ins = owner.emplace(subs(k).TShape().get(), i);
            if (!ins.second) parent[root(i)] = root(ins.first->second);
        }
    }
    std::vector<std::vector<size_t>> groups;
    std::unordered_map<size_t, size_t> index;
    for (size_t i = 0; i < pending.size(); ++i) {
        const auto ins = index.emplace(root(i), groups.size());
        if (ins.second) groups.emplace_back();
        groups[ins.first->second].push_back(i);
    }
    return groups;
}

// Old sub-shapes to their images, kept as images of the forward old shape.
class Images {
public:
    void add(const TopTools_DataMapOfShapeShape& map) {
        for (TopTools_DataMapIteratorOfDataMapOfShapeShape it(map); it.More(); it.Next())
            map_.Bind(it.Key(), it.Key().Orientation() == TopAbs_REVERSED ? it.Value().Reversed() : it.Value());
    }
    bool empty() const { return map_.IsEmpty(); }
    // The image of s, oriented as s is; false when healing left s alone.
    bool find(const TopoDS_Shape& s, TopoDS_Shape& image) const {
        const TopoDS_Shape* v = map_.Seek(s);
        if (v == nullptr || v->IsNull()) return false;
        image = s.Orientation() == TopAbs_REVERSED ? v->Reversed() : *v;
        return true;
    }

private:
    TopTools_DataMapOfShapeShape map_;
};

}  // namespace

DeferredHealing::DeferredHealing() : pending_(new std::vector<Pending>()) { container().sink = pending_.get(); }

DeferredHealing::~DeferredHealing() {
    Deferring& c = container();
    std::vector<Pending>* mine = pending_.get();
    c.sink.compare_exchange_strong(mine, nullptr);
}

StepHealingStats DeferredHealing::finish(const Handle(TDocStd_Document) & doc) {
    Deferring& c = container();
    c.sink = nullptr;
    std::vector<Pending>& pending = *pending_;
    StepHealingStats stats;
    stats.shapes = pending.size();
    if (pending.empty()) return lastStats() = stats;

    // With a resource file of its own, the container writes the tolerances of
    // each call into the file's shared settings: then one part at a time.
    bool shared = false;
    {
        Standard_CString seq = Interface_Static::CVal(kSequenceParam);
        const TCollection_AsciiString key = TCollection_AsciiString(seq ? seq : kSequenceParam) + ".exec.op";
        const Handle(Resource_Manager)& rsc = pending.front().context->ResourceManager();
        shared = !rsc.IsNull() && rsc->Find(key.ToCString());
    }
    const std::vector<std::vector<size_t>> groups = groupsOf(pending);
    unsigned threads = shared ? 1u : std::max(1u, std::thread::hardware_concurrency());
    threads = std::min<unsigned>(threads, static_cast<unsigned>(groups.size()));

    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t g; (g = next++) < groups.size();)
            for (size_t i : groups[g]) {
                Pending& p = pending[i];
                // A part that cannot be healed stays as read, as in the translator.
                try {
                    p.result = c.heal(p);
                } catch (...) {
                    p.result = p.shape;
                }
            }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer workers; this thread does the rest
        }
    }
    work();
    for (std::thread& t : pool) t.join();
    stats.threads = static_cast<unsigned>(pool.size()) + 1;

    // Sub-shapes of a healed shape map to their images through its context;
    // shapes made of healed ones (a part's compound of solids) are rebuilt.
    Images images;
    Handle(BRepTools_ReShape) above = new BRepTools_ReShape();
    for (const Pending& p : pending) {
        if (p.result.IsNull() || p.result.IsSame(p.shape)) continue;
        ++stats.changed;
        images.add(p.context->Map());
        above->Replace(p.shape, p.result);
    }
    if (images.empty()) return lastStats() = stats;
    const auto moved = [&](const TopoDS_Shape& s, TopoDS_Shape& image) {
        if (s.IsNull()) return false;
        if (images.find(s, image)) return true;
        image = above->Apply(s);
        return !image.IsNull() && !image.IsSame(s);
    };

    // Parts and their sub-shape labels move onto the images; assemblies are
    // rebuilt from their components afterwards.
    const Handle(XCAFDoc_ShapeTool) tool = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    TDF_LabelSequence labels;
    tool->GetShapes(labels);
    for (Standard_Integer i = 1; i <= labels.Length(); ++i) {
        const TDF_Label part = labels.Value(i);
        if (XCAFDoc_ShapeTool::IsAssembly(part)) continue;
        TDF_LabelSequence subs;
        XCAFDoc_ShapeTool::GetSubShapes(part, subs);
        for (Standard_Integer k = 1; k <= subs.Length(); ++k) {
            TopoDS_Shape image;
            if (!moved(XCAFDoc_ShapeTool::GetShape(subs.Value(k)), image)) continue;
            TNaming_Builder(subs.Value(k)).Generated(image);
            if (image.ShapeType() == TopAbs_FACE) ++stats.faces;
        }
        TopoDS_Shape image;
        if (moved(XCAFDoc_ShapeTool::GetShape(part), image)) tool->SetShape(part, image);
    }
    tool->UpdateAssemblies();
    return lastStats() = stats;
}

StepHealingStats lastStepHealing() { return lastStats(); }

}  // namespace dtk_occt
