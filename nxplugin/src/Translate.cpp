// SceneTranslator::translate: the kit session of one translation (readers,
// session start, tessellator settings from the quality, the document, the
// walk) and its ends.
#include "KitSession.h"

#include <cmath>
#include <cstdio>
#include <string>

#include <NXOpen/Assemblies_ComponentAssembly.hxx>
#include <NXOpen/BasePart.hxx>
#include <NXOpen/NXMessageBox.hxx>
#include <NXOpen/Part.hxx>
#include <NXOpen/UI.hxx>

#include "PluginConstants.h"
#include "SceneTranslator.h"
#include "os/os.h"
#include "sceneapi/helpers.h"

const char* const kKitSupportLine = "Please contact Quorvex support at support@quorvex.example.";

namespace {

std::function<void(uint32_t)>& startSleep() {
    static std::function<void(uint32_t)> sleep;
    return sleep;
}

void pause(uint32_t ms) {
    if (startSleep())
        startSleep()(ms);
    else
        sleep_ms(ms);
}

void showFailure(NXOpen::UI* ui, const char* format, Dtk_ErrorStatus status) {
    if (!ui) return;
    char line[128];
    std::snprintf(line, sizeof line, format, status);
    const std::string text = std::string(line) + "\n" + kKitSupportLine;
    ui->NXMessageBox()->Show(kPluginTitle, NXOpen::NXMessageBox::DialogTypeError,
                             NXOpen::NXString(text, NXOpen::NXString::TextModeUTF8));
}

// Ends the session, and the document once there is one, on every way out:
// the kit's session is process-wide, and one left running would fail every
// later start in this NX session. The normal end goes through finish().
class KitSession {
public:
    explicit KitSession(Dtk_API* api) : api_(api) {}
    // StopAPI clears api_: after finish() nothing is left to end.
    ~KitSession() {
        if (api_) finish();
    }
    KitSession(const KitSession&) = delete;
    KitSession& operator=(const KitSession&) = delete;

    // From here on the document is ended with the session.
    void adopt(Dtk_MainDocPtr document) { document_ = std::move(document); }
    const Dtk_MainDocPtr& document() const { return document_; }

    void finish() {
        if (document_) api_->EndDocument(document_);
        document_.reset();
        Dtk_API::StopAPI(api_, 1);
    }

private:
    Dtk_API* api_;
    Dtk_MainDocPtr document_;
};

}  // namespace

void setKitStartSleep(std::function<void(uint32_t)> sleep) { startSleep() = std::move(sleep); }

bool SceneTranslator::translate(NXOpen::Part* displayPart, NXOpen::Part* workPart, const char* jtPath,
                                const ExportSettings& settings, ExportMode mode, tav::tavSceneapi_oo* wrapper,
                                bool rendererHadScene) {
    this->rendererHadScene = rendererHadScene;
    JtReader::Enable();
    PsReader::Enable();
    this->workPart = workPart;
    const std::string tempFolder = tav::os::wide_to_utf8(tav::os::temp_folder());
    this->wrapper = wrapper;
    this->mode = mode;
    includeSubComponents = settings.includeSubComponents;

    // The kit may answer -2 while it is still starting: up to 10 more tries.
    Dtk_ErrorStatus status = dtkNoError;
    Dtk_API* api = Dtk_API::StartAPI(tempFolder, status);
    for (int retryMsLeft = 1000; status == dtkErrorStartBusy && retryMsLeft > 0; retryMsLeft -= 100) {
        api = Dtk_API::StartAPI(tempFolder, status);
        pause(100);
    }
    if (!api) {
        showFailure(ui, "Import library initialization error: %d", status);
        return false;
    }
    KitSession session(api);

    status = Dtk_Tessellator::Start(tempFolder, 0.05);
    if (status == dtkErrorTessellatorStart) {
        showFailure(ui, "Tessellation library failure: %d", status);
        return false;
    }

    includeNurbs = settings.includeNurbs;
    separateMaterials = settings.separateMaterials;

    // Tolerances from the quality, in single precision where the kit's
    // settings have always been worked out so.
    const double percent = settings.tessellationQuality * 100.0;
    const float linearDivisor = float(percent * percent / 20.0 + 1.0);
    const float linear = 1.0f / linearDivisor;
    const float angularDivisor = float(percent + double(0.1f));
    const float angular = std::atan(2.0f / angularDivisor);
    Dtk_Tessellator::SetTolerance(double(linear));
    Dtk_Tessellator::SetMaxLength(100.0);
    Dtk_Tessellator::SetAngularTolerance(double(angular));
    Dtk_Tessellator::SetSwitch(false);
    Dtk_Tessellator::SetSurfaceDiscretizationMethod(1);

    Dtk_MainDocPtr document;
    status = api->OpenDocument(jtPath ? jtPath : "", document);
    if (status != dtkNoError || !document) {
        showFailure(ui, "Jt import failed: %d", status);
        return false;
    }
    session.adopt(std::move(document));

    NXOpen::Assemblies::Component* root = nullptr;
    if (NXOpen::Assemblies::ComponentAssembly* assembly = displayPart->ComponentAssembly())
        root = assembly->RootComponent();
    if (!root) singlePart = true;

    walkComponent(session.document()->RootComponent(), root, false, singlePart, displayPart);

    session.finish();
    return true;
}
