// STEP parts in the in-memory NX session, and the JT writer that hands them
// to the kit as OpenCASCADE binary XCAF documents.
#pragma once

#include <string>

#include <nxsim/nxsim.hxx>

namespace nxsim {

// Opens a STEP file as NX opens a part: one part per distinct shape of the
// file (leaf names from the file's names, units from its length unit), the
// file's assembly tree as the component tree of the top part (display names
// from the file's instance names, invisible instances blanked), every history
// count at 1. The top part becomes the displayed and the work part, and the
// session's JT writer becomes the XCAF one. Throws NXException when the file
// cannot be read.
NXOpen::Part* openStepPart(const std::string& path);

// openStepPart, or, for a file that cannot be read as STEP, a part named
// after the file, without component tree, whose JT export is the file itself
// (so the kit reading it is what reports the failure).
NXOpen::Part* openPartFile(const std::string& path);

// Writes the displayed part of a STEP-opened session as a binary XCAF
// document: the components NX shows (neither suppressed nor blanked), with
// their placements, names, colours and visibility; a part that carries its
// file as is gets a copy of it. What setJtWriter takes.
void writeXcafJt(const JtExport& request);

}  // namespace nxsim
