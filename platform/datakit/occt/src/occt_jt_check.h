// Checks of a binary XCAF document's structure before OpenCASCADE's reader
// sees it; that reader trusts every length, count and position in the file.
#pragma once

#include <string>

namespace dtk_occt {

// False for a payload whose header, information, comment and section table
// are not laid out as OpenCASCADE writes them, whose lengths or counts run
// past their section, or whose attribute types have no reader. Call with the
// application's lock held (it builds the format's driver table).
bool plausibleBinaryXcaf(const std::string& payload);

}  // namespace dtk_occt
