// A translator on a recording scene, an in-memory kit and an empty NX
// session, with builders for small kit documents and a compact trace of
// what reached the scene.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nxsim/nxsim.hxx>

#include "SceneTranslator.h"
#include "datakit/memory/MemoryKit.h"
#include "recording_factory.h"
#include "recording_scene.h"
#include "sceneapi/tavSceneapi_oo.h"

namespace walktest {

using dtk::mem::Body;
using dtk::mem::Component;
using dtk::mem::Face;
using dtk::mem::Node;

inline Dtk_InfoPtr info(int colour = -1, int render = 0) {
    auto record = Dtk_Make<Dtk_Info>();
    if (colour != -1) record->SetColorId(colour);
    if (render != 0) record->SetRenderInfosId(render);
    return record;
}

// One triangle whose vertices all have x = tag, so the trace can tell
// which source a mesh object came from.
inline Dtk_meshPtr taggedMesh(int tag) {
    auto mesh = Dtk_Make<Dtk_mesh>();
    mesh->AddVertex(Dtk_pnt(tag, 0, 0));
    mesh->AddVertex(Dtk_pnt(tag, 1, 0));
    mesh->AddVertex(Dtk_pnt(tag, 0, 1));
    auto face = Dtk_Make<Dtk_mesh_face>();
    face->AddTriangle(0, 1, 2);
    mesh->AddMeshFace(face);
    return mesh;
}

// A face with a tagged tessellation and a flat NURBS surface.
inline Dtk_SmartPtr<Face> face(int tag, Dtk_InfoPtr record = nullptr) {
    auto f = Dtk_Make<Face>();
    f->info = std::move(record);
    f->mesh = taggedMesh(tag);
    Dtk_KnotVector knots{{0.0, 1.0}, {2, 2}};
    f->surface = dtk::mem::Surface::Of(Dtk_Make<Dtk_NurbsSurface>(
        1, 1, knots, knots,
        std::vector<Dtk_pnt>{Dtk_pnt(tag, 0, 0), Dtk_pnt(tag, 1, 0), Dtk_pnt(tag, 0, 1), Dtk_pnt(tag, 1, 1)}));
    return f;
}

inline Dtk_SmartPtr<Body> body(std::vector<std::vector<Dtk_FacePtr>> lumps,
                               std::vector<std::vector<Dtk_FacePtr>> openShells = {}) {
    auto b = Dtk_Make<Body>();
    for (auto& faces : lumps) b->lumps.push_back(dtk::mem::Lump::Of(faces));
    for (auto& faces : openShells) {
        auto shell = Dtk_Make<dtk::mem::Shell>();
        shell->faces = faces;
        b->openShells.push_back(shell);
    }
    return b;
}

inline Dtk_SmartPtr<Node> node(Node::NodeType type, Dtk_InfoPtr record = nullptr,
                               std::vector<Dtk_NodePtr> children = {}) {
    auto n = Dtk_Make<Node>();
    n->type = type;
    n->info = std::move(record);
    n->children = std::move(children);
    return n;
}
inline Dtk_SmartPtr<Node> meshNode(int tag, Dtk_InfoPtr record = nullptr) {
    auto n = node(Node::MeshType, std::move(record));
    n->mesh = taggedMesh(tag);
    return n;
}
inline Dtk_SmartPtr<Node> bodyNode(Dtk_BodyPtr b, Dtk_InfoPtr record = nullptr) {
    auto n = node(Node::BodyType, std::move(record));
    n->body = std::move(b);
    return n;
}

// A prototype whose geometry is one mesh of that tag (0: none).
inline Dtk_SmartPtr<Component> prototype(int tag, std::vector<Dtk_ComponentPtr> children = {}) {
    auto c = Dtk_Make<Component>();
    c->kind = Dtk_Component::PrototypeComponentType;
    c->children = std::move(children);
    if (tag != 0) c->rootNode = node(Node::VirtualType, nullptr, {meshNode(tag)});
    return c;
}
inline Dtk_SmartPtr<Component> instance(Dtk_ComponentPtr proto, Dtk_transfo placement = Dtk_transfo()) {
    auto c = Dtk_Make<Component>();
    c->kind = Dtk_Component::InstanceComponentType;
    c->children.push_back(std::move(proto));
    c->placement = placement;
    return c;
}

// The scene's calls, shortened: "group NAME", "flags N", "transform ...",
// "end", "comment TEXT", and per object "mesh NAME KEY TAGS" or
// "nurbs NAME KEY", where KEY is c<id>, r<id> or - (no colour) as the
// material's colour tells (see Translator::SetUp) and TAGS the mesh's
// distinct vertex x values.
inline std::vector<std::string> trace(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    std::string object, geometry, key, tags;
    auto after = [](const std::string& call, size_t words) {
        size_t at = 0;
        for (size_t i = 0; i < words && at != std::string::npos; ++i) at = call.find(' ', at + 1);
        return at == std::string::npos ? std::string() : call.substr(at + 1);
    };
    for (const std::string& call : calls) {
        std::istringstream words(call);
        std::string op, name;
        words >> op >> name;
        if (op == "begin_object") {
            object = name;
            geometry = key = tags = "";
        } else if (op == "begin_geometry") {
            geometry = name;
        } else if (op == "parameter" && name == "vertices") {
            std::string list = after(call, 5);
            std::istringstream values(list.substr(1, list.size() - 2));
            std::set<std::string> seen;
            std::string x, y, z;
            while (values >> x >> y >> z)
                if (seen.insert(x).second) tags += (tags.empty() ? "" : ",") + x;
        } else if (op == "begin_material") {
            int r = 0, g = 0, b = 0;
            std::string rest = name.substr(name.rfind("color") + 6);
            std::sscanf(rest.c_str(), "%d:%d:%d", &r, &g, &b);
            key = r == 128 && g == 128 ? "-" : g == 0 ? "c" + std::to_string(r) : "r" + std::to_string(g);
        } else if (op == "end_object") {
            out.push_back((geometry == "triangles" ? "mesh " : geometry + " ") + object + " " + key +
                          (geometry == "triangles" ? " " + tags : ""));
        }
        if (op == "begin_group")
            out.push_back("group " + name);
        else if (op == "end_group")
            out.push_back("end");
        else if (op == "flags")
            out.push_back(call);
        else if (op == "transform")
            out.push_back(call);
        else if (op == "raw_text")
            out.push_back("comment " + after(call, 1));
        if (op == "end_object") object = "";
    }
    return out;
}

// Only the mesh objects of a trace, as "NAME TAGS".
inline std::vector<std::string> meshes(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (line.compare(0, 5, "mesh ") != 0) continue;
        std::istringstream words(line.substr(5));
        std::string name, key, tags;
        words >> name >> key >> tags;
        out.push_back(name + " " + tags);
    }
    return out;
}

// The recording scene, which also keeps the transforms' exact values and
// can throw at its n-th group, flags, transform or object call.
class Scene : public RecordingScene {
public:
    std::vector<std::vector<double>> transforms;
    int throwAt = 0;  // 0: never

    bool begin_group(const char* name, bool instance) override {
        step();
        return RecordingScene::begin_group(name, instance);
    }
    void end_group() override {
        step();
        RecordingScene::end_group();
    }
    void flags(unsigned value) override {
        step();
        RecordingScene::flags(value);
    }
    void transform(const double m[16]) override {
        step();
        transforms.emplace_back(m, m + 16);
        RecordingScene::transform(m);
    }
    bool begin_object(const char* name, bool instance) override {
        step();
        return RecordingScene::begin_object(name, instance);
    }
    void end_object() override {
        step();
        RecordingScene::end_object();
    }
    int steps = 0;

private:
    void step() {
        if (++steps == throwAt) throw std::runtime_error("scene failed");
    }
};

class Translator : public ::testing::Test {
protected:
    void SetUp() override {
        nxsim::reset();
        liveBefore = Dtk_Object::LiveCount();
        // Colour id C is red C, render id R has the ambient green R: the
        // material names then tell the key.
        for (int id = 1; id < 100; ++id) {
            kit->colours[id] = Dtk_RGB(id, 0, 0);
            kit->renderInfos[id] =
                Dtk_Make<Dtk_RenderInfos>(Dtk_Make<Dtk_LightMap>(Dtk_RGB(0, id, 0), Dtk_RGB(), Dtk_RGB()));
        }
        wrapper.reset(new tav::tavSceneapi_oo(&factory));
        scene.calls.clear();
        translator.wrapper = wrapper.get();
        translator.separateMaterials = false;
        translator.includeNurbs = false;
    }
    void TearDown() override { nxsim::reset(); }

public:
    // Starts a session for direct calls of the walk and the senders.
    void startKit() {
        Dtk_ErrorStatus status = dtkNoError;
        ASSERT_NE(Dtk_API::StartAPI("/tmp/", status), nullptr);
    }

    // A new kit in place of the old one (which must go first: it removes
    // the backend it registered).
    void freshKit() {
        kit.reset();
        kit.reset(new dtk::mem::Kit);
    }

    std::vector<std::string> sent() {
        std::vector<std::string> lines = trace(scene.calls);
        scene.calls.clear();
        return lines;
    }

    long liveBefore = 0;
    std::unique_ptr<dtk::mem::Kit> kit{new dtk::mem::Kit};
    Scene scene;
    RecordingFactory factory{&scene};
    std::unique_ptr<tav::tavSceneapi_oo> wrapper;
    ChangeLog changes;
    // The cases' short ways to the log's containers.
    std::map<std::string, int32_t>& historyCounts = changes.historyCounts;
    std::map<std::string, bool>& blankedStates = changes.blankedStates;
    std::set<std::string>& manualSelection = changes.manualSelection;
    std::set<std::string>& modifiedNames = changes.modifiedNames;
    SceneTranslator translator{changes, 1000.0f, nullptr, NXOpen::UI::GetUI()};
};

}  // namespace walktest
