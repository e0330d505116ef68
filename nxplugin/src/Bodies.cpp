// Bodies: faces gathered lump by lump and open shell by open shell into
// groups by colour key, tessellated together, else face by face, else (after
// a failed last batch) as a whole body.
#include <exception>
#include <string>

#include "SceneTranslator.h"
#include "sceneapi/tavScene_api.h"
#include "sceneapi/tavSceneapi_oo.h"

namespace {

// Returned by sendFaceGroups when at least one face could not be tessellated even on its own.
// sendBody only tests the status against zero.
const int kFaceGroupFailed = -1002;

// The face's own render information, else its own colour, else the key
// handed down from the node (not the body's own key).
ColorKey faceKey(const Dtk_FacePtr& face, int32_t colourId, int32_t renderId) {
    if (Dtk_InfoPtr info = face->GetInfos()) {
        // The two "none" values differ: 0 for a render id, -1 for a colour id. Render information
        // wins when the face has both.
        if (info->GetRenderInfosId() != 0) return ColorKey{info->GetRenderInfosId(), true};
        if (info->GetColorId() != -1) return ColorKey{info->GetColorId(), false};
    }
    return renderId != 0 ? ColorKey{renderId, true} : ColorKey{colourId, false};
}

void addShell(FaceGroups& groups, const Dtk_ShellPtr& shell, int32_t colourId, int32_t renderId) {
    if (!shell) return;
    for (uint32_t i = 0; i < shell->GetNumFaces(); ++i) {
        Dtk_FacePtr face;
        bool orientation = true;
        // A face that cannot be fetched is left out and the rest of the shell still goes on. The
        // orientation is only received because the call demands it.
        if (shell->GetFace(i, face, orientation) != dtkNoError || !face) continue;
        // The handle is emptied inside push_back, after faceKey has read it for the key, so moving
        // it here is fine.
        groups[faceKey(face, colourId, renderId)].push_back(std::move(face));
    }
}

// Runs one of the kit's tessellations; a standard exception it throws
// becomes a comment line in the scene and a failure status.
template <class Tessellation>
Dtk_ErrorStatus tessellate(tav::tavSceneapi_oo* wrapper, Tessellation run) {
    try {
        return run();
    } catch (const std::exception& e) {
        // The leading slashes and the line feed keep the text a comment of its own in the scene.
        const std::string comment = std::string("//Caught exception while tessellating: ") + e.what() + "\n";
        wrapper->api()->raw_text(comment.c_str());
        return dtkErrorTessellation;
    }
}

}  // namespace

void SceneTranslator::sendBody(Dtk_BodyPtr body, int32_t colourId, int32_t renderId, const char* objectName) {
    if (!body) return;

    // The body's own key serves only the whole-body pass.
    int32_t bodyColour = colourId, bodyRender = renderId;
    // Looked up only when the node handed down neither id. With -1 and 0 from the node and render
    // id 12 on the body, the pair becomes -1 and 12.
    if (colourId == -1 && renderId == 0) {
        if (Dtk_InfoPtr info = body->GetInfos()) {
            if (info->GetRenderInfosId() != 0) {
                bodyColour = -1;
                bodyRender = info->GetRenderInfosId();
            } else if (info->GetColorId() != -1) {
                bodyColour = info->GetColorId();
            }
        }
    }

    const uint32_t lumps = body->GetNumLumps();
    const uint32_t openShells = body->GetNumOpenShells();
    if (lumps == 0 && openShells == 0) return;

    // Each batch overwrites this, so the last one decides whether the whole-body pass runs: the
    // last open shell if there is one, else the last lump.
    int lastStatus = 0;
    for (uint32_t l = 0; l < lumps; ++l) {
        // Groups live for one lump, so faces of equal colour in two lumps are never joined into
        // one mesh.
        FaceGroups groups;
        if (Dtk_LumpPtr lump = body->GetLump(l)) {
            for (uint32_t v = 0; v < lump->GetNumVolumes(); ++v) {
                Dtk_VolumePtr volume = lump->GetVolume(v);
                if (!volume) continue;
                for (uint32_t s = 0; s < volume->GetNumShells(); ++s)
                    addShell(groups, volume->GetShell(s), colourId, renderId);
            }
        }
        lastStatus = sendFaceGroups(groups, objectName);
    }
    for (uint32_t s = 0; s < openShells; ++s) {
        FaceGroups groups;
        addShell(groups, body->GetOpenShell(s), colourId, renderId);
        lastStatus = sendFaceGroups(groups, objectName);
    }

    if (lastStatus == 0) return;
    std::vector<Dtk_meshPtr> meshes;
    std::vector<int> failedFaces;
    // Reached only after a failed last batch. The meshes carry no face keys here, so all of them
    // get the body's key.
    const Dtk_ErrorStatus status =
        tessellate(wrapper, [&] { return Dtk_Tessellator::TessellateBody(body, meshes, failedFaces); });
    if (status != dtkNoError) return;
    for (const Dtk_meshPtr& mesh : meshes) sendMesh(mesh, bodyColour, bodyRender, objectName);
}

// Sends each colour group as one mesh, or face by face when the joint tessellation fails, and
// empties the map. No groups at all gives 0.
int SceneTranslator::sendFaceGroups(FaceGroups& groups, const char* objectName) {
    int status = 0;
    for (const auto& group : groups) {
        const ColorKey& key = group.first;
        const std::vector<Dtk_FacePtr>& faces = group.second;
        // Splits the key back into the pair sendMesh takes, with one side at its "none" value:
        // {12, true} gives colour -1 and render 12, {7, false} gives colour 7 and render 0.
        const int32_t colourId = key.is_render ? -1 : key.id;
        const int32_t renderId = key.is_render ? key.id : 0;

        // Puts the meshes and NURBS surfaces of one colour into a common scene group. The same
        // condition below must close it, or the nesting breaks.
        if (includeNurbs) {
            wrapper->begin_group(objectName);
            wrapper->flags(0x10400);
        }

        Dtk_meshPtr joined;
        int unused = 0;
        const Dtk_ErrorStatus together =
            tessellate(wrapper, [&] { return Dtk_Tessellator::TessellateFaces(faces, joined, unused); });
        if (together == dtkNoError) {
            sendMesh(std::move(joined), colourId, renderId, objectName);
        } else {
            // One bad face does not cost the others: of ten faces with one failing, nine meshes
            // are sent and the status becomes -1002.
            for (const Dtk_FacePtr& face : faces) {
                Dtk_meshPtr mesh;
                const Dtk_ErrorStatus alone =
                    tessellate(wrapper, [&] { return Dtk_Tessellator::TessellateFace(face, mesh); });
                if (alone == dtkNoError)
                    sendMesh(std::move(mesh), colourId, renderId, objectName);
                else
                    status = kFaceGroupFailed;
            }
        }

        if (includeNurbs) {
            // Covers every face of the group, also those that gave no mesh.
            for (const Dtk_FacePtr& face : faces) sendNurbsFace(face, colourId, renderId, objectName);
            wrapper->end_group();
        }
    }
    groups.clear();
    return status;
}
