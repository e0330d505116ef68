// One export action's translation of the kit's document into scene
// statements. The walk, the bodies, the meshes, the materials, the NURBS
// faces and the kit session all work on this one object; each concern has
// its own source file.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ChangeLog.h"
#include "ExportMode.h"
#include "ExportSettings.h"
#include "datakit/datakit.h"

namespace NXOpen {
class Part;
class UI;
namespace Assemblies {
class Component;
}
namespace UserDefinedObjects {
class UserDefinedObject;
}
}  // namespace NXOpen

namespace tav {
class tavSceneapi_oo;
}

// Key by which faces are grouped and materials named: a kit colour id
// (is_render false, -1 none) or a render-information id (is_render true).
struct ColorKey {
    int id;
    bool is_render;
};

// By id; on equal ids the colour key before the render key.
inline bool operator<(const ColorKey& a, const ColorKey& b) {
    return a.id != b.id ? a.id < b.id : (!a.is_render && b.is_render);
}
inline bool operator==(const ColorKey& a, const ColorKey& b) { return a.id == b.id && a.is_render == b.is_render; }

// Faces of one lump or open shell by key, each list in the order met.
typedef std::map<ColorKey, std::vector<Dtk_FacePtr>> FaceGroups;

class SceneTranslator {
public:
    // The translator reads and updates the application's change log.
    SceneTranslator(ChangeLog& changes, float meterScale, NXOpen::UserDefinedObjects::UserDefinedObject* updateObject,
                    NXOpen::UI* ui);
    ~SceneTranslator();
    SceneTranslator(const SceneTranslator&) = delete;
    SceneTranslator& operator=(const SceneTranslator&) = delete;

    // The kit session: reads jtPath and walks it with the settings (all but
    // the up axis). False when the kit, its tessellator or the document could
    // not be opened (after a message).
    bool translate(NXOpen::Part* displayPart, NXOpen::Part* workPart, const char* jtPath,
                   const ExportSettings& settings, ExportMode mode, tav::tavSceneapi_oo* wrapper,
                   bool rendererHadScene);

    // The assembly walk. Each takes over the reference it is handed.
    void walkComponent(Dtk_ComponentPtr kitComponent, NXOpen::Assemblies::Component* nxComponent, bool parentModified,
                       bool parentSelected, NXOpen::Part* part);
    void walkNode(Dtk_NodePtr kitNode, int32_t colourId, int32_t renderId, const char* displayName);

    // Bodies and face groups.
    void sendBody(Dtk_BodyPtr body, int32_t colourId, int32_t renderId, const char* objectName);
    // Sends one batch and consumes it; 0, or -1002 when a face could not be
    // tessellated even alone.
    int sendFaceGroups(FaceGroups& groups, const char* objectName);

    // One mesh as one "triangles" object with its material.
    void sendMesh(Dtk_meshPtr mesh, int32_t colourId, int32_t renderId, const char* objectName);

    // The material of the object being sent, inside its object statement.
    void sendMaterial(const char* objectName, int32_t id, bool is_render);

    // One face as one "nurbs" object with its material; nothing for a face
    // without surface or NURBS form.
    void sendNurbsFace(Dtk_FacePtr face, int32_t colourId, int32_t renderId, const char* objectName);
    void writeNurbsSurface(Dtk_NurbsSurfacePtr surface);
    void writeTrimLoops(Dtk_FacePtr face);

    // The state of the translation, read and written by the operations above;
    // the four containers are the change log's.
    std::map<std::string, int32_t>* historyCounts;
    std::set<std::string>* manualSelection;
    std::set<std::string>* modifiedNames;
    std::map<std::string, bool>* blankedStates;
    std::vector<float> vertices;
    std::vector<float> normals;
    std::vector<float> uvs;
    std::vector<int32_t> indices;
    ExportMode mode;
    bool includeSubComponents;
    bool includeNurbs;
    bool separateMaterials;
    bool singlePart;
    bool rendererHadScene;
    tav::tavSceneapi_oo* wrapper;
    NXOpen::Part* workPart;
    float lengthFactor;
    NXOpen::UserDefinedObjects::UserDefinedObject* updateObject;
    std::map<int32_t, int32_t> textureIndices;
    NXOpen::UI* ui;
};
