// The process's XCAF application, and documents opened (by their form) and closed.
#include "dtk_occt/occt_doc.h"
#include "occt_app.h"

#include <BinXCAFDrivers.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Standard_Failure.hxx>
#include <TDF_AttributeIterator.hxx>
#include <TDF_ChildIterator.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_GraphNode.hxx>

#include <cctype>
#include <fstream>
#include <vector>

namespace dtk_occt {

// Not recursive: newXcafDocument and closeXcafDocument lock it themselves, so calling either while
// holding it would deadlock.
std::mutex& appMutex() {
    static std::mutex m;
    return m;
}

Handle(TDocStd_Application) application() {
    // The initializer runs once, on the first call; threads arriving meanwhile wait for it, so
    // none gets an application without its format.
    static Handle(TDocStd_Application) app = [] {
        // OpenCASCADE reports to the console by default; the host owns it.
        Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
        Handle(TDocStd_Application) a = XCAFApp_Application::GetApplication();
        // newXcafDocument asks for "BinXCAF" by name, so the format has to be registered before
        // the application is handed out.
        BinXCAFDrivers::DefineFormat(a);
        a->MessageDriver()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
        return a;
    }();
    return app;
}

// A file that exists but cannot be opened also counts as Missing. An empty one gives an empty h,
// which matches neither mark and ends as Unknown.
FileForm sniff(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return FileForm::Missing;
    char head[64] = {0};
    f.read(head, sizeof head - 1);
    std::string h(head, static_cast<size_t>(f.gcount()));
    size_t i = 0;
    while (i < h.size() && std::isspace(static_cast<unsigned char>(h[i]))) ++i;
    // Leading white space is skipped for STEP only: "\n\nISO-10303-21;" matches at i = 2. The 13
    // characters must fit in the 63 bytes read, so at most 50 may precede them.
    if (h.compare(i, 13, "ISO-10303-21;") == 0) return FileForm::Step;
    if (h.compare(0, 8, "QVXJTDOC") == 0) return FileForm::Jt;
    return FileForm::Unknown;
}

// The handle is a copy, so closing clears only this one; a caller's own handle stays non-null but
// refers to a closed document. Call it without appMutex held, since closing takes it.
DocStatus adopt(Handle(TDocStd_Document) xcaf, std::unique_ptr<Document>& out) {
    const DocStatus st = Document::fromXcaf(xcaf, out);
    if (st != DocStatus::Ok) closeXcafDocument(xcaf);
    return st;
}

// Emptied first, so an early return never leaves the caller with a previous document.
DocStatus Document::open(const std::string& path, std::unique_ptr<Document>& out) {
    out.reset();
    switch (sniff(path)) {
        case FileForm::Missing:
            return DocStatus::NoFile;
        case FileForm::Unknown:
            return DocStatus::UnknownForm;
        case FileForm::Step: {
            Handle(TDocStd_Document) xcaf;
            LengthUnit unit = LengthUnit::Millimetre;
            const DocStatus st = readStep(path, xcaf, &unit);
            if (st != DocStatus::Ok) return st;
            const DocStatus r = adopt(xcaf, out);
            if (out) {
                out->ownsDoc_ = true;
                out->unit_ = unit;
            }
            return r;
        }
        case FileForm::Jt: {
            // sniff closed its own stream, so the file is opened again from the first byte and may
            // have gone in between.
            std::ifstream f(path, std::ios::binary);
            if (!f) return DocStatus::NoFile;
            return openJt(f, out);
        }
    }
    return DocStatus::UnknownForm;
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
void unlinkGraphNodes(const Handle(TDocStd_Document) & doc) {
    // These handles keep every node alive while the links between them are cut.
    std::vector<Handle(XCAFDoc_GraphNode)> nodes;
    const TDF_Label root = doc->GetData()->Root();
    auto collect = [&](const TDF_Label& label) {
        for (TDF_AttributeIterator it(label); it.More(); it.Next()) {
            Handle(XCAFDoc_GraphNode) node = Handle(XCAFDoc_GraphNode)::DownCast(it.Value());
            if (!node.IsNull()) nodes.push_back(node);
        }
    };
    collect(root);
    // The iterator visits descendants at all levels but not the root, which is collected
    // separately above.
    for (TDF_ChildIterator it(root, Standard_True); it.More(); it.Next()) collect(it.Value());
    // Links count from 1 and the list shrinks with each removal, so the first is removed until
    // none remain.
    for (const Handle(XCAFDoc_GraphNode) & node : nodes) {
        while (node->NbFathers() > 0) node->UnSetFather(1);
        while (node->NbChildren() > 0) node->UnSetChild(1);
    }
}

}  // namespace

void closeXcafDocument(Handle(TDocStd_Document) & doc) {
    if (doc.IsNull()) return;
    std::lock_guard<std::mutex> lock(appMutex());
    try {
        if (doc->IsOpened()) unlinkGraphNodes(doc);
    } catch (const Standard_Failure&) {
    }
    // A separate try, so a failure while unlinking does not prevent the close.
    try {
        if (doc->IsOpened()) application()->Close(doc);
    } catch (const Standard_Failure&) {
    }
    // Reached after a failure too: the caller's handle always comes back null.
    doc.Nullify();
}

}  // namespace dtk_occt
