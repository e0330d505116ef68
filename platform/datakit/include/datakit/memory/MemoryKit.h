// The in-memory backend: tests build documents, tables and failures in code.
//
//   dtk::mem::Kit kit;                        // registers and selects "memory"
//   kit.colours[3] = Dtk_RGB(200, 0, 0);
//   auto face = Dtk_Make<dtk::mem::Face>();
//   face->surface = dtk::mem::Surface::Of(nurbs);
//   Dtk_API* api = Dtk_API::StartAPI("/tmp/", status);
//
// Objects are plain records with public fields; they derive from the kit's
// abstract kinds, so the plug-in sees them through the ordinary API.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "datakit/Dtk_Backend.h"
#include "datakit/datakit.h"

namespace dtk {
namespace mem {

class Curve : public Dtk_Curve {
public:
    Dtk_NurbsCurvePtr nurbs;  // null: the curve has no NURBS form
    Dtk_NurbsCurvePtr ToNurbs() const override { return nurbs; }
    static Dtk_SmartPtr<Curve> Of(Dtk_NurbsCurvePtr form);
};

class Coedge : public Dtk_Coedge {
public:
    Dtk_CurvePtr uvCurve;  // null: no (u, v) curve
    Dtk_CurvePtr GetUVCurve() const override { return uvCurve; }
};

class Loop : public Dtk_Loop {
public:
    Dtk_OuterInfo outer = Dtk_OuterUnset;
    std::vector<Dtk_CoedgePtr> coedges;
    Dtk_OuterInfo GetOuterInfo() const override { return outer; }
    uint32_t GetNumCoedges() const override { return uint32_t(coedges.size()); }
    Dtk_CoedgePtr GetCoedge(uint32_t i) const override;
    // Appends a coedge with this (u, v) curve (null: a coedge without one).
    void AddCurve(const Dtk_CurvePtr& curve);
    void AddCurve(const Dtk_NurbsCurvePtr& nurbs) { AddCurve(Curve::Of(nurbs)); }
};

class Surface : public Dtk_Surface {
public:
    Dtk_NurbsSurfacePtr nurbs;  // null: the surface has no NURBS form
    Dtk_NurbsSurfacePtr ToNurbs() const override { return nurbs; }
    static Dtk_SmartPtr<Surface> Of(Dtk_NurbsSurfacePtr form);
};

class Face : public Dtk_Face {
public:
    Dtk_InfoPtr info;
    Dtk_SurfacePtr surface;  // null: a face without surface
    std::vector<Dtk_LoopPtr> loops;
    // The face's tessellation: the mesh given when the status is 0; a
    // non-empty throwMessage throws std::runtime_error with it instead.
    Dtk_meshPtr mesh;
    Dtk_ErrorStatus tessellationStatus = dtkNoError;
    std::string throwMessage;
    // Fails the tessellation of any list of faces holding this one, while
    // the face alone still tessellates.
    Dtk_ErrorStatus jointStatus = dtkNoError;

    Dtk_InfoPtr GetInfos() const override { return info; }
    Dtk_SurfacePtr GetGeom(bool fitToFace) const override;
    uint32_t GetNumLoops() const override { return uint32_t(loops.size()); }
    Dtk_LoopPtr GetLoop(uint32_t i) const override;
    Dtk_SmartPtr<Loop> AddLoop(Dtk_OuterInfo outer);

    mutable int geomRequests = 0;        // calls of GetGeom
    mutable bool lastFitToFace = false;  // its option at the last call
};

class Shell : public Dtk_Shell {
public:
    std::vector<Dtk_FacePtr> faces;
    std::vector<bool> orientations;  // missing entries: true
    uint32_t GetNumFaces() const override { return uint32_t(faces.size()); }
    Dtk_ErrorStatus GetFace(uint32_t i, Dtk_FacePtr& face, bool& orientation) const override;
};

class Volume : public Dtk_Volume {
public:
    std::vector<Dtk_ShellPtr> shells;
    uint32_t GetNumShells() const override { return uint32_t(shells.size()); }
    Dtk_ShellPtr GetShell(uint32_t i) const override;
};

class Lump : public Dtk_Lump {
public:
    std::vector<Dtk_VolumePtr> volumes;
    uint32_t GetNumVolumes() const override { return uint32_t(volumes.size()); }
    Dtk_VolumePtr GetVolume(uint32_t i) const override;
    // A lump of one volume of one shell holding these faces.
    static Dtk_SmartPtr<Lump> Of(const std::vector<Dtk_FacePtr>& faces);
};

class Body : public Dtk_Body {
public:
    Dtk_InfoPtr info;
    std::vector<Dtk_LumpPtr> lumps;
    std::vector<Dtk_ShellPtr> openShells;
    // The whole-body tessellation, as for Face.
    std::vector<Dtk_meshPtr> meshes;
    Dtk_ErrorStatus tessellationStatus = dtkNoError;
    std::string throwMessage;

    Dtk_InfoPtr GetInfos() const override { return info; }
    uint32_t GetNumLumps() const override { return uint32_t(lumps.size()); }
    Dtk_LumpPtr GetLump(uint32_t i) const override;
    uint32_t GetNumOpenShells() const override { return uint32_t(openShells.size()); }
    Dtk_ShellPtr GetOpenShell(uint32_t i) const override;
};

class Node : public Dtk_Node {
public:
    Dtk_InfoPtr info;
    NodeType type = NullType;
    std::vector<Dtk_NodePtr> children;
    Dtk_BodyPtr body;
    Dtk_meshPtr mesh;

    Dtk_InfoPtr GetInfos() const override { return info; }
    NodeType GetNodeType() const override { return type; }
    uint32_t GetNumChildren() const override { return uint32_t(children.size()); }
    Dtk_NodePtr GetChild(uint32_t i) const override;
    Dtk_BodyPtr GetDtk_BodyPtr() const override { return type == BodyType ? body : nullptr; }
    Dtk_meshPtr GetDtk_MeshPtr() const override { return type == MeshType ? mesh : nullptr; }
};

class Component : public Dtk_Component {
public:
    Dtk_InfoPtr info;
    ComponentTypeEnum kind = PrototypeComponentType;
    std::vector<Dtk_ComponentPtr> children;
    Dtk_transfo placement;
    // What reading the prototype answers.
    Dtk_ErrorStatus readStatus = dtkNoError;
    Dtk_NodePtr rootNode;
    bool loaded = false;  // between a read and its end

    Dtk_InfoPtr GetInfos() const override { return info; }
    ComponentTypeEnum ComponentType() const override { return kind; }
    uint32_t GetNumChildren() const override { return uint32_t(children.size()); }
    Dtk_ComponentPtr GetChild(uint32_t i) const override;
    Dtk_transfo TransformationMatrix() const override { return placement; }
};

class Document : public Dtk_MainDoc {
public:
    Dtk_ComponentPtr root;
    Dtk_ComponentPtr RootComponent() const override { return root; }
};

// The kit's world for the sessions started while it lives: one at a time.
class Kit {
public:
    Kit();   // registers the "memory" backend and selects it
    ~Kit();  // stops a session still running, removes the backend
    Kit(const Kit&) = delete;
    Kit& operator=(const Kit&) = delete;

    // Tables of the session.
    std::map<int, Dtk_RGB> colours;
    std::map<int, Dtk_RenderInfosPtr> renderInfos;
    std::vector<std::string> searchFolders;
    std::vector<std::string> otherFolders;

    // Statuses of successive starts (a session only with 0); past the end: 0.
    std::vector<Dtk_ErrorStatus> startScript;
    Dtk_ErrorStatus tessellatorStartStatus = dtkNoError;

    // Files the session can open; another path fails with dtkErrorOpenFailed.
    struct File {
        Dtk_ErrorStatus status;
        Dtk_MainDocPtr document;  // may be null even with status 0
    };
    std::map<std::string, File> files;
    void AddFile(const std::string& path, Dtk_MainDocPtr document, Dtk_ErrorStatus status = dtkNoError);

    // What the sessions were asked, in order.
    int starts = 0;
    std::vector<int> stops;  // closing flags
    std::vector<std::string> startFolders;
    std::vector<std::string> opened;
    int documentsEnded = 0;
    std::vector<const Dtk_Component*> reads, ends;
    struct Setting {
        std::string name;
        double value;
    };
    std::vector<Setting> tessellatorCalls;  // "start" with its value, then the settings
    int faceTessellations = 0, faceListTessellations = 0, bodyTessellations = 0;
};

}  // namespace mem
}  // namespace dtk
