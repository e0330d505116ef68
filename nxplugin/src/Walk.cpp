// The assembly walk: the kit's component tree in step with NX's assembly,
// change detection against the application's containers, instance groups,
// and the node trees of the prototypes that the export mode sends.
#include <string>
#include <vector>

#include <NXOpen/Assemblies_Component.hxx>
#include <NXOpen/BasePart.hxx>
#include <NXOpen/NXString.hxx>
#include <NXOpen/Part.hxx>
#include <NXOpen/UserDefinedObjects_UserDefinedObject.hxx>

#include "SceneTranslator.h"
#include "sceneapi/tavScene_api.h"
#include "sceneapi/tavSceneapi_oo.h"

namespace {

using NXOpen::Assemblies::Component;
using NXOpen::UserDefinedObjects::UserDefinedObject;

// Names are kept whole: a cut name would no longer match the names NX and
// the manual selection hold, and could cut a UTF-8 sequence in two.
std::string utf8(const NXOpen::NXString& text) { return text.GetUTF8Text(); }

// Ends a read prototype on every way out, so the kit holds one component's
// geometry at most, also when an exception leaves the walk.
class ComponentRead {
public:
    ComponentRead(Dtk_API* api, const Dtk_ComponentPtr& component) : api_(api), component_(component) {}
    ~ComponentRead() {
        if (api_) api_->EndComponent(component_);
    }
    ComponentRead(const ComponentRead&) = delete;
    ComponentRead& operator=(const ComponentRead&) = delete;

private:
    Dtk_API* api_;
    const Dtk_ComponentPtr& component_;
};

// The visit's NX component (or, without one, a link without object) among
// the update object's links of type 1, rewritten or added with status 0.
void linkToUpdateObject(UserDefinedObject* updateObject, Component* nxComponent) {
    const auto type = UserDefinedObject::LinkTypeType1;
    std::vector<UserDefinedObject::LinkDefinition> links = updateObject->GetLinks(type);
    NXOpen::NXObject* object = nxComponent;
    UserDefinedObject::LinkDefinition link{object, 0};
    bool found = false;
    for (auto& existing : links) {
        if (existing.AssociatedObject == object) {
            existing = link;
            found = true;
            break;
        }
    }
    if (!found) links.push_back(link);
    updateObject->SetLinks(type, links);
}

}  // namespace

void SceneTranslator::walkComponent(Dtk_ComponentPtr kitComponent, Component* nxComponent, bool parentModified,
                                    bool parentSelected, NXOpen::Part* part) {
    if (!kitComponent) return;

    // Names and the visible NX children.
    std::vector<Component*> visible;
    std::string leafName, displayName;
    if (nxComponent) {
        for (Component* child : nxComponent->GetChildren()) {
            const std::string childName = utf8(child->DisplayName());
            auto entry = blankedStates->find(childName);
            if (entry == blankedStates->end() || !entry->second) (*blankedStates)[childName] = child->IsBlanked();
            if (!child->IsSuppressed() && !child->IsBlanked()) visible.push_back(child);
        }
        part = dynamic_cast<NXOpen::Part*>(nxComponent->Prototype());
        if (part) leafName = utf8(part->Leaf());
        displayName = utf8(nxComponent->DisplayName());
    } else {
        if (part) leafName = utf8(part->Leaf());
        displayName = part ? leafName : "default";
    }

    // The part's flag: set once it is visited with an NX component.
    bool& partSeen = (*blankedStates)[leafName];
    if (!partSeen) partSeen = nxComponent != nullptr;

    // Selection and change.
    const bool selected = (includeSubComponents && parentSelected) || manualSelection->count(leafName) > 0;
    const bool modified = modifiedNames->count(leafName) > 0;
    const bool assembly = kitComponent->IsAssembly();
    bool changed = !rendererHadScene || (part && part == workPart) || modified || (!assembly && parentModified);

    // Blanking changed since the flag under the display name was stored.
    if (nxComponent && nxComponent->IsBlanked() != (*blankedStates)[displayName]) changed = true;

    // History growth, taken by the first visit that has the part.
    if (part) {
        const int32_t events = int32_t(part->GetHistoryInformation().size());
        int32_t& seen = (*historyCounts)[leafName];
        if (seen < events) changed = true;
        seen = events;
    }

    // What the components below inherit.
    const bool childParentModified = assembly ? modified : parentModified;

    // What the component is: instance, prototype or virtual.
    switch (kitComponent->ComponentType()) {
        case Dtk_Component::InstanceComponentType: {
            const Dtk_matrix m = kitComponent->TransformationMatrix().GetMatrix();
            double values[16];
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) values[4 * j + i] = m(i, j);
            for (int i = 12; i < 15; ++i) values[i] *= double(lengthFactor);
            wrapper->begin_group(displayName);
            wrapper->flags(0x8000);
            wrapper->api()->transform(values);
            // An instance without its prototype keeps its (empty) group.
            if (kitComponent->GetNumChildren() > 0)
                walkComponent(kitComponent->GetChild(0), nxComponent, childParentModified, selected, part);
            wrapper->end_group();
            break;
        }
        case Dtk_Component::PrototypeComponentType: {
            if (part && updateObject) linkToUpdateObject(updateObject, nxComponent);

            // Kit children with the visible NX children: the last k kit
            // children pair with the k visible ones, the first n - k follow
            // with this visit's own NX component.
            const uint32_t n = kitComponent->GetNumChildren();
            const size_t k = visible.size();
            const size_t toDefer = n > k ? n - k : 0;
            std::vector<uint32_t> deferred;
            size_t cursor = 0;
            for (uint32_t i = 0; i < n; ++i) {
                if (deferred.size() < toDefer) {
                    deferred.push_back(i);
                    continue;
                }
                walkComponent(kitComponent->GetChild(i), visible[cursor++], childParentModified, selected, part);
            }
            for (uint32_t i : deferred)
                walkComponent(kitComponent->GetChild(i), nxComponent, childParentModified, selected, part);

            // The prototype's own geometry, after its children's.
            Dtk_API* api = Dtk_API::GetAPI();
            if (!api) break;
            Dtk_NodePtr root;
            ComponentRead read(api, kitComponent);
            const Dtk_ErrorStatus status = api->ReadComponent(kitComponent, root);
            bool send = singlePart;
            switch (mode) {
                case ExportRender:
                case ExportSceneFile:
                    send = true;
                    break;
                case ExportUpdate:
                    send = send || changed;
                    break;
                case ExportManualUpdate:
                    send = send || selected;
                    break;
            }
            if (status == dtkNoError && root && send) walkNode(std::move(root), -1, 0, displayName.c_str());
            break;
        }
        case Dtk_Component::VirtualComponentType: {
            size_t cursor = 0;
            for (uint32_t i = 0; i < kitComponent->GetNumChildren(); ++i) {
                Dtk_ComponentPtr child = kitComponent->GetChild(i);
                Component* nx = nxComponent;
                if (child && child->IsAssembly() && !visible.empty())
                    nx = cursor < visible.size() ? visible[cursor++] : nullptr;
                walkComponent(std::move(child), nx, childParentModified, selected, part);
            }
            break;
        }
        default:
            break;
    }
}

void SceneTranslator::walkNode(Dtk_NodePtr kitNode, int32_t colourId, int32_t renderId, const char* displayName) {
    if (!kitNode) return;

    // A node without information counts as shown, with finite geometry and
    // no colour of its own: the values of absent entries.
    const Dtk_InfoPtr info = kitNode->GetInfos();
    if (info) {
        if (info->GetRenderInfosId() != 0) {
            colourId = -1;
            renderId = info->GetRenderInfosId();
        } else if (info->GetColorId() != -1) {
            colourId = info->GetColorId();
            renderId = 0;
        }
    }

    const int blanked = info ? info->GetBlankedStatus() : 0;
    if (blanked == 1) return;
    if (blanked == 0) {
        switch (kitNode->GetNodeType()) {
            case Dtk_Node::BodyType:
                if (!info || info->GetInfiniteGeometryFlag() == 0) {
                    if (Dtk_BodyPtr body = kitNode->GetDtk_BodyPtr())
                        sendBody(std::move(body), colourId, renderId, displayName);
                }
                break;
            case Dtk_Node::MeshType:
                if (Dtk_meshPtr mesh = kitNode->GetDtk_MeshPtr())
                    sendMesh(std::move(mesh), colourId, renderId, displayName);
                break;
            default:
                break;
        }
    }

    for (uint32_t i = 0; i < kitNode->GetNumChildren(); ++i)
        walkNode(kitNode->GetChild(i), colourId, renderId, displayName);
}
