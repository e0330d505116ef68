// What a backend implements behind Dtk_API. The plug-in never sees this
// header; backends register a maker by name and the session start picks one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datakit/Dtk_API.h"

// One session's worth of backend state, made at StartAPI, destroyed at StopAPI.
class Dtk_Backend {
public:
    virtual ~Dtk_Backend();

    // First call of a session. dtkErrorStartBusy: the session is dropped and
    // the caller may start again.
    virtual Dtk_ErrorStatus Start(const std::string& workFolder) = 0;
    // Last call of a session (closing as given to StopAPI).
    virtual void Stop(int closing) = 0;

    virtual Dtk_ErrorStatus GetColorInTable(int id, Dtk_RGB& colour) const = 0;
    virtual Dtk_RenderInfosPtr GetRenderInfosInTable(int id) const = 0;
    virtual void GetSearchFolders(std::vector<std::string>& folders, std::vector<std::string>& otherFolders) const = 0;

    virtual Dtk_ErrorStatus OpenDocument(const std::string& path, Dtk_MainDocPtr& document) = 0;
    virtual Dtk_ErrorStatus EndDocument(Dtk_MainDocPtr& document) = 0;
    virtual Dtk_ErrorStatus ReadComponent(const Dtk_ComponentPtr& component, Dtk_NodePtr& rootNode) = 0;
    virtual Dtk_ErrorStatus EndComponent(const Dtk_ComponentPtr& component) = 0;

    virtual Dtk_ErrorStatus TessellatorStart(const std::string& workFolder, double value) = 0;
    virtual void SetTolerance(double linear) = 0;
    virtual void SetMaxLength(double length) = 0;
    virtual void SetAngularTolerance(double radians) = 0;
    virtual void SetSwitch(bool on) = 0;
    virtual void SetSurfaceDiscretizationMethod(int method) = 0;
    virtual Dtk_ErrorStatus TessellateFaces(const std::vector<Dtk_FacePtr>& faces, Dtk_meshPtr& mesh, int& unused) = 0;
    virtual Dtk_ErrorStatus TessellateFace(const Dtk_FacePtr& face, Dtk_meshPtr& mesh) = 0;
    virtual Dtk_ErrorStatus TessellateBody(const Dtk_BodyPtr& body, std::vector<Dtk_meshPtr>& meshes,
                                           std::vector<int>& failedFaces) = 0;
};

typedef std::function<std::unique_ptr<Dtk_Backend>()> Dtk_BackendMaker;

// Registers (or, with an empty maker, removes) a backend under a name.
void Dtk_RegisterBackend(const std::string& name, Dtk_BackendMaker maker);
// Picks the backend of the next sessions; an empty name drops the choice.
void Dtk_SelectBackend(const std::string& name);
// The backend the next StartAPI uses: the selected one; else the one named
// by the environment variable DTK_BACKEND; else "occt" when registered;
// else "memory". Empty when that name is not registered.
std::string Dtk_ChosenBackend();
