// The JT export through NX's PVTRANS translator, with its configuration
// copied so that the file format can be forced.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <NXOpen/JtCreator.hxx>
#include <NXOpen/NXException.hxx>
#include <NXOpen/NXMessageBox.hxx>
#include <NXOpen/Session.hxx>
#include <NXOpen/UI.hxx>

#include "PluginConstants.h"
#include "QuorvexApplication.h"
#include "os/os.h"

namespace {

#ifdef _WIN32
const char* const kConfigUnderBase = "\\pvtrans\\tessUG.config";
#else
const char* const kConfigUnderBase = "/pvtrans/tessUG.config";
#endif

// NX's own configuration: UGII_BASE_DIR followed by kConfigUnderBase. Empty
// when the variable is not set or the path would not fit the 1024 bytes that
// NX's paths are given: a cut path would name another file.
std::string configSource() {
    const char* base = std::getenv("UGII_BASE_DIR");
    if (base == nullptr) return std::string();
    std::string path = std::string(base) + kConfigUnderBase;
    if (path.size() > kNarrowPathLimit) return std::string();
    return path;
}

// One line of the configuration: the value between the first two double
// quotes after "JtFileFormat" becomes 9.
void forceJtFileFormat(std::string& line) {
    const size_t key = line.find("JtFileFormat");
    if (key == std::string::npos) return;
    const size_t open = line.find('"', key);
    if (open == std::string::npos) return;
    const size_t close = line.find('"', open + 1);
    if (close == std::string::npos) return;
    line.replace(open + 1, close - open - 1, "9");
}

// Reads one line without its line feed; false at the end of the stream.
// Lines of any length are read whole.
bool readLine(FILE* in, std::string& line) {
    line.clear();
    char chunk[100];
    bool any = false;
    while (std::fgets(chunk, sizeof chunk, in) != nullptr) {
        any = true;
        const size_t length = std::strlen(chunk);
        if (length > 0 && chunk[length - 1] == '\n') {
            line.append(chunk, length - 1);
            return true;
        }
        line.append(chunk, length);
    }
    return any;
}

// The copy is created even when the source cannot be read, and stays empty
// then; NX decides what an empty configuration gives. It is made new, for the
// user only: a link or someone else's file under its name is never written
// through, nor handed to NX as the configuration.
void copyConfig(const std::string& source, const std::string& copy) {
    FILE* out = tav::os::create_private_file(tav::os::utf8_to_wide(copy), true);
    if (out == nullptr) throw std::runtime_error("Could not create the file " + copy + ": " + std::strerror(errno));
    FILE* in = source.empty() ? nullptr : tav::os::open_file(tav::os::utf8_to_wide(source), L"r");
    if (in != nullptr) {
        std::string line;
        while (readLine(in, line)) {
            forceJtFileFormat(line);
            std::fputs(line.c_str(), out);
            std::fputc('\n', out);
        }
        std::fclose(in);
    }
    std::fclose(out);
}

}  // namespace

bool QuorvexApplication::exportJt(const char* jtPath, float chordalTolerance, float angularTolerance) {
    try {
        NXOpen::JtCreator* creator = theSession->PvtransManager()->CreateJtCreator();
        creator->SetIncludePmi(NXOpen::JtCreator::PmiOptionPartAndAssemblyPmi);

        const std::string configCopy = tav::os::wide_to_utf8(tav::os::temp_folder()) + "tessUG.config";
        copyConfig(configSource(), configCopy);
        creator->SetConfigFile(NXOpen::NXString(configCopy, NXOpen::NXString::TextModeUTF8));

        creator->SetJtfileStructure(NXOpen::JtCreator::FileStructureMonolithic);
        creator->SetPreciseGeom(true);
        NXOpen::ListCreator* level = creator->NewLevel();
        level->SetChordal(static_cast<double>(chordalTolerance));
        level->SetAngular(static_cast<double>(angularTolerance));
        level->SetTessOption(jtTessellationOption);
        creator->LodList()->Append(level);
        creator->SetOutputJtFile(jtPath);
        creator->Commit();
        creator->Destroy();

        tav::os::delete_file(tav::os::utf8_to_wide(configCopy));
        return true;
    } catch (const std::exception& failure) {
        const std::string text =
            std::string(
                "Intermediary .jt export failed. Please ensure that you have the PVTRANS component of NX "
                "installed. (") +
            failure.what() + ")";
        theUI->NXMessageBox()->Show(NXOpen::NXString(kPluginTitle, NXOpen::NXString::TextModeUTF8),
                                    NXOpen::NXMessageBox::DialogTypeError,
                                    NXOpen::NXString(text, NXOpen::NXString::TextModeUTF8));
        return false;
    }
}
