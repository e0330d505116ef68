// Bodies and face groups: batches per lump and open shell, groups in key
// order, joint then face-by-face tessellation, the whole-body pass, the
// comment line of a thrown tessellation, NURBS groups.
#include "walk_fixture.h"

namespace walktest {
namespace {

typedef std::vector<std::string> Lines;

// Sends one body at a time and compares the resulting calls as lines of text. Several tests send
// more than one body, so they count on sent() giving only the lines since the last send.
class Bodies : public Translator {
protected:
    void SetUp() override {
        Translator::SetUp();
        startKit();
    }
    // The defaults mean that nothing is inherited, so a face without a colour of its own comes out
    // under the key "-".
    Lines send(Dtk_BodyPtr b, int colour = -1, int render = 0) {
        translator.sendBody(std::move(b), colour, render, "obj");
        return sent();
    }
};

// This status fails the face in the joint pass and again alone, so it never gets a mesh.
Dtk_SmartPtr<Face> failing(int tag, Dtk_InfoPtr record = nullptr) {
    auto f = face(tag, std::move(record));
    f->tessellationStatus = dtkErrorTessellation;
    return f;
}
// Spoils the joint pass for its whole group, but the face succeeds when tessellated alone.
Dtk_SmartPtr<Face> jointOnlyFails(int tag) {
    auto f = face(tag);
    f->jointStatus = dtkErrorTessellation;
    return f;
}

// The groups come out as no colour, colours 2 and 5, then render ids 5 and 7, whatever the order
// of the faces. Face 5 has both colour 4 and render id 7, and the render id wins. Faces 3 and 6
// share colour 5 and therefore one mesh.
TEST_F(Bodies, GroupsGoInColorKeyOrderRenderBeforeColourForFaces) {
    auto b = body(
        {{face(1, info(-1, 5)), face(2), face(3, info(5)), face(4, info(2)), face(5, info(4, 7)), face(6, info(5))}});
    EXPECT_EQ(send(b), (Lines{"mesh obj - 2", "mesh obj c2 4", "mesh obj c5 3,6", "mesh obj r5 1", "mesh obj r7 5"}));
    // One joint call for each of the five keys; no group needed the face-by-face fallback.
    EXPECT_EQ(kit->faceListTessellations, 5);
    EXPECT_EQ(kit->faceTessellations, 0);
    EXPECT_EQ(kit->bodyTessellations, 0);
}

TEST_F(Bodies, FacesWithoutColourTakeTheInheritedKeyNotTheBodys) {
    struct Case {
        int colour, render;
        const char* key;
    };
    for (const Case& c : {Case{-1, 0, "-"}, Case{3, 0, "c3"}, Case{-1, 8, "r8"}}) {
        auto b = body({{face(1)}});
        // Colour 9 would show as c9 if a face took its key from the body.
        b->info = info(9);
        EXPECT_EQ(send(b, c.colour, c.render), Lines{std::string("mesh obj ") + c.key + " 1"});
    }
}

// The faces all share the key "-", yet three meshes come out, because groups are not merged across
// batches. The empty open shell adds no line.
TEST_F(Bodies, EveryLumpAndOpenShellIsABatchOfItsOwn) {
    auto b = body({{face(1)}, {face(2), face(3)}}, {{face(4)}, {}});
    EXPECT_EQ(send(b), (Lines{"mesh obj - 1", "mesh obj - 2,3", "mesh obj - 4"}));
}

// With no batch there is no failed status, so the whole-body pass does not start and the body's
// mesh 9 stays unsent.
TEST_F(Bodies, NeitherLumpsNorOpenShellsSendsNothing) {
    auto b = body({});
    b->meshes = {taggedMesh(9)};
    EXPECT_EQ(send(b), Lines{});
    EXPECT_EQ(kit->bodyTessellations, 0);
}

// Face 2 fails the joint pass, so all three faces are tessellated singly and give three meshes
// instead of one "1,2,3". Mesh 90 would appear if the fallback counted as a failure.
TEST_F(Bodies, JointFailureFallsBackToFacesAndTheBatchStaysGood) {
    auto b = body({{face(1), jointOnlyFails(2), face(3)}});
    b->meshes = {taggedMesh(90)};
    EXPECT_EQ(send(b), (Lines{"mesh obj - 1", "mesh obj - 2", "mesh obj - 3"}));
    EXPECT_EQ(kit->faceTessellations, 3);
    EXPECT_EQ(kit->bodyTessellations, 0);
}

// Faces 1 and 3 are already sent when face 2 fails; they are not taken back, and the body's meshes
// follow them.
TEST_F(Bodies, AFaceFailingAloneInTheLastBatchStartsTheWholeBodyPass) {
    auto b = body({{face(1), failing(2), face(3)}});
    b->info = info(9);
    b->meshes = {taggedMesh(90), taggedMesh(91)};
    // The body's own colour serves the whole-body pass only.
    EXPECT_EQ(send(b), (Lines{"mesh obj - 1", "mesh obj - 3", "mesh obj c9 90", "mesh obj c9 91"}));
}

TEST_F(Bodies, OnlyTheLastBatchDecidesTheWholeBodyPass) {
    // The second lump succeeds, and its status replaces the failure of the first, so mesh 90 is
    // not sent.
    auto earlierFails = body({{failing(1)}, {face(2)}});
    earlierFails->meshes = {taggedMesh(90)};
    EXPECT_EQ(send(earlierFails), Lines{"mesh obj - 2"});

    // Open shells come after the lumps, so the failing one is the last batch. Its whole-body mesh
    // carries the body's render id 4.
    auto openShellFails = body({{face(1)}}, {{failing(2)}});
    openShellFails->meshes = {taggedMesh(90)};
    openShellFails->info = info(-1, 4);
    EXPECT_EQ(send(openShellFails), (Lines{"mesh obj - 1", "mesh obj r4 90"}));

    auto wholeFails = body({{failing(1)}});
    wholeFails->meshes = {taggedMesh(90)};
    wholeFails->tessellationStatus = dtkErrorTessellation;
    EXPECT_EQ(send(wholeFails), Lines{});
    // One pass for openShellFails and one for wholeFails, counted although the latter sent
    // nothing; earlierFails had none.
    EXPECT_EQ(kit->bodyTessellations, 2);
}

TEST_F(Bodies, ThrownTessellationsLeaveOneCommentEach) {
    auto jointThrows = face(1);
    jointThrows->throwMessage = "joint broke";
    // Thrown by the joint pass and again alone: two comments, face skipped.
    auto b = body({{face(2), jointThrows}});
    b->meshes = {taggedMesh(90)};
    EXPECT_EQ(send(b), (Lines{"comment //Caught exception while tessellating: joint broke\n", "mesh obj - 2",
                              "comment //Caught exception while tessellating: joint broke\n", "mesh obj - 90"}));

    // The face fails by status without throwing, so the single comment comes from the whole-body
    // pass.
    auto whole = body({{failing(1)}});
    whole->meshes = {taggedMesh(90)};
    whole->throwMessage = "body broke";
    EXPECT_EQ(send(whole), Lines{"comment //Caught exception while tessellating: body broke\n"});
}

// Used as a format, the message would read arguments that do not exist. It has to arrive character
// for character, percent signs included.
TEST_F(Bodies, CommentTextIsNeverAFormat) {
    auto f = face(1);
    f->throwMessage = "%s%n 100%";
    auto b = body({{f}});
    b->tessellationStatus = dtkErrorTessellation;
    const Lines lines = send(b);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "comment //Caught exception while tessellating: %s%n 100%\n");
}

TEST_F(Bodies, WithNurbsEachGroupIsAGroupOfItsMeshAndFaces) {
    translator.includeNurbs = true;
    auto b = body({{face(1, info(4)), failing(2), face(3)}});
    // Face 2 fails its batch; this keeps a whole-body pass from adding meshes to the expected
    // lines.
    b->tessellationStatus = dtkErrorTessellation;
    // In the group without colour only face 3 has a mesh, but faces 2 and 3 both have a NURBS
    // line.
    EXPECT_EQ(send(b), (Lines{"group obj", "flags 66560", "mesh obj - 3", "nurbs obj -", "nurbs obj -", "end",
                              "group obj", "flags 66560", "mesh obj c4 1", "nurbs obj c4", "end"}));
    // Failing faces too keep their group and NURBS object.
    EXPECT_EQ(send(body({{failing(5, info(6))}})), (Lines{"group obj", "flags 66560", "nurbs obj c6", "end"}));
}

// The status is 0 when every face got its mesh, even through the fallback, and -1002 once a face
// fails alone. sendFaceGroups also empties the map it is given, whatever the status.
TEST_F(Bodies, FaceGroupStatus) {
    struct Case {
        const char* what;
        std::vector<Dtk_FacePtr> faces;
        int status;
    };
    auto throwing = face(3);
    throwing->throwMessage = "x";
    const std::vector<Case> cases = {
        {"empty", {}, 0},
        {"all together", {face(1), face(2)}, 0},
        {"all alone", {jointOnlyFails(1), face(2)}, 0},
        {"one fails alone", {face(1), failing(2)}, -1002},
        {"one throws alone", {face(1), throwing}, -1002},
    };
    for (const Case& c : cases) {
        FaceGroups groups;
        // One common key puts all faces of a case into the same joint pass.
        for (const auto& f : c.faces) groups[ColorKey{-1, false}].push_back(f);
        EXPECT_EQ(translator.sendFaceGroups(groups, "obj"), c.status) << c.what;
        EXPECT_TRUE(groups.empty()) << c.what;
    }
}

// The inner block drops the test's own body first. Then the session and the kit go, so a count
// above liveBefore means that some handle was kept.
TEST_F(Bodies, EveryHandleIsReleased) {
    {
        auto b = body({{face(1), failing(2)}}, {{face(3)}});
        b->meshes = {taggedMesh(90)};
        send(b);
    }
    Dtk_API* api = Dtk_API::GetAPI();
    Dtk_API::StopAPI(api);
    kit.reset();
    EXPECT_EQ(Dtk_Object::LiveCount(), liveBefore);
}

}  // namespace
}  // namespace walktest
