// Writes the sample STEP assemblies: make_sample_step sample|housing|large|box|layers FILE [--inch] [--parts N]
#include "sample_step.h"
#include "dtk_occt/occt_doc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    // The count is tested first, so argv[1] is read only when it exists, and a lone "--help" is
    // caught by the count. Exit code 2 means bad usage; 1 means that nothing usable was written.
    if (argc < 3 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(stderr,
                     "usage: make_sample_step sample|housing|large|box|layers FILE [--inch] [--parts N] [--jt]\n"
                     "  sample  the bundled sample assembly (millimetres, or inches with --inch)\n"
                     "  housing one machined part of over 1,000 faces (millimetres, or inches with --inch)\n"
                     "  large   the benchmark assembly of N distinct parts (default 200)\n"
                     "  box     one 10 x 20 x 30 mm box\n"
                     "  layers  two boxes on layers\n"
                     "  --jt    write the kit's \"JT\" form (a checked binary XCAF document) instead of STEP\n");
        return 2;
    }
    const std::string kind = argv[1], out = argv[2];
    bool inch = false, jt = false;
    int parts = 200;
    // Options start after the kind and the file. "--parts" takes the next argument with it; as the
    // last word it has no number to take and is refused as unknown.
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--inch") == 0)
            inch = true;
        else if (std::strcmp(argv[i], "--jt") == 0)
            jt = true;
        else if (std::strcmp(argv[i], "--parts") == 0 && i + 1 < argc)
            parts = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "make_sample_step: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    // The JT form is made by reading a STEP file back, so that STEP goes beside the target: "a.jt"
    // is built from "a.jt.step".
    const std::string step = jt ? out + ".step" : out;
    // This value stays for an unknown kind, and a part count of 0 or less gives it too. atoi turns
    // "abc" into 0, so "--parts abc" ends here as well.
    int st = 2;
    if (kind == "sample")
        st = occt_samples::writeSampleAssembly(step, inch);
    else if (kind == "housing")
        st = occt_samples::writeHousing(step, inch);
    else if (kind == "large")
        st = parts > 0 ? occt_samples::writeLargeAssembly(step, parts) : 2;
    else if (kind == "box")
        st = occt_samples::writeSingleBox(step, 10, 20, 30);
    else if (kind == "layers")
        st = occt_samples::writeLayeredParts(step);
    if (st == 0 && jt) {
        Handle(TDocStd_Document) doc;
        dtk_occt::DocStatus written = dtk_occt::readStep(step, doc);
        if (written == dtk_occt::DocStatus::Ok) written = dtk_occt::saveJt(doc, out);
        st = written == dtk_occt::DocStatus::Ok ? 0 : 1;
        dtk_occt::closeXcafDocument(doc);
        // The intermediate STEP goes whether or not the conversion succeeded.
        std::remove(step.c_str());
    }
    if (st != 0) std::fprintf(stderr, "make_sample_step: could not write %s\n", out.c_str());
    return st == 0 ? 0 : 1;
}
