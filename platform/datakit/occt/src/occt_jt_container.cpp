// The kit's "JT" form: a checked container around OpenCASCADE's binary XCAF
// document, written and read.
#include "dtk_occt/occt_doc.h"
#include "occt_app.h"
#include "occt_jt_check.h"

#include <Message_ProgressIndicator.hxx>
#include <Standard_Failure.hxx>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>

namespace dtk_occt {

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
    for (int i = 0; i < bytes; ++i)
        v |= uint64_t(static_cast<unsigned char>(in[at + static_cast<size_t>(i)])) << (8 * i);
    return v;
}

}  // namespace

DocStatus Document::openJt(std::istream& in, std::unique_ptr<Document>& out) {
    out.reset();
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < kHeader || bytes.compare(0, 8, kMagic, 8) != 0) return DocStatus::UnknownForm;
    if (getLe(bytes, 8, 4) != 1) return DocStatus::UnknownForm;
    const uint64_t length = getLe(bytes, 12, 8);
    if (length != bytes.size() - kHeader) return DocStatus::Damaged;
    if (getLe(bytes, 20, 8) != fnv1a(bytes.data() + kHeader, bytes.size() - kHeader)) return DocStatus::Damaged;
    bytes.erase(0, kHeader);
    Handle(TDocStd_Document) xcaf;
    {
        std::lock_guard<std::mutex> lock(appMutex());
        application();  // the format's drivers, which the checks look up
        if (!plausibleBinaryXcaf(bytes)) return DocStatus::Damaged;
        std::istringstream payload(std::move(bytes));
        try {
            Handle(ReadDeadline) deadline = new ReadDeadline(std::chrono::milliseconds(jtReadTimeLimitMs.load()));
            if (application()->Open(payload, xcaf, Handle(PCDM_ReaderFilter)(), deadline->Start()) != PCDM_RS_OK ||
                xcaf.IsNull()) {
                if (!xcaf.IsNull()) application()->Close(xcaf);
                return DocStatus::Damaged;
            }
        } catch (const Standard_Failure&) {
            return DocStatus::Damaged;
        }
    }
    const DocStatus st = adopt(xcaf, out);
    if (out) out->ownsDoc_ = true;
    return st;
}

void setJtReadTimeLimit(std::chrono::milliseconds limit) { jtReadTimeLimitMs = limit.count(); }

std::string jtContainer(const std::string& payload) {
    std::string bytes(kMagic, 8);
    putLe(bytes, 1, 4);
    putLe(bytes, payload.size(), 8);
    putLe(bytes, fnv1a(payload.data(), payload.size()), 8);
    return bytes + payload;
}

DocStatus encodeJt(const Handle(TDocStd_Document) & doc, std::string& bytes) {
    if (doc.IsNull()) return DocStatus::UnknownForm;
    std::ostringstream payload;
    {
        std::lock_guard<std::mutex> lock(appMutex());
        try {
            // Documents made elsewhere (a STEP read, say) take the binary format here.
            doc->ChangeStorageFormat("BinXCAF");
            if (application()->SaveAs(doc, payload) != PCDM_SS_OK) return DocStatus::Damaged;
        } catch (const Standard_Failure&) {
            return DocStatus::Damaged;
        }
    }
    bytes = jtContainer(payload.str());
    return DocStatus::Ok;
}

DocStatus saveJt(const Handle(TDocStd_Document) & doc, const std::string& path) {
    std::string bytes;
    const DocStatus status = encodeJt(doc, bytes);
    if (status != DocStatus::Ok) return status;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return DocStatus::NoFile;
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.close();
    return f ? DocStatus::Ok : DocStatus::Damaged;
}

}  // namespace dtk_occt
