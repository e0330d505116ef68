/*
 * Keeps a registry of named backends, runs one session at a time on the chosen one and forwards
 * the session's calls to it. A backend has to be registered before StartAPI, which picks it by
 * name, makes it and starts it; a reader must be enabled before OpenDocument. The tessellator
 * calls find the session through the process-wide pointer `running`, so they work only between
 * StartAPI and StopAPI.
 */
#include <cstdlib>
#include <map>

#include "datakit/Dtk_Backend.h"

namespace {
Dtk_API* running = nullptr;

std::map<std::string, Dtk_BackendMaker>& makers() {
    // Being local to the function, the map is built at its first use, so static initialisers in
    // other files can register backends whatever order they run in.
    static std::map<std::string, Dtk_BackendMaker> registry;
    return registry;
}
std::string& selected() {
    static std::string name;
    return name;
}
}  // namespace

Dtk_Backend::~Dtk_Backend() = default;

// A later registration under the same name replaces the earlier one, and an empty maker removes
// the name.
void Dtk_RegisterBackend(const std::string& name, Dtk_BackendMaker maker) {
    if (maker)
        makers()[name] = std::move(maker);
    else
        makers().erase(name);
}

void Dtk_SelectBackend(const std::string& name) { selected() = name; }

std::string Dtk_ChosenBackend() {
    // An explicit selection wins over DTK_BACKEND, which wins over the default. A chosen name that
    // is not registered gives an empty string, with no fallback: DTK_BACKEND=foo fails even when
    // "occt" is there.
    std::string name = selected();
    if (name.empty()) {
        const char* env = std::getenv("DTK_BACKEND");
        if (env && *env) name = env;
    }
    if (name.empty()) name = makers().count("occt") ? "occt" : "memory";
    return makers().count(name) ? name : std::string();
}

Dtk_API::Dtk_API(std::unique_ptr<Dtk_Backend> backend, std::string workFolder)
    : backend_(std::move(backend)), workFolder_(std::move(workFolder)) {}

Dtk_API::~Dtk_API() = default;

Dtk_API* Dtk_API::StartAPI(const std::string& workFolder, Dtk_ErrorStatus& status) {
    // A second start is refused and leaves the running session as it is.
    if (running) {
        status = dtkErrorNoSession;
        return nullptr;
    }
    std::string name = Dtk_ChosenBackend();
    if (name.empty()) {
        status = dtkErrorNoSession;
        return nullptr;
    }
    // Dtk_ChosenBackend answers registered names only, so the lookup by [] adds no empty entry.
    std::unique_ptr<Dtk_Backend> backend = makers()[name]();
    if (!backend) {
        status = dtkErrorNoSession;
        return nullptr;
    }
    status = backend->Start(workFolder);
    // `running` is still null here, so a failed start leaves no session behind. The backend is
    // destroyed without a call to Stop.
    if (status != dtkNoError) return nullptr;
    running = new Dtk_API(std::move(backend), workFolder);
    return running;
}

void Dtk_API::StopAPI(Dtk_API*& api, int closing) {
    if (!api) return;
    // Cleared before the backend stops, so GetAPI and the tessellator calls find no session while
    // it shuts down. The caller's pointer is nulled at the end; other copies of it dangle.
    if (api == running) running = nullptr;
    api->backend_->Stop(closing);
    delete api;
    api = nullptr;
}

Dtk_API* Dtk_API::GetAPI() { return running; }

Dtk_ErrorStatus Dtk_API::GetColorInTable(int id, Dtk_RGB& colour) const {
    return backend_->GetColorInTable(id, colour);
}

Dtk_RenderInfosPtr Dtk_API::GetRenderInfosInTable(int id) const { return backend_->GetRenderInfosInTable(id); }

void Dtk_API::GetSearchFolders(std::vector<std::string>& folders, std::vector<std::string>& otherFolders) const {
    backend_->GetSearchFolders(folders, otherFolders);
}

Dtk_ErrorStatus Dtk_API::OpenDocument(const std::string& path, Dtk_MainDocPtr& document) {
    // One enabled reader of either kind is enough; the path is not looked at here.
    if (!JtReader::IsEnabled() && !PsReader::IsEnabled()) return dtkErrorNoReader;
    return backend_->OpenDocument(path, document);
}

Dtk_ErrorStatus Dtk_API::EndDocument(Dtk_MainDocPtr& document) { return backend_->EndDocument(document); }

Dtk_ErrorStatus Dtk_API::ReadComponent(const Dtk_ComponentPtr& component, Dtk_NodePtr& rootNode) {
    return backend_->ReadComponent(component, rootNode);
}

Dtk_ErrorStatus Dtk_API::EndComponent(const Dtk_ComponentPtr& component) { return backend_->EndComponent(component); }

namespace {
// These flags belong to the process, not to a session: they may be set before StartAPI, and
// StopAPI leaves them on.
bool jtEnabled = false, psEnabled = false;
}

Dtk_ErrorStatus JtReader::Enable() {
    jtEnabled = true;
    return dtkNoError;
}
bool JtReader::IsEnabled() { return jtEnabled; }
Dtk_ErrorStatus PsReader::Enable() {
    psEnabled = true;
    return dtkNoError;
}
bool PsReader::IsEnabled() { return psEnabled; }

Dtk_ErrorStatus Dtk_Tessellator::Start(const std::string& workFolder, double value) {
    return running ? running->Backend().TessellatorStart(workFolder, value) : dtkErrorNoSession;
}
void Dtk_Tessellator::SetTolerance(double linear) {
    // The setters have no status to answer, so without a session the value is dropped and not kept
    // for the next one. They must come after StartAPI.
    if (running) running->Backend().SetTolerance(linear);
}
void Dtk_Tessellator::SetMaxLength(double length) {
    if (running) running->Backend().SetMaxLength(length);
}
void Dtk_Tessellator::SetAngularTolerance(double radians) {
    if (running) running->Backend().SetAngularTolerance(radians);
}
void Dtk_Tessellator::SetSwitch(bool on) {
    if (running) running->Backend().SetSwitch(on);
}
void Dtk_Tessellator::SetSurfaceDiscretizationMethod(int method) {
    if (running) running->Backend().SetSurfaceDiscretizationMethod(method);
}

Dtk_ErrorStatus Dtk_Tessellator::TessellateFaces(const std::vector<Dtk_FacePtr>& faces, Dtk_meshPtr& mesh,
                                                 int& unused) {
    // Without a session the output arguments stay as the caller passed them, so the status has to
    // be checked before they are used.
    return running ? running->Backend().TessellateFaces(faces, mesh, unused) : dtkErrorNoSession;
}
Dtk_ErrorStatus Dtk_Tessellator::TessellateFace(const Dtk_FacePtr& face, Dtk_meshPtr& mesh) {
    return running ? running->Backend().TessellateFace(face, mesh) : dtkErrorNoSession;
}
Dtk_ErrorStatus Dtk_Tessellator::TessellateBody(const Dtk_BodyPtr& body, std::vector<Dtk_meshPtr>& meshes,
                                                std::vector<int>& failedFaces) {
    return running ? running->Backend().TessellateBody(body, meshes, failedFaces) : dtkErrorNoSession;
}
