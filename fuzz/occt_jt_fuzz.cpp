// Any bytes given to the backend's reader of the "JT" form: a status or a model,
// never a crash; the model it builds is walked as the kit walks it.
//
// With FUZZ_JT_PAYLOAD=1 in the environment, input that does not begin with
// the form's magic is taken as the payload and given a valid header, so that
// it gets past the checksum to OpenCASCADE's document reader (seeds:
// corpus/occt_jt_payload/). That reader still fails on damage no cheap
// check of ours can see, so the mode is for looking, not for CI.
#include "dtk_occt/occt_doc.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <sstream>
#include <string>

namespace {
bool wrap_payloads = false;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* mode = std::getenv("FUZZ_JT_PAYLOAD");
    wrap_payloads = mode && std::strcmp(mode, "1") == 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (wrap_payloads && bytes.compare(0, 8, "QVXJTDOC") != 0) bytes = dtk_occt::jtContainer(bytes);
    std::istringstream in(std::move(bytes));
    std::unique_ptr<dtk_occt::Document> doc;
    if (dtk_occt::Document::openJt(in, doc) != dtk_occt::DocStatus::Ok) return 0;
    size_t faces = 0;
    for (const auto& p : doc->prototypes()) {
        for (int i : p.instances) (void)doc->instances().at(static_cast<size_t>(i)).placement.TranslationPart();
        for (const auto& b : p.bodies)
            for (const auto* shells : {&b.lumpShells, &b.openShells})
                for (const auto& s : *shells) faces += s.faces.size();
        for (const auto& m : p.meshes) {
            dtk_occt::Mesh mesh;
            dtk_occt::faceTriangles(m.face, mesh);
        }
    }
    (void)faces;
    return 0;
}
