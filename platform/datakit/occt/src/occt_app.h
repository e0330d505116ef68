// What the document sources share: the process's one XCAF application and
// its lock, the first-bytes test of a file's form, and the adoption of an
// opened document into the kit's model.
#pragma once

#include "dtk_occt/occt_doc.h"

#include <TDocStd_Application.hxx>

#include <memory>
#include <mutex>
#include <string>

namespace dtk_occt {

// One application for the process: it owns the format drivers and the
// session of open documents; OpenCASCADE's readers are not re-entrant.
std::mutex& appMutex();
Handle(TDocStd_Application) application();

enum class FileForm { Missing, Step, Jt, Unknown };
FileForm sniff(const std::string& path);

// The model of a document this process opened; the document is closed at
// once when no model comes of it.
DocStatus adopt(Handle(TDocStd_Document) xcaf, std::unique_ptr<Document>& out);

}  // namespace dtk_occt
