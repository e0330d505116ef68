// The assembly walk: pairing of kit and NX children, change detection per
// mode, instance groups and their transforms, prototypes read and ended,
// update-object links, node trees.
#include <NXOpen/NXOpenAll.hxx>

#include "walk_fixture.h"

namespace walktest {
namespace {

using NxComponent = NXOpen::Assemblies::Component;
using NXOpen::UserDefinedObjects::UserDefinedObject;

// Group names of a trace (the instance groups), in order.
std::vector<std::string> groups(const std::vector<std::string>& lines) {
    // Keeps only lines that begin with the six characters "group " and returns what follows, so
    // "group A1" gives "A1". Flags, transform, mesh and "end" lines drop out, and repeated names
    // stay, since each instance opens a group of its own.
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (line.compare(0, 6, "group ") == 0) out.push_back(line.substr(6));
    return out;
}

// Base fixture for the walk tests. A call of walk() is one complete kit session, while the
// translator and its stored states live on in the fixture, so a test can walk several times and
// see what the second walk makes of the first.
class Walk : public Translator {
protected:
    void walk(Dtk_ComponentPtr root, NxComponent* nxRoot, NXOpen::Part* part, bool parentSelected = false) {
        startKit();
        translator.walkComponent(std::move(root), nxRoot, false, parentSelected, part);
        // StopAPI takes the pointer by reference and nulls it, so the result of GetAPI needs a
        // variable of its own. Ending the session here lets the next walk() in the same test start
        // a new one.
        Dtk_API* api = Dtk_API::GetAPI();
        Dtk_API::StopAPI(api);
    }
};

// ---- pairing of kit children with the visible NX children ----------------------

struct NxChild {
    const char* name;
    bool suppressed;
    bool blanked;
};
// One row of the pairing table: the number of kit instances, the NX children in their order under
// the root, and the group names expected in the order they are sent.
struct PairingCase {
    const char* what;
    int kitChildren;
    std::vector<NxChild> nxChildren;
    std::vector<std::string> groups;
};

class Pairing : public Walk, public ::testing::WithParamInterface<PairingCase> {};

// Pairing goes by position among the NX children that are neither suppressed nor blanked. The kit
// instances are all alike and carry no name, so the group names alone show which NX component each
// one was given.
TEST_P(Pairing, KitChildrenGoWithTheVisibleNxChildren) {
    const PairingCase& c = GetParam();
    NXOpen::Part* asmPart = nxsim::createPart("asm");
    NxComponent* nxRoot = nxsim::setRootComponent(asmPart, "ASM");
    for (const NxChild& child : c.nxChildren) {
        NxComponent* nx = nxsim::addComponent(nxRoot, child.name, nxsim::createPart(child.name));
        nxsim::setSuppressed(nx, child.suppressed);
        nxsim::setBlanked(nx, child.blanked);
    }
    std::vector<Dtk_ComponentPtr> children;
    // Each instance gets a prototype of its own with tag 0, which sends no mesh, so the trace
    // consists of the instance groups only.
    for (int i = 0; i < c.kitChildren; ++i) children.push_back(instance(prototype(0)));

    walk(prototype(0, children), nxRoot, asmPart);
    EXPECT_EQ(groups(sent()), c.groups);
}

// A kit child beyond the visible NX children takes the parent's name. With A, B suppressed and C,
// the visible list is A, C, so three kit children become A, C, ASM. The tests are named by index
// because the descriptions hold spaces and punctuation, which gtest does not accept in parameter
// names.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pairing,
    ::testing::Values(PairingCase{"more kit children: the first two follow with the parent's",
                                  5,
                                  {{"A", false, false}, {"B", false, false}, {"C", false, false}},
                                  {"A", "B", "C", "ASM", "ASM"}},
                      PairingCase{"fewer kit children: the third NX child is not walked",
                                  2,
                                  {{"A", false, false}, {"B", false, false}, {"C", false, false}},
                                  {"A", "B"}},
                      PairingCase{"a suppressed child never pairs",
                                  3,
                                  {{"A", false, false}, {"B", true, false}, {"C", false, false}},
                                  {"A", "C", "ASM"}},
                      PairingCase{
                          "a blanked child never pairs", 2, {{"A", false, true}, {"B", false, false}}, {"B", "ASM"}},
                      PairingCase{"no visible child: all with the parent's", 2, {}, {"ASM", "ASM"}},
                      PairingCase{"no kit child", 0, {{"A", false, false}}, {}}),
    [](const ::testing::TestParamInfo<PairingCase>& info) { return "Case" + std::to_string(info.index); });

// Below a virtual component only sub-assemblies use up the visible NX children. Traced: the first
// assembly takes X, the plain prototype takes the parent's ASM and leaves the list alone, the next
// assembly takes Y, and the last finds nothing left.
TEST_F(Walk, VirtualComponentGivesVisibleChildrenToAssembliesOnly) {
    NXOpen::Part* asmPart = nxsim::createPart("asm");
    NxComponent* nxRoot = nxsim::setRootComponent(asmPart, "ASM");
    nxsim::addComponent(nxRoot, "X", nxsim::createPart("x"));
    nxsim::addComponent(nxRoot, "Y", nxsim::createPart("y"));
    auto subAssembly = [] {
        auto p = prototype(0);
        p->info = Dtk_Make<Dtk_Info>();
        // FileType 1 in the information is the only difference between these prototypes and the
        // plain one, so it is what makes the walk treat them as assemblies.
        p->info->SetInt("FileType", 1);
        return p;
    };
    auto root = Dtk_Make<dtk::mem::Component>();
    root->kind = Dtk_Component::VirtualComponentType;
    root->children = {instance(subAssembly()), instance(prototype(0)), instance(subAssembly()),
                      instance(subAssembly())};
    walk(root, nxRoot, asmPart);
    // The list used up, the last assembly goes without NX component and is
    // named after the part handed down.
    EXPECT_EQ(groups(sent()), (std::vector<std::string>{"X", "ASM", "Y", "asm"}));
}

// ---- change detection and the send test ---------------------------------------

// NX: asm (root "ASM") with A1 (part a) and B1 (part b). Kit: the root
// prototype (mesh 100) with an instance of a (mesh 1) and of b (mesh 2).
class Changes : public Walk {
public:
    // Only the NX side is built here; the kit tree is made anew in run(). Base SetUp comes first,
    // as the parts and components belong to the state it prepares.
    void SetUp() override {
        Walk::SetUp();
        asmPart = nxsim::createPart("asm");
        a = nxsim::createPart("a");
        b = nxsim::createPart("b");
        nxRoot = nxsim::setRootComponent(asmPart, "ASM");
        a1 = nxsim::addComponent(nxRoot, "A1", a);
        b1 = nxsim::addComponent(nxRoot, bName, b);
    }
    // Walks a freshly built kit tree and returns the meshes as "name tag" entries. History counts
    // and blanking flags are kept between calls, so one run() leaves the state that the next
    // compares with. hadScene tells the translator whether the renderer already holds the scene,
    // which decides if an update may be partial.
    std::vector<std::string> run(ExportMode mode, bool hadScene) {
        translator.mode = mode;
        translator.rendererHadScene = hadScene;
        walk(prototype(100, {instance(prototype(1)), instance(prototype(2))}), nxRoot, asmPart);
        return meshes(sent());
    }
    std::vector<std::string> update() { return run(ExportUpdate, true); }

    // Read in SetUp, which gtest calls after construction, so a derived fixture can still change
    // the name in its constructor.
    const char* bName = "B1";
    NXOpen::Part *asmPart = nullptr, *a = nullptr, *b = nullptr;
    NxComponent *nxRoot = nullptr, *a1 = nullptr, *b1 = nullptr;
};

typedef std::vector<std::string> Sent;

// Both modes ignore change detection, even though the renderer is said to have the scene already.
// The root's own mesh comes last because children are walked before it.
TEST_F(Changes, RenderAndSceneFileSendEverythingChildrenFirst) {
    const Sent all{"A1 1", "B1 2", "ASM 100"};
    EXPECT_EQ(run(ExportRender, true), all);
    EXPECT_EQ(run(ExportSceneFile, true), all);
    // A read that is not ended would keep its prototype's geometry loaded, so the two counts have
    // to match.
    EXPECT_EQ(kit->reads.size(), kit->ends.size());
}

TEST_F(Changes, UpdateSendsWhatChanged) {
    struct Case {
        const char* what;
        // The change reaches the fixture through a Changes reference. Protected members could not
        // be used that way from the test's derived class, hence the public section in Changes.
        std::function<void(Changes&)> change;
        Sent sent;
    };
    // The last two rows differ on purpose. The root is visited as a prototype directly, so its new
    // count is still a difference there. For b the instance's visit stores the new count first, so
    // the prototype's visit finds stored and current equal and sends nothing.
    const std::vector<Case> cases = {
        {"nothing", [](Changes&) {}, {}},
        {"the work part", [](Changes& t) { t.translator.workPart = t.b; }, {"B1 2"}},
        {"a modified part", [](Changes& t) { t.modifiedNames.insert("a"); }, {"A1 1"}},
        {"a modified assembly: itself and its non-assembly children",
         [](Changes& t) { t.modifiedNames.insert("asm"); },
         {"A1 1", "B1 2", "ASM 100"}},
        {"history of the root's part, taken by the root's prototype visit",
         [](Changes& t) { nxsim::setHistoryCount(t.asmPart, 3); },
         {"ASM 100"}},
        {"history of an instanced part, taken by the instance's visit",
         [](Changes& t) { nxsim::setHistoryCount(t.b, 3); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Also absorbs what earlier rows left in NX: asm keeps its history count of 3 after its
        // row, and this send stores it, so the following row no longer sees it as a change.
        run(ExportRender, false);  // the state of a first send
        c.change(*this);
        EXPECT_EQ(update(), c.sent);
        // A send clears neither the work part nor the modified names, so without this reset they
        // would count as changes in the rows that follow.
        translator.workPart = nullptr;
        modifiedNames.clear();
    }
}

// Nothing changed between the two runs, yet all is sent: a partial update needs a scene at the
// renderer to apply to.
TEST_F(Changes, UpdateWithoutTheSceneAtTheRendererSendsEverything) {
    run(ExportRender, false);
    EXPECT_EQ(run(ExportUpdate, false), (Sent{"A1 1", "B1 2", "ASM 100"}));
}

// The stored blanking flag is never taken back by an update. Once A1 was seen blanked, the stored
// true differs from its present visible state in each later update, so it is sent again each time.
TEST_F(Changes, BlankedOnceCountsAsChangedForEver) {
    nxsim::setBlanked(a1, true);
    run(ExportRender, false);
    // The flag is recorded although the blanked A1 pairs with no kit child in this run.
    EXPECT_TRUE(blankedStates.at("A1"));
    nxsim::setBlanked(a1, false);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(update(), Sent{"A1 1"});
        EXPECT_TRUE(blankedStates.at("A1"));
    }
}

// B1 named after its part: step 2 sets the flag under the leaf name, which
// is then compared with the component's own blanking.
class LeafNamed : public Changes {
protected:
    // Runs after the base's initialiser has set "B1" and before SetUp creates the component, so
    // the child of part b is itself called "b".
    LeafNamed() { bName = "b"; }
};

TEST_F(LeafNamed, DisplayNameEqualToTheLeafNameAlwaysCountsAsChanged) {
    run(ExportRender, false);
    EXPECT_EQ(update(), Sent{"b 2"});
    EXPECT_EQ(update(), Sent{"b 2"});
}

// History counts are keyed by part name. The blanking map holds part names and component names
// together: parts are stored as true, a visible component as false. A component named like its
// part therefore shares one entry with it, which is what LeafNamed shows.
TEST_F(Changes, HistoryAndPartFlagsAreStored) {
    nxsim::setHistoryCount(a, 4);
    run(ExportRender, false);
    EXPECT_EQ(historyCounts, (std::map<std::string, int32_t>{{"asm", 1}, {"a", 4}, {"b", 1}}));
    EXPECT_TRUE(blankedStates.at("a"));
    EXPECT_TRUE(blankedStates.at("asm"));
    EXPECT_FALSE(blankedStates.at("A1"));
}

// The selection holds part names, while the sent entries carry component names: choosing "a" sends
// "A1 1". Sub-components follow a chosen assembly only when the flag is set; for b, which has no
// children, the flag changes nothing.
TEST_F(Changes, ManualUpdateSendsTheChosenParts) {
    struct Case {
        std::set<std::string> chosen;
        bool withSubComponents;
        Sent sent;
    };
    const std::vector<Case> cases = {
        {{"asm"}, true, {"A1 1", "B1 2", "ASM 100"}},
        {{"asm"}, false, {"ASM 100"}},
        {{"a"}, false, {"A1 1"}},
        {{"b"}, true, {"B1 2"}},
        {{}, true, {}},
    };
    for (const Case& c : cases) {
        manualSelection = c.chosen;
        translator.includeSubComponents = c.withSubComponents;
        // The message names the chosen part; the test for an empty set is needed because begin()
        // of an empty set must not be dereferenced.
        EXPECT_EQ(run(ExportManualUpdate, true), c.sent)
            << (c.chosen.empty() ? "" : *c.chosen.begin()) << " " << c.withSubComponents;
    }
}

// Single part mode overrides change detection and the manual selection, which is empty here. With
// no NX component, the root and the instanced prototype are both named after the part handed down.
TEST_F(Changes, SinglePartSendsInEveryModeWithoutNxComponent) {
    translator.singlePart = true;
    for (ExportMode mode : {ExportRender, ExportUpdate, ExportManualUpdate, ExportSceneFile}) {
        translator.mode = mode;
        translator.rendererHadScene = true;
        walk(prototype(100, {instance(prototype(1))}), nullptr, asmPart, true);
        EXPECT_EQ(meshes(sent()), (Sent{"asm 1", "asm 100"})) << mode;
    }
    // In contrast to a walk with components, which stores true under the part's name.
    EXPECT_FALSE(blankedStates.at("asm"));
}

TEST_F(Changes, NoPartNoNxComponentIsNamedDefault) {
    walk(prototype(5), nullptr, nullptr);
    EXPECT_EQ(meshes(sent()), Sent{"default 5"});
}

// ---- instances ----------------------------------------------------------------

TEST_F(Walk, EachInstanceHasItsGroupTransformAndPrototypeRead) {
    NXOpen::Part* asmPart = nxsim::createPart("asm", NXOpen::BasePart::UnitsInches);
    NXOpen::Part* p = nxsim::createPart("p", NXOpen::BasePart::UnitsInches);
    NxComponent* nxRoot = nxsim::setRootComponent(asmPart, "ASM");
    nxsim::addComponent(nxRoot, "P1", p);
    nxsim::addComponent(nxRoot, "P2", p);
    // Inches per millimetre, the factor from kit lengths to the inch parts created above. It shows
    // in the meshes too: tag 7 arrives as 7 * 0.03937008 = 0.275591.
    translator.lengthFactor = 39.37008f / 1000.0f;

    auto shared = prototype(7);
    // A quarter turn about z with scale 2 and an offset. In the expected matrix the axes fill the
    // first three rows, each times 2, and the offset fills the last row, multiplied by the length
    // factor but not by the scale.
    const Dtk_transfo turned(Dtk_dir(0, 1, 0), Dtk_dir(-1, 0, 0), Dtk_dir(0, 0, 1), Dtk_pnt(10, 20, 30), 2.0);
    const Dtk_transfo moved(Dtk_dir(1, 0, 0), Dtk_dir(0, 1, 0), Dtk_dir(0, 0, 1), Dtk_pnt(-5, 0, 0.5));
    auto root = prototype(0, {instance(shared, turned), instance(shared, moved)});
    walk(root, nxRoot, asmPart);

    const std::vector<std::string> lines = sent();
    // An instance gives five lines, so the transforms stand at 2 and 7. They are copied from the
    // trace itself and checked below as numbers, free of text rounding. at() throws if the trace
    // is too short.
    const std::vector<std::string> expected = {"group P1", "flags 32768", lines.at(2), "mesh P1 - 0.275591", "end",
                                               "group P2", "flags 32768", lines.at(7), "mesh P2 - 0.275591", "end"};
    EXPECT_EQ(lines, expected);
    // Divided in float and widened afterwards, as for lengthFactor, so that the exact comparison
    // of doubles holds. Dividing in double would give slightly different digits.
    const double f = double(39.37008f / 1000.0f);
    ASSERT_EQ(scene.transforms.size(), 2u);
    EXPECT_EQ(scene.transforms[0],
              (std::vector<double>{0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 10 * f, 20 * f, 30 * f, 1}));
    EXPECT_EQ(scene.transforms[1],
              (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -5 * f, 0 * f, 0.5 * f, 1}));
    // Each prototype read and ended before the next, children before the root.
    const std::vector<const Dtk_Component*> order{shared.get(), shared.get(), root.get()};
    // The shared prototype appears twice: it is read again for its second instance, not kept from
    // the first.
    EXPECT_EQ(kit->reads, order);
    EXPECT_EQ(kit->ends, order);
}

// A prototype that cannot be read, or has nothing to show, must not stop the walk: the third
// instance still arrives.
TEST_F(Walk, FailedReadSendsNothingButIsEnded) {
    NXOpen::Part* part = nxsim::createPart("p");
    auto failing = prototype(3);
    failing->readStatus = dtkErrorNotLoaded;
    auto noRoot = prototype(0);
    auto root = prototype(0, {instance(failing), instance(noRoot), instance(prototype(4))});
    walk(root, nullptr, part);
    EXPECT_EQ(meshes(sent()), Sent{"p 4"});
    // Three instanced prototypes and the root. The failed read is among them, because EndComponent
    // is due after a read whatever its status.
    EXPECT_EQ(kit->ends.size(), 4u);
    EXPECT_FALSE(failing->loaded);
}

TEST_F(Walk, InstanceWithoutPrototypeKeepsAnEmptyGroup) {
    NXOpen::Part* part = nxsim::createPart("p");
    auto empty = instance(prototype(1));
    // An instance holds its prototype as its child, so clearing the list leaves an instance that
    // refers to nothing. Its group is still opened, given a transform and closed, which keeps the
    // groups balanced for the next instance.
    empty->children.clear();
    walk(prototype(0, {empty, instance(prototype(2))}), nullptr, part);
    const std::string identity = "transform 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
    EXPECT_EQ(sent(), (std::vector<std::string>{"group p", "flags 32768", identity, "end", "group p", "flags 32768",
                                                identity, "mesh p - 2", "end"}));
}

// ---- update-object links -------------------------------------------------------

class Links : public Walk {
protected:
    void SetUp() override {
        Walk::SetUp();
        asmPart = nxsim::createPart("asm");
        auto* manager = NXOpen::Session::GetSession()->UserDefinedClassManager();
        auto* udoClass = manager->CreateUserDefinedObjectClass("Quorvex_Update_UDO", "Quorvex");
        udo = asmPart->UserDefinedObjectManager()->CreateUserDefinedObject(udoClass);
        // With an update object set, the walk writes links to it; the other fixtures leave this
        // unset.
        translator.updateObject = udo;
    }
    NXOpen::Part* asmPart = nullptr;
    UserDefinedObject* udo = nullptr;
};

// A link is looked up by its object before one is added, so the second walk adds none. X1 is
// paired and walked, but has no part and so gets no link of type 1.
TEST_F(Links, PrototypesVisitedWithAPartAreLinkedOnce) {
    NxComponent* nxRoot = nxsim::setRootComponent(asmPart, "ASM");
    NxComponent* a1 = nxsim::addComponent(nxRoot, "A1", nxsim::createPart("a"));
    NxComponent* x1 = nxsim::addComponent(nxRoot, "X1", nullptr);  // part not loaded
    // Status 5 differs from the 0 that the walk writes, so the check below can tell a rewritten
    // link from one left untouched.
    udo->SetLinks(UserDefinedObject::LinkTypeType1, {{a1, 5}});
    udo->SetLinks(UserDefinedObject::LinkTypeType2, {{x1, 9}});
    for (int i = 0; i < 2; ++i) walk(prototype(0, {instance(prototype(1)), instance(prototype(2))}), nxRoot, asmPart);

    const auto links = udo->GetLinks(UserDefinedObject::LinkTypeType1);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].AssociatedObject, a1);  // rewritten in place
    EXPECT_EQ(links[0].Status, 0);
    EXPECT_EQ(links[1].AssociatedObject, nxRoot);
    EXPECT_EQ(links[1].Status, 0);
    // Links of the second type are not the walk's concern and have to survive it.
    EXPECT_EQ(udo->GetLinks(UserDefinedObject::LinkTypeType2).size(), 1u);
}

// Two prototypes are visited with a part but without a component. Both stand for the same null
// object, so they share a single link.
TEST_F(Links, WithoutNxComponentTheLinkCarriesNoObject) {
    translator.singlePart = true;
    walk(prototype(1, {instance(prototype(2))}), nullptr, asmPart, true);
    const auto links = udo->GetLinks(UserDefinedObject::LinkTypeType1);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].AssociatedObject, nullptr);
    EXPECT_EQ(links[0].Status, 0);
}

// ---- names ---------------------------------------------------------------------

TEST_F(Walk, NamesLongerThan1023BytesAreKeptWhole) {
    const std::string leaf(1500, 'l');
    // 1200 bytes and a two-byte UTF-8 character at the very end, so a cut anywhere would lose or
    // split it.
    const std::string display = std::string(1200, 'd') + "\xC3\xA9";
    NXOpen::Part* asmPart = nxsim::createPart("asm");
    NxComponent* nxRoot = nxsim::setRootComponent(asmPart, "ASM");
    nxsim::addComponent(nxRoot, display, nxsim::createPart(leaf));
    // The selection must match the whole part name: with a shortened leaf name nothing would be
    // selected and no mesh sent.
    manualSelection.insert(leaf);
    translator.mode = ExportManualUpdate;
    walk(prototype(0, {instance(prototype(6))}), nxRoot, asmPart);
    EXPECT_EQ(meshes(sent()), Sent{display + " 6"});
    EXPECT_EQ(historyCounts.count(leaf), 1u);
}

// ---- node trees ----------------------------------------------------------------

struct NodeCase {
    const char* what;
    // A function rather than a finished tree, so the nodes are made inside the running test and
    // not when the cases are registered.
    std::function<Dtk_NodePtr()> tree;
    std::vector<std::string> sent;
};

class Nodes : public Walk, public ::testing::WithParamInterface<NodeCase> {};

// The whole trace is compared, not just the meshes. The root prototype is no instance, so no group
// lines are expected around its meshes.
TEST_P(Nodes, SendWhatTheNodesShowWithTheirColour) {
    const NodeCase& c = GetParam();
    NXOpen::Part* part = nxsim::createPart("p");
    auto proto = prototype(0);
    proto->rootNode = c.tree();
    walk(proto, nullptr, part);
    EXPECT_EQ(sent(), c.sent);
}

// Node information with a blanking status: 1 hides the node with its subtree, 2 hides its own
// geometry only.
Dtk_InfoPtr blanked(int status, int colour = -1) {
    Dtk_InfoPtr record = info(colour);
    record->SetBlankedStatus(status);
    return record;
}
// The face's tag comes back as the last number of the mesh line, which shows which body was sent.
Dtk_BodyPtr oneFace(int tag) { return body({{face(tag)}}); }

// A mesh line reads name, appearance, tag. The appearance is c with a colour id, r with a render
// information id, or "-" when neither is given.
INSTANTIATE_TEST_SUITE_P(
    Cases, Nodes,
    ::testing::Values(NodeCase{"blanked 1 skips the node and all below",
                               [] { return node(Node::BodyType, blanked(1), {meshNode(2)}); },
                               {}},
                      NodeCase{"blanked 2 skips only the node's own geometry",
                               [] {
                                   // The hidden body still passes its colour on: the child has
                                   // none of its own and arrives as c4.
                                   auto n = bodyNode(oneFace(1), blanked(2, 4));
                                   n->children = {meshNode(2)};
                                   return n;
                               },
                               {"mesh p c4 2"}},
                      NodeCase{"infinite geometry: no body, children walked",
                               [] {
                                   Dtk_InfoPtr record = walktest::info();
                                   record->SetInfiniteGeometryFlag(1);
                                   auto n = bodyNode(oneFace(1), record);
                                   n->children = {bodyNode(oneFace(2))};
                                   return n;
                               },
                               {"mesh p - 2"}},
                      NodeCase{"render information wins over colour; children inherit the pair",
                               [] {
                                   // Colour 5 and render information 7 travel down together, and
                                   // render information wins, giving r7. The second child's own
                                   // colour 3 replaces the inherited pair as a whole, so it is
                                   // sent as c3 and not r7.
                                   return node(Node::VirtualType, walktest::info(5, 7),
                                               {meshNode(1), meshNode(2, walktest::info(3)), bodyNode(oneFace(3))});
                               },
                               {"mesh p r7 1", "mesh p c3 2", "mesh p r7 3"}},
                      NodeCase{"a node without information is shown",
                               [] {
                                   return node(Node::VirtualType, nullptr, {bodyNode(oneFace(8)), meshNode(9)});
                               },
                               {"mesh p - 8", "mesh p - 9"}},
                      NodeCase{"nodes of other kinds carry no geometry of their own",
                               [] {
                                   // The mesh placed on this node is not sent, but its colour 6
                                   // still reaches the child.
                                   auto n = node(Node::AnnotationSetType, walktest::info(6));
                                   n->mesh = taggedMesh(1);
                                   n->children = {meshNode(2)};
                                   return n;
                               },
                               {"mesh p c6 2"}}),
    [](const ::testing::TestParamInfo<NodeCase>& p) { return "Case" + std::to_string(p.index); });

}  // namespace
}  // namespace walktest
