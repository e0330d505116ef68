/*
 * Finds a dialog file by trying the configured folder, then the folder of the loaded library, and
 * falls back to the bare name. Each attempt yields a path only if the file opens for reading, and
 * an empty string passes the search on to the next. Handler errors end in an NX message box.
 */
#include "DialogFiles.h"

#include <cstdlib>
#include <string>

#include <NXOpen/NXMessageBox.hxx>
#include <NXOpen/UI.hxx>

#include "QuorvexApplication.h"
#include "os/os.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

const char* const dialogFolderVariable = "QUORVEX_DIALOG_DIR";

namespace {

#ifdef _WIN32
const char kSeparator = '\\';
#else
const char kSeparator = '/';
#endif

// The folder of the library this code was linked into, ending in the
// separator; empty when the system does not say.
std::string pluginFolder() {
#ifdef _WIN32
    HMODULE module = nullptr;
    // An address inside this library selects it rather than the host program. The reference count
    // stays unchanged, so the handle must not be freed.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&pluginFolder), &module))
        return std::string();
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    // A full buffer means the path was cut, so it counts as unknown.
    if (length == 0 || length >= MAX_PATH) return std::string();
    std::string file = tav::os::wide_to_utf8(std::wstring(path, length));
#else
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&pluginFolder), &info) == 0 || info.dli_fname == nullptr) return std::string();
    std::string file = info.dli_fname;
#endif
    const size_t cut = file.find_last_of("/\\");
    // Keeps the separator: "/opt/nx/plugin.so" gives "/opt/nx/".
    return cut == std::string::npos ? std::string() : file.substr(0, cut + 1);
}

bool readable(const std::string& path) { return tav::os::opens_for_reading(tav::os::utf8_to_wide(path)); }

std::string inFolder(std::string folder, const char* fileName) {
    if (folder.empty()) return std::string();
    if (folder.back() != '/' && folder.back() != kSeparator) folder += kSeparator;
    const std::string path = folder + fileName;
    return readable(path) ? path : std::string();
}

}  // namespace

std::string dialogFilePath(const char* fileName) {
    const char* configured = std::getenv(dialogFolderVariable);
    // An unset variable and an empty one are treated alike.
    std::string path = inFolder(configured ? configured : "", fileName);
    if (path.empty()) path = inFolder(pluginFolder(), fileName);
    return path.empty() ? std::string(fileName) : path;
}

void showError(const char* title, const std::exception& e) {
    theUI->NXMessageBox()->Show(title, NXOpen::NXMessageBox::DialogTypeError, e.what());
}
