// Reading XCAF documents into the kit's model.
#include "dtk_occt/occt_doc.h"
#include "occt_heal.h"
#include "occt_jt_check.h"

#include <BRep_Tool.hxx>
#include <BinXCAFDrivers.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Image_Texture.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_ProgressIndicator.hxx>
#include <Message_PrinterOStream.hxx>
#include <Quantity_ColorRGBA.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_SequenceOfAsciiString.hxx>
#include <TDF_AttributeIterator.hxx>
#include <TDF_ChildIterator.hxx>
#include <TDF_LabelMap.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Application.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_GraphNode.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XCAFDoc_VisMaterial.hxx>
#include <XCAFDoc_VisMaterialTool.hxx>

#include <NCollection_DataMap.hxx>
#include <TDF_LabelMapHasher.hxx>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace dtk_occt {

namespace {

// One application for the process: it owns the format drivers and the
// session of open documents; OpenCASCADE's readers are not re-entrant.
std::mutex& appMutex() {
  static std::mutex m;
  return m;
}

Handle(TDocStd_Application) application() {
  static Handle(TDocStd_Application) app = [] {
    // OpenCASCADE reports to the console by default; the host owns it.
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    Handle(TDocStd_Application) a = XCAFApp_Application::GetApplication();
    BinXCAFDrivers::DefineFormat(a);
    a->MessageDriver()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    return a;
  }();
  return app;
}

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

Rgba toRgb(const Quantity_Color& c) {
  double r, g, b;
  c.Values(r, g, b, Quantity_TOC_sRGB);
  return Rgba{channel(r), channel(g), channel(b), 255};
}


enum class FileForm { Missing, Step, Jt, Unknown };

FileForm sniff(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return FileForm::Missing;
  char head[64] = {0};
  f.read(head, sizeof head - 1);
  std::string h(head, static_cast<size_t>(f.gcount()));
  size_t i = 0;
  while (i < h.size() && std::isspace(static_cast<unsigned char>(h[i]))) ++i;
  if (h.compare(i, 13, "ISO-10303-21;") == 0) return FileForm::Step;
  if (h.compare(0, 8, "QVXJTDOC") == 0) return FileForm::Jt;
  return FileForm::Unknown;
}

}  // namespace

std::string labelName(const TDF_Label& label) {
  Handle(TDataStd_Name) name;
  if (label.IsNull() || !label.FindAttribute(TDataStd_Name::GetID(), name)) return std::string();
  const TCollection_ExtendedString& text = name->Get();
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
      const int p = prototype(free.Value(i));
      if (p >= 0) doc_.roots_.push_back(p);
    }
  }

private:
  bool styleOf(const TDF_Label& l, Style& s) {
    bool any = false;
    Quantity_ColorRGBA c;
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

  int colourId(const Rgba& c) {
    auto& table = doc_.colours_;
    for (size_t i = 0; i < table.size(); ++i)
      if (table[i] == c) return static_cast<int>(i);
    table.push_back(c);
    return static_cast<int>(table.size() - 1);
  }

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
    if (tex.IsNull() && m->HasPbrMaterial()) tex = m->PbrMaterial().BaseColorTexture;
    if (!tex.IsNull()) info.texture = tex->FilePath().ToCString();
    doc_.renders_.push_back(info);
    const int id = static_cast<int>(doc_.renders_.size());
    renderIds_.Bind(matLabel, id);
    return id;
  }

  int prototype(TDF_Label label) {
    TDF_Label referred;
    if (XCAFDoc_ShapeTool::IsReference(label) && XCAFDoc_ShapeTool::GetReferredShape(label, referred))
      label = referred;
    if (prototypes_.IsBound(label)) return prototypes_.Find(label);
    if (busy_.Contains(label)) return -1;  // a cycle in a broken document
    busy_.Add(label);

    Prototype p;
    p.name = labelName(label);
    p.hasStyle = styleOf(label, p.style);
    std::vector<int> children;
    if (XCAFDoc_ShapeTool::IsAssembly(label)) {
      TDF_LabelSequence comps;
      XCAFDoc_ShapeTool::GetComponents(label, comps, false);
      for (Standard_Integer i = 1; i <= comps.Length(); ++i) {
        const TDF_Label c = comps.Value(i);
        TDF_Label ref;
        if (!XCAFDoc_ShapeTool::GetReferredShape(c, ref)) continue;
        Instance inst;
        inst.name = labelName(c);
        inst.hasStyle = styleOf(c, inst.style);
        const gp_Trsf t = XCAFDoc_ShapeTool::GetLocation(c).Transformation();
        inst.scale = std::fabs(t.ScaleFactor());
        inst.placement = t;
        inst.prototype = prototype(ref);
        if (inst.prototype < 0) continue;
        // STEP occurrences without a name come back named by their number.
        if (inst.name.find_first_not_of("0123456789") == std::string::npos) inst.name = protoName(inst.prototype);
        doc_.instances_.push_back(inst);
        children.push_back(static_cast<int>(doc_.instances_.size() - 1));
      }
    } else {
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

  void explode(const TDF_Label& label, Prototype& p) {
    StyleMap sub;
    TDF_LabelSequence subs;
    XCAFDoc_ShapeTool::GetSubShapes(label, subs);
    for (Standard_Integer i = 1; i <= subs.Length(); ++i) {
      Style s;
      if (styleOf(subs.Value(i), s)) {
        const TopoDS_Shape sh = XCAFDoc_ShapeTool::GetShape(subs.Value(i));
        if (!sh.IsNull()) sub[sh.TShape().get()] = s;
      }
    }
    const TopoDS_Shape& shape = p.shape;
    if (shape.IsNull()) return;

    for (TopExp_Explorer e(shape, TopAbs_SOLID); e.More(); e.Next()) {
      Body b;
      b.shape = e.Current();
      b.hasStyle = lookup(sub, b.shape, b.style);
      for (TopoDS_Iterator it(b.shape); it.More(); it.Next()) {
        if (it.Value().ShapeType() != TopAbs_SHELL) continue;
        Shell s = shellOf(it.Value(), sub, p);
        if (!s.faces.empty()) b.lumpShells.push_back(std::move(s));
      }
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
      loose.shape = shape;
      loose.openShells.push_back(std::move(looseFaces));
      p.bodies.push_back(std::move(loose));
    }
  }

  static bool lookup(const StyleMap& m, const TopoDS_Shape& s, Style& out) {
    auto it = m.find(s.TShape().get());
    if (it == m.end()) return false;
    out = it->second;
    return true;
  }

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
  static void addFace(const TopoDS_Face& face, const Style& inherited, bool inheritedSet,
                      const StyleMap& sub, Shell& s, Prototype& p) {
    Style st = inherited;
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
  stopMeshing();
  if (ownsDoc_) closeXcafDocument(doc_);
}

int Document::fromXcaf(const Handle(TDocStd_Document)& xcaf, std::unique_ptr<Document>& out) {
  out.reset();
  if (xcaf.IsNull() || !XCAFDoc_DocumentTool::IsXCAFDocument(xcaf)) return 2;
  std::unique_ptr<Document> d(new Document());
  d->doc_ = xcaf;
  try {
    ModelBuilder(*d).build();
  } catch (const Standard_Failure&) {
    return 3;
  }
  if (d->roots_.empty()) return 4;
  d->meshedAt_.assign(d->prototypes_.size(), Tolerances{-1.0, -1.0});
  out = std::move(d);
  return 0;
}

namespace {

// The model of a document this process opened; the document is closed at
// once when no model comes of it.
int adopt(Handle(TDocStd_Document) xcaf, std::unique_ptr<Document>& out) {
  const int st = Document::fromXcaf(xcaf, out);
  if (st != 0) closeXcafDocument(xcaf);
  return st;
}

}  // namespace

namespace {

// The "JT" form: a small header, then the binary XCAF document. OpenCASCADE's
// binary reader does not survive damaged input (it dereferences what the file
// says), so only payloads that arrive whole and unchanged reach it:
//   "QVXJTDOC"  magic, 8 bytes
//   version     u32 little-endian, 1
//   length      u64 little-endian, bytes of payload
//   hash        u64 little-endian, FNV-1a 64 of the payload
//   payload     binary XCAF ("BINFILE" ...)
const char kMagic[8] = {'Q', 'V', 'X', 'J', 'T', 'D', 'O', 'C'};
const size_t kHeader = 28;

uint64_t fnv1a(const char* data, size_t n) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < n; ++i) {
    h ^= static_cast<unsigned char>(data[i]);
    h *= 1099511628211ull;
  }
  return h;
}

void putLe(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::atomic<int64_t> jtReadTimeLimitMs{60000};

// Breaks OpenCASCADE's reading off at a deadline: every progress step of the
// reader asks UserBreak, and a break makes the open fail.
class ReadDeadline : public Message_ProgressIndicator {
public:
  explicit ReadDeadline(std::chrono::milliseconds limit) : end_(std::chrono::steady_clock::now() + limit) {}
  Standard_Boolean UserBreak() override { return std::chrono::steady_clock::now() >= end_; }
  void Show(const Message_ProgressScope&, const Standard_Boolean) override {}

private:
  const std::chrono::steady_clock::time_point end_;
};

uint64_t getLe(const std::string& in, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t(static_cast<unsigned char>(in[at + static_cast<size_t>(i)])) << (8 * i);
  return v;
}

}  // namespace

int Document::openJt(std::istream& in, std::unique_ptr<Document>& out) {
  out.reset();
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < kHeader || bytes.compare(0, 8, kMagic, 8) != 0) return 2;
  if (getLe(bytes, 8, 4) != 1) return 2;
  const uint64_t length = getLe(bytes, 12, 8);
  if (length != bytes.size() - kHeader) return 3;
  if (getLe(bytes, 20, 8) != fnv1a(bytes.data() + kHeader, bytes.size() - kHeader)) return 3;
  bytes.erase(0, kHeader);
  Handle(TDocStd_Document) xcaf;
  {
    std::lock_guard<std::mutex> lock(appMutex());
    application();  // the format's drivers, which the checks look up
    if (!plausibleBinaryXcaf(bytes)) return 3;
    std::istringstream payload(std::move(bytes));
    try {
      Handle(ReadDeadline) deadline = new ReadDeadline(std::chrono::milliseconds(jtReadTimeLimitMs.load()));
      if (application()->Open(payload, xcaf, Handle(PCDM_ReaderFilter)(), deadline->Start()) != PCDM_RS_OK ||
          xcaf.IsNull()) {
        if (!xcaf.IsNull()) application()->Close(xcaf);
        return 3;
      }
    } catch (const Standard_Failure&) {
      return 3;
    }
  }
  const int st = adopt(xcaf, out);
  if (out) out->ownsDoc_ = true;
  return st;
}

int Document::open(const std::string& path, std::unique_ptr<Document>& out) {
  out.reset();
  switch (sniff(path)) {
    case FileForm::Missing:
      return 1;
    case FileForm::Unknown:
      return 2;
    case FileForm::Step: {
      Handle(TDocStd_Document) xcaf;
      LengthUnit unit = LengthUnit::Millimetre;
      const int st = readStep(path, xcaf, &unit);
      if (st != 0) return st;
      const int r = adopt(xcaf, out);
      if (out) {
        out->ownsDoc_ = true;
        out->unit_ = unit;
      }
      return r;
    }
    case FileForm::Jt: {
      std::ifstream f(path, std::ios::binary);
      if (!f) return 1;
      return openJt(f, out);
    }
  }
  return 2;
}

Handle(TDocStd_Document) newXcafDocument() {
  std::lock_guard<std::mutex> lock(appMutex());
  Handle(TDocStd_Document) doc;
  application()->NewDocument("BinXCAF", doc);
  return doc;
}

namespace {

// Layers are graph nodes that hold each other (a layer its shapes, a shape
// its layers); closing the document frees its labels but never breaks those
// cycles, so the nodes would outlive it. Unlinked first, they go with it.
void unlinkGraphNodes(const Handle(TDocStd_Document)& doc) {
  std::vector<Handle(XCAFDoc_GraphNode)> nodes;
  const TDF_Label root = doc->GetData()->Root();
  auto collect = [&](const TDF_Label& label) {
    for (TDF_AttributeIterator it(label); it.More(); it.Next()) {
      Handle(XCAFDoc_GraphNode) node = Handle(XCAFDoc_GraphNode)::DownCast(it.Value());
      if (!node.IsNull()) nodes.push_back(node);
    }
  };
  collect(root);
  for (TDF_ChildIterator it(root, Standard_True); it.More(); it.Next()) collect(it.Value());
  for (const Handle(XCAFDoc_GraphNode)& node : nodes) {
    while (node->NbFathers() > 0) node->UnSetFather(1);
    while (node->NbChildren() > 0) node->UnSetChild(1);
  }
}

}  // namespace

void closeXcafDocument(Handle(TDocStd_Document)& doc) {
  if (doc.IsNull()) return;
  std::lock_guard<std::mutex> lock(appMutex());
  try {
    if (doc->IsOpened()) unlinkGraphNodes(doc);
  } catch (const Standard_Failure&) {
  }
  try {
    if (doc->IsOpened()) application()->Close(doc);
  } catch (const Standard_Failure&) {
  }
  doc.Nullify();
}

void setJtReadTimeLimit(std::chrono::milliseconds limit) { jtReadTimeLimitMs = limit.count(); }

std::string jtContainer(const std::string& payload) {
  std::string bytes(kMagic, 8);
  putLe(bytes, 1, 4);
  putLe(bytes, payload.size(), 8);
  putLe(bytes, fnv1a(payload.data(), payload.size()), 8);
  return bytes + payload;
}

int encodeJt(const Handle(TDocStd_Document)& doc, std::string& bytes) {
  if (doc.IsNull()) return 2;
  std::ostringstream payload;
  {
    std::lock_guard<std::mutex> lock(appMutex());
    try {
      // Documents made elsewhere (a STEP read, say) take the binary format here.
      doc->ChangeStorageFormat("BinXCAF");
      if (application()->SaveAs(doc, payload) != PCDM_SS_OK) return 3;
    } catch (const Standard_Failure&) {
      return 3;
    }
  }
  bytes = jtContainer(payload.str());
  return 0;
}

int saveJt(const Handle(TDocStd_Document)& doc, const std::string& path) {
  std::string bytes;
  const int status = encodeJt(doc, bytes);
  if (status != 0) return status;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return 1;
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  f.close();
  return f ? 0 : 3;
}

namespace {

// A STEP reader holds the whole file's entities and their transfer results;
// freeing them takes a noticeable part of the read and nothing waits for it,
// so it happens on a thread of its own. Only the reader's own data goes: the
// document shares nothing with it but shapes, whose counts are atomic.
class ReaderDisposal {
public:
  ~ReaderDisposal() { wait(); }
  void later(std::unique_ptr<STEPCAFControl_Reader> reader) {
    wait();
    STEPCAFControl_Reader* r = reader.release();
    try {
      thread_ = std::thread([r] { delete r; });
    } catch (const std::system_error&) {
      delete r;
    }
  }
  // STEP translators share state: the next read starts after the last disposal.
  void wait() {
    if (thread_.joinable()) thread_.join();
  }

private:
  std::thread thread_;
};

StepHealing& stepHealing() {
  static StepHealing mode = StepHealing::Deferred;
  return mode;
}

ReaderDisposal& readerDisposal() {
  static ReaderDisposal disposal;
  return disposal;
}

}  // namespace

int readStep(const std::string& path, Handle(TDocStd_Document)& doc, LengthUnit* unit) {
  if (sniff(path) == FileForm::Missing) return 1;
  doc = newXcafDocument();
  std::lock_guard<std::mutex> lock(appMutex());
  readerDisposal().wait();
  const auto fail = [&doc] {
    try {
      application()->Close(doc);
    } catch (const Standard_Failure&) {
    }
    doc.Nullify();
    return 3;
  };
  try {
    std::unique_ptr<STEPCAFControl_Reader> owned(new STEPCAFControl_Reader());
    STEPCAFControl_Reader& reader = *owned;
    reader.SetColorMode(true);
    reader.SetNameMode(true);
    reader.SetLayerMode(true);
    reader.SetPropsMode(false);
    // The translator's scanner reads faster from memory than from a file stream.
    std::string bytes;
    {
      std::ifstream f(path, std::ios::binary);
      if (!f) return fail();
      bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
      if (f.bad()) return fail();
    }
    std::istringstream in(std::move(bytes));
    if (reader.ChangeReader().ReadStream(path.c_str(), in) != IFSelect_RetDone) return fail();
    if (unit) {
      TColStd_SequenceOfAsciiString lengths, angles, solids;
      reader.ChangeReader().FileUnits(lengths, angles, solids);
      *unit = LengthUnit::Other;
      if (lengths.Length() > 0) {
        TCollection_AsciiString u = lengths.First();
        u.UpperCase();
        if (u.Search("INCH") > 0) *unit = LengthUnit::Inch;
        else if (u.Search("MILLI") > 0 || u == "MM") *unit = LengthUnit::Millimetre;
      }
    }
    std::unique_ptr<DeferredHealing> healing;
    if (stepHealing() == StepHealing::Deferred) healing.reset(new DeferredHealing());
    if (!reader.Transfer(doc)) return fail();
    readerDisposal().later(std::move(owned));
    if (healing) healing->finish(doc);
  } catch (const Standard_Failure&) {
    return fail();
  }
  return 0;
}

void setStepHealing(StepHealing mode) {
  std::lock_guard<std::mutex> lock(appMutex());
  stepHealing() = mode;
}

}  // namespace dtk_occt
