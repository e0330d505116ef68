// STEP files read into XCAF documents, healed after the transfer.
#include "dtk_occt/occt_doc.h"
#include "occt_app.h"
#include "occt_heal.h"
#include "occt_reader_disposal.h"

#include <IFSelect_ReturnStatus.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_SequenceOfAsciiString.hxx>

#include <fstream>
#include <iterator>
#include <sstream>

namespace dtk_occt {

namespace {

// Takes no lock itself: readStep and setStepHealing both reach it while holding appMutex.
StepHealing& stepHealing() {
    static StepHealing mode = StepHealing::Deferred;
    return mode;
}

}  // namespace

// NoFile leaves doc untouched, while Damaged leaves it null, with the new document closed.
DocStatus readStep(const std::string& path, Handle(TDocStd_Document) & doc, LengthUnit* unit) {
    if (sniff(path) == FileForm::Missing) return DocStatus::NoFile;
    doc = newXcafDocument();
    std::lock_guard<std::mutex> lock(appMutex());
    readerDisposal().wait();
    // Runs with appMutex held. A throw from Close is swallowed so that doc is still nulled and the
    // caller gets a status.
    const auto fail = [&doc] {
        try {
            application()->Close(doc);
        } catch (const Standard_Failure&) {
        }
        doc.Nullify();
        return DocStatus::Damaged;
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
            // Search answers a position from 1, so above 0 means found: "millimetre" becomes
            // "MILLIMETRE" and matches MILLI, while "metre" stays Other.
            if (lengths.Length() > 0) {
                TCollection_AsciiString u = lengths.First();
                u.UpperCase();
                if (u.Search("INCH") > 0)
                    *unit = LengthUnit::Inch;
                else if (u.Search("MILLI") > 0 || u == "MM")
                    *unit = LengthUnit::Millimetre;
            }
        }
        // Has to exist before Transfer and is finished after it; a failed transfer destroys it
        // without finish.
        std::unique_ptr<DeferredHealing> healing;
        if (stepHealing() == StepHealing::Deferred) healing.reset(new DeferredHealing());
        if (!reader.Transfer(doc)) return fail();
        // From here the reader belongs to the disposal thread, so the reference `reader` must not
        // be used again. Healing goes on with doc alone, and a throw from it still ends in fail().
        readerDisposal().later(std::move(owned));
        if (healing) healing->finish(doc);
    } catch (const Standard_Failure&) {
        return fail();
    }
    return DocStatus::Ok;
}

void setStepHealing(StepHealing mode) {
    std::lock_guard<std::mutex> lock(appMutex());
    stepHealing() = mode;
}

}  // namespace dtk_occt
