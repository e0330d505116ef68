// The kit's session: one process-wide API object between StartAPI and
// StopAPI, with the colour and render tables, the documents it reads, the
// tessellator and the readers. The backend behind it (in memory, or over a
// CAD kernel) is chosen when the session starts; see Dtk_Backend.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "datakit/Dtk_Base.h"
#include "datakit/Dtk_Document.h"
#include "datakit/Dtk_Material.h"

class Dtk_Backend;

class Dtk_API {
public:
    // Starts the session in workFolder. Answers the session, or null with a
    // non-zero status; dtkErrorStartBusy means: start again.
    static Dtk_API* StartAPI(const std::string& workFolder, Dtk_ErrorStatus& status);
    // Ends the session (closing 1: free everything the kit holds) and nulls api.
    static void StopAPI(Dtk_API*& api, int closing = 1);
    // The running session, or null.
    static Dtk_API* GetAPI();

    // The colour of a colour id, written into colour; an id the table does
    // not hold leaves colour as it was and answers dtkErrorOutOfRange.
    Dtk_ErrorStatus GetColorInTable(int id, Dtk_RGB& colour) const;
    // The render information of an id, or null.
    Dtk_RenderInfosPtr GetRenderInfosInTable(int id) const;
    // Folders in which texture images are looked for, in order; the second
    // list holds the folders the kit was given for other files.
    void GetSearchFolders(std::vector<std::string>& folders, std::vector<std::string>& otherFolders) const;

    // Reads a file with the enabled readers; answers a status and, on 0, the document.
    Dtk_ErrorStatus OpenDocument(const std::string& path, Dtk_MainDocPtr& document);
    Dtk_ErrorStatus EndDocument(Dtk_MainDocPtr& document);
    // Loads a prototype's geometry and gives its root node; EndComponent
    // frees what the read loaded (to be called after every read).
    Dtk_ErrorStatus ReadComponent(const Dtk_ComponentPtr& component, Dtk_NodePtr& rootNode);
    Dtk_ErrorStatus EndComponent(const Dtk_ComponentPtr& component);

    const std::string& WorkingFolder() const { return workFolder_; }
    Dtk_Backend& Backend() const { return *backend_; }

    ~Dtk_API();

private:
    Dtk_API(std::unique_ptr<Dtk_Backend> backend, std::string workFolder);
    std::unique_ptr<Dtk_Backend> backend_;
    std::string workFolder_;
};

// The readers, one of each per process, made on the first request.
class JtReader {
public:
    static Dtk_ErrorStatus Enable();
    static bool IsEnabled();
};
class PsReader {
public:
    static Dtk_ErrorStatus Enable();
    static bool IsEnabled();
};

// The tessellator of the running session. Every call needs a session;
// without one they answer dtkErrorNoSession. The tessellations may also
// throw standard exceptions.
class Dtk_Tessellator {
public:
    // Starts the tessellator; dtkErrorTessellatorStart (-4) is a failure.
    static Dtk_ErrorStatus Start(const std::string& workFolder, double value);
    static void SetTolerance(double linear);  // chordal tolerance, kit length units
    static void SetMaxLength(double length);  // the second length setting
    static void SetAngularTolerance(double radians);
    static void SetSwitch(bool on);  // the tessellator switch
    static void SetSurfaceDiscretizationMethod(int method);

    // The faces together as one mesh (with one mesh face per face); unused
    // is the kit's count of faces it could not place.
    static Dtk_ErrorStatus TessellateFaces(const std::vector<Dtk_FacePtr>& faces, Dtk_meshPtr& mesh, int& unused);
    static Dtk_ErrorStatus TessellateFace(const Dtk_FacePtr& face, Dtk_meshPtr& mesh);
    // A whole body: its meshes, and the ids of faces that failed (second list).
    static Dtk_ErrorStatus TessellateBody(const Dtk_BodyPtr& body, std::vector<Dtk_meshPtr>& meshes,
                                          std::vector<int>& failedFaces);
};
