// The export action behind render, update, manual update and the export to a
// scene file: JT export, destination, import options, top group, translation,
// clean-up.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <NXOpen/BasePart.hxx>
#include <NXOpen/ListingWindow.hxx>
#include <NXOpen/NXMessageBox.hxx>
#include <NXOpen/Part.hxx>
#include <NXOpen/PartCollection.hxx>
#include <NXOpen/Session.hxx>
#include <NXOpen/UI.hxx>
#include <NXOpen/UserDefinedObjects_UserDefinedObject.hxx>
#include <NXOpen/UserDefinedObjects_UserDefinedObjectManager.hxx>
#include <sceneapi/LightFileFactory.h>
#include <sceneapi/LightModule.h>
#include <sceneapi/RepeatLinkFactory.h>
#include <sceneapi/helpers.h>
#include <sceneapi/tavScene_api.h>
#include <sceneapi/tavSceneapi_oo.h>
#include <uf.h>

#include "PluginConstants.h"
#include "QuorvexApplication.h"
#include "SceneTranslator.h"
#include "os/os.h"

void (*exportPause)(uint32_t ms) = sleep_ms;

namespace {

void showMessage(const char* text) {
    theUI->NXMessageBox()->Show(kPluginTitle, NXOpen::NXMessageBox::DialogTypeError, text);
}

// From the handler: whatever the message box does, the action still ends.
void showFailure(const char* text) {
    try {
        showMessage(text);
    } catch (...) {
    }
}

// "<temp>jt<hex>.jt" beside the reservation file "<temp>jt<hex>.tmp", which
// stays so that nobody else is handed the name.
std::string temporaryJtPath(const std::wstring& folder) {
    std::wstring name = tav::os::create_temp_file(folder, L"jt");
    if (name.empty()) throw std::runtime_error("Could not create a temporary file in " + tav::os::wide_to_utf8(folder));
    const size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos) name.erase(dot);
    name += L".jt";
    std::string path = tav::os::wide_to_utf8(name);
    if (path.size() > kNarrowPathLimit) throw std::runtime_error("The temporary path is too long: " + path);
    return path;
}

// Whether the name can be joined to a folder and still name a file in it:
// no separator, no "." or "..", and on Windows no drive or stream colon.
bool plainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
#ifdef _WIN32
    return name.find_first_of("/\\:") == std::string::npos;
#else
    return name.find_first_of("/\\") == std::string::npos;
#endif
}

// The action's temporary files, removed on every way out of it: the JT file
// and the log named after the part (only when the name is a plain file name).
class TemporaryFiles {
public:
    TemporaryFiles(std::wstring folder, std::string jtPath, std::string leaf)
        : folder_(std::move(folder)), jtPath_(std::move(jtPath)), leaf_(std::move(leaf)) {}
    TemporaryFiles(const TemporaryFiles&) = delete;
    TemporaryFiles& operator=(const TemporaryFiles&) = delete;
    ~TemporaryFiles() {
        tav::os::delete_file(tav::os::utf8_to_wide(jtPath_));
        if (plainFileName(leaf_)) tav::os::delete_file(folder_ + tav::os::utf8_to_wide(leaf_) + L".log");
    }

private:
    std::wstring folder_;
    std::string jtPath_;
    std::string leaf_;
};

std::string lostSceneText(const std::string& leaf) {
    return "The renderer stopped answering: the scene of \"" + leaf + "\" did not reach it in full.";
}

// The options of the load block for the mode; camera and ground are adjusted
// only when the renderer did not hold the part's scene already.
void setOptions(tav::DefaultRTModule& module, ExportMode mode, int32_t upVector, float scale, bool hadScene) {
    const bool file = mode == ExportSceneFile;
    module.set_import_mode(true);
    module.set_import_merge_groups(false);
    module.set_import_merge_objects(false);
    module.set_import_adjust_environment(true);
    module.set_import_up_vector(upVector);
    module.set_import_adjust_camera(file || !hadScene);
    module.set_import_snap_to_ground(file || !hadScene);
    module.set_import_center_geometry(file);
    module.set_import_keep_original(true);
    module.set_meter_scale(scale);
    module.set_ext(false);
}

// The part's update object, made at its first export; none without the class.
NXOpen::UserDefinedObjects::UserDefinedObject* findUpdateObject(NXOpen::Part* display) {
    if (updateObjectClass == nullptr) return nullptr;
    NXOpen::UserDefinedObjects::UserDefinedObjectManager* objects = display->UserDefinedObjectManager();
    std::vector<NXOpen::UserDefinedObjects::UserDefinedObject*> found = objects->GetUdosOfClass(updateObjectClass);
    return found.empty() ? objects->CreateUserDefinedObject(updateObjectClass) : found.front();
}

// The live link of render (a renderer with an empty scene), update and
// manual update (the renderer that holds the part's scene, else any).
std::unique_ptr<tav::RepeatLinkFactory> liveFactory(ExportMode mode, const std::string& leaf) {
    auto live = std::make_unique<tav::RepeatLinkFactory>();
    live->set_version_range(kRendererMajor, kRendererMajor);
    const bool render = mode == ExportRender;
    live->set_scene_name(render ? std::string() : leaf);
    live->set_accept_any_instance(!render);
    return live;
}

// Tells the renderer which process the scene comes from.
void sendProcessIdentifier(tav::tavSceneapi_oo& wrapper) {
    char processText[256] = {0};
    std::snprintf(processText, sizeof processText, "NX, %#x", static_cast<unsigned>(tav::os::current_process_id()));
    wrapper.api()->attribute("process identifier", processText);
}

}  // namespace

bool QuorvexApplication::runExport(ExportMode mode) {
    UF_initialize();
    if (theListingWindow != nullptr) theListingWindow->Open();
    NXOpen::PartCollection* parts = theSession->Parts();
    parts->RemovePartModifiedHandler(partModifiedHandlerId);

    // From the parts to the clean-up: every object these steps build is gone,
    // in the reverse order of its making, before a handler below runs.
    bool answer = false;
    try {
        answer = [&]() -> bool {
            NXOpen::Part* work = parts->Work();
            NXOpen::Part* display = parts->Display();
            if (work == nullptr || display == nullptr) return false;
            NXOpen::Assemblies::ComponentAssembly* assembly = display->ComponentAssembly();

            NXOpen::UserDefinedObjects::UserDefinedObject* updateObject = findUpdateObject(display);

            // Part units per metre.
            const float scale = display->PartUnits() == NXOpen::BasePart::UnitsInches ? 39.37008f : 1000.0f;
            if (assembly == nullptr) return false;

            const NXOpen::NXString leafText = display->Leaf();
            const std::string leaf = leafText.GetLocaleText();
            const std::wstring tempFolder = tav::os::temp_folder();
            const std::string jtPath = temporaryJtPath(tempFolder);
            const TemporaryFiles temporaries(tempFolder, jtPath, leaf);
            if (!exportJt(jtPath.c_str(), 1000.0f, 5.0f)) return false;

            // The scene interface first: the live link for render and the
            // updates, the scene file for the export from the settings dialog.
            std::unique_ptr<tav::RepeatLinkFactory> live;
            std::unique_ptr<tav::LightFileFactory> file;
            tav::LightFactory* destination = nullptr;
            switch (mode) {
                case ExportRender:
                case ExportUpdate:
                case ExportManualUpdate:
                    live = liveFactory(mode, leaf);
                    destination = live.get();
                    break;
                case ExportSceneFile:
                    file = std::make_unique<tav::LightFileFactory>(sceneFilePath);
                    destination = file.get();
                    break;
            }
            if (destination == nullptr) return true;  // other values send nothing

            SceneTranslator translator(changes, scale, updateObject, theUI);
            tav::tavSceneapi_oo wrapper(destination);
            if (wrapper.api() == nullptr) {
                if (!live) return true;
                // Nothing was sent: say why instead of ending as if the renderer had it.
                showMessage(live->last_error.c_str());
                return false;
            }
            const bool hadScene = live && live->found_named_scene();
            tav::DefaultRTModule module;
            setOptions(module, mode, settings.upVectorIndex, scale, hadScene);
            wrapper.apply_module(&module);
            wrapper.begin_group(leaf);
            wrapper.flags(0x8000);
            if (live) {
                exportPause(100);
                sendProcessIdentifier(wrapper);
            }
            ExportSettings sent = settings;
            // The manual update's sub-component choice is not the scene file's.
            if (!live) sent.includeSubComponents = false;
            translator.translate(display, work, jtPath.c_str(), sent, mode, &wrapper, hadScene);
            wrapper.end_group();
            if (live) {
                if (!live->finish()) throw std::runtime_error(lostSceneText(leaf));
                if (mode == ExportUpdate) changes.manualSelection.clear();
            } else {
                // Only a file that was written out and closed is complete.
                file->detach();
                showMessage("Export complete.");
            }
            return true;
        }();
    } catch (const std::exception& e) {
        showFailure(e.what());
        answer = false;
    } catch (...) {
        showFailure("Unknown exception");
        answer = false;
    }

    partModifiedHandlerId =
        parts->AddPartModifiedHandler(NXOpen::make_callback(this, &QuorvexApplication::partModifiedCallback));
    UF_terminate();
    return answer;
}
