// The kit session of translate: start repeats, tessellator start and
// settings, document, the three failure messages, single parts, and what
// is ended when an exception leaves the walk.
#include <cstdlib>

#include <NXOpen/NXOpenAll.hxx>

#include "KitSession.h"
#include "walk_fixture.h"

namespace walktest {
namespace {

typedef std::vector<std::string> Lines;

const char* const kJt = "/tmp/part.jt";

class Session : public Translator {
protected:
    void SetUp() override {
        Translator::SetUp();
        // The value is copied because the setenv below may overwrite the storage that getenv
        // points to. A null oldTmpdir means the variable was unset, which TearDown must tell apart
        // from an empty value.
        if (const char* old = std::getenv("TMPDIR")) oldTmpdir.reset(new std::string(old));
        setenv("TMPDIR", "/tmp/kit-work", 1);
        // Records the requested waits instead of sleeping. The lambda holds this, so TearDown has
        // to take the hook out before the fixture object goes away.
        setKitStartSleep([this](uint32_t ms) { sleeps.push_back(ms); });
        displayPart = nxsim::createPart("asm");
        workPart = displayPart;
    }
    void TearDown() override {
        setKitStartSleep(nullptr);
        if (oldTmpdir)
            setenv("TMPDIR", oldTmpdir->c_str(), 1);
        else
            unsetenv("TMPDIR");
        Translator::TearDown();
    }

    // Reads displayPart and workPart at the time of the call, so a test can replace workPart
    // between two runs of the same translator.
    bool translate(ExportMode mode = ExportRender, bool hadScene = false, double quality = 0.2) {
        ExportSettings settings;
        settings.tessellationQuality = quality;
        return translator.translate(displayPart, workPart, kJt, settings, mode, wrapper.get(), hadScene);
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& box : nxsim::messageBoxes())
            out.push_back(box.title + "|" + std::to_string(box.type) + "|" + box.text);
        return out;
    }
    static std::string failure(const std::string& line) {
        return "Quorvex plugin|0|" + line + "\nPlease contact Quorvex support at support@quorvex.example.";
    }

    std::unique_ptr<std::string> oldTmpdir;
    std::vector<uint32_t> sleeps;
    NXOpen::Part* displayPart = nullptr;
    NXOpen::Part* workPart = nullptr;
};

TEST_F(Session, StartRepeatsWhileBusyAtMostTenTimes) {
    struct Case {
        std::vector<Dtk_ErrorStatus> script;
        int starts;
        size_t sleeps;
        bool opened;
    };
    // A status of -2 is tried again at most ten times, so 11 starts is the limit. With twelve
    // times -2 the last entry stays unread, which shows that the limit, not the end of the script,
    // stops the loop. A different failure such as -3 ends the repeats at once, and an empty script
    // succeeds at the first start.
    const std::vector<Case> cases = {
        {{}, 1, 0, true},
        {{-2, 0}, 2, 1, true},
        {{-2, -2, -2, -2, -2, -2, -2, -2, -2, -2, 0}, 11, 10, true},
        {std::vector<Dtk_ErrorStatus>(12, -2), 11, 10, false},
        {{-2, -3}, 2, 1, false},
        {{-7}, 1, 0, false},
    };
    for (const Case& c : cases) {
        freshKit();
        kit->startScript = c.script;
        // The file is known but has no document, so translate returns false even after a good
        // start. The rows differ in whether the kit got as far as opening the file.
        kit->AddFile(kJt, nullptr);
        sleeps.clear();
        nxsim::clearMessageBoxes();
        EXPECT_FALSE(translate());
        EXPECT_EQ(kit->starts, c.starts);
        EXPECT_EQ(sleeps, std::vector<uint32_t>(c.sleeps, 100u));
        EXPECT_EQ(kit->opened.size(), c.opened ? 1u : 0u);
        EXPECT_EQ(kit->startFolders.front(), "/tmp/kit-work/");
        if (!c.opened) {
            // The message carries the status of the last start made: for {-2, -3} that is
            // script[1], -3. The row with an empty script has opened set, so it does not reach
            // this index.
            const int last = c.script[size_t(c.starts - 1)];
            EXPECT_EQ(messages(), Lines{failure("Import library initialization error: " + std::to_string(last))});
            EXPECT_TRUE(kit->stops.empty());  // nothing was started
        }
    }
}

TEST_F(Session, TessellatorStartFailsOnlyWithMinus4) {
    kit->AddFile(kJt, nullptr);
    kit->tessellatorStartStatus = -4;
    EXPECT_FALSE(translate());
    EXPECT_EQ(messages(), Lines{failure("Tessellation library failure: -4")});
    // The kit session was already running when the tessellator failed to start, so it still has to
    // be stopped, once.
    EXPECT_EQ(kit->stops, std::vector<int>{1});
    EXPECT_TRUE(kit->opened.empty());
    EXPECT_EQ(Dtk_API::GetAPI(), nullptr);

    nxsim::clearMessageBoxes();
    freshKit();
    auto doc = Dtk_Make<dtk::mem::Document>();
    doc->root = prototype(0);
    kit->AddFile(kJt, doc);
    // A different negative status is no failure: with -24 the run goes on and shows no message
    // box.
    kit->tessellatorStartStatus = -24;
    EXPECT_TRUE(translate());
    EXPECT_EQ(messages(), Lines{});
}

TEST_F(Session, TessellatorSettingsFollowTheQuality) {
    struct Case {
        double quality;
        float linear, angular;
    };
    // The values fit linear = 1 / (1 + 500 * q * q) and angular = atan(1 / (0.05 + 50 * q)). For q
    // = 0.2 that is 1 / 21 = 0.047619 and atan(1 / 10.05) = 0.099176. Both shrink as the quality
    // rises.
    const std::vector<Case> cases = {
        {0.0, 1.0f, 1.5208379f},
        {0.05, 0.44444445f, 0.37372681f},
        {0.2, 0.047619049f, 0.099176042f},
        {0.5, 0.0079365084f, 0.039898977f},
        {1.0, 0.0019960080f, 0.019977363f},
    };
    for (const Case& c : cases) {
        freshKit();
        auto doc = Dtk_Make<dtk::mem::Document>();
        doc->root = prototype(0);
        kit->AddFile(kJt, doc);
        EXPECT_TRUE(translate(ExportRender, false, c.quality));
        const auto& calls = kit->tessellatorCalls;
        ASSERT_EQ(calls.size(), 6u);
        const std::vector<std::string> names{"start",  "tolerance",     "max length", "angular tolerance",
                                             "switch", "discretization"};
        for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(calls[i].name, names[i]);
        EXPECT_EQ(calls[0].value, 0.05);
        // The literal is a float widened to double and the comparison is exact, so a value such as
        // 1 / 21 kept in double precision would not match.
        EXPECT_EQ(calls[1].value, double(c.linear)) << c.quality;
        EXPECT_EQ(calls[2].value, 100.0);
        EXPECT_EQ(calls[3].value, double(c.angular)) << c.quality;
        EXPECT_EQ(calls[4].value, 0.0);
        EXPECT_EQ(calls[5].value, 1.0);
    }
}

TEST_F(Session, DocumentFailuresAreReportedAndEndTheSession) {
    struct Case {
        bool known;
        Dtk_ErrorStatus status;
        bool withDocument;
        const char* line;
    };
    // Three ways to fail: success without a document, a document handed over with a bad status,
    // and a file the kit does not know, which yields -7. Neither a good status nor a document is
    // enough alone.
    for (const Case& c : {Case{true, 0, false, "Jt import failed: 0"}, Case{true, -7, true, "Jt import failed: -7"},
                          Case{false, 0, false, "Jt import failed: -7"}}) {
        freshKit();
        nxsim::clearMessageBoxes();
        if (c.known) {
            auto doc = Dtk_Make<dtk::mem::Document>();
            doc->root = prototype(1);
            kit->AddFile(kJt, c.withDocument ? Dtk_MainDocPtr(doc) : nullptr, c.status);
        }
        EXPECT_FALSE(translate());
        EXPECT_EQ(messages(), Lines{failure(c.line)});
        EXPECT_EQ(kit->stops, std::vector<int>{1});
        // No document was accepted, so none may be ended, not even the one delivered with -7.
        EXPECT_EQ(kit->documentsEnded, 0);
        EXPECT_TRUE(kit->reads.empty());
    }
}

TEST_F(Session, AssemblyIsWalkedFromNxRootAndEverythingEnded) {
    NXOpen::Assemblies::Component* nxRoot = nxsim::setRootComponent(displayPart, "ASM");
    nxsim::addComponent(nxRoot, "A1", nxsim::createPart("a"));
    auto doc = Dtk_Make<dtk::mem::Document>();
    doc->root = prototype(100, {instance(prototype(1))});
    kit->AddFile(kJt, doc);
    // A work part outside the assembly shows that the walk starts from the display part's root
    // component, while translator.workPart still receives the part passed in.
    workPart = nxsim::createPart("elsewhere");

    EXPECT_TRUE(translate(ExportUpdate, true));
    EXPECT_FALSE(translator.singlePart);
    EXPECT_EQ(translator.workPart, workPart);
    EXPECT_EQ(translator.mode, ExportUpdate);
    EXPECT_TRUE(translator.rendererHadScene);
    EXPECT_TRUE(translator.includeNurbs);
    // New history counts: the root's prototype visit takes its part's, the
    // instance visit takes a's, so only the root counts as changed.
    EXPECT_EQ(meshes(sent()), Lines{"ASM 100"});
    EXPECT_EQ(kit->documentsEnded, 1);
    EXPECT_EQ(kit->stops, std::vector<int>{1});
    EXPECT_EQ(Dtk_API::GetAPI(), nullptr);
    EXPECT_TRUE(JtReader::IsEnabled());
    EXPECT_TRUE(PsReader::IsEnabled());
    EXPECT_EQ(messages(), Lines{});

    // The translator keeps its history between runs, so the same update finds nothing changed.
    // This relies on sent() having emptied the record after the first run.
    EXPECT_TRUE(translate(ExportUpdate, true));
    EXPECT_EQ(meshes(sent()), Lines{});
}

TEST_F(Session, SinglePartIsSentInEveryMode) {
    auto doc = Dtk_Make<dtk::mem::Document>();
    doc->root = prototype(3);
    kit->AddFile(kJt, doc);
    EXPECT_TRUE(translate(ExportRender));
    sent();
    // The mesh is still named after the display part, asm, and goes out in both update modes
    // although nothing changed, unlike in the assembly above.
    workPart = nxsim::createPart("other");
    for (ExportMode mode : {ExportUpdate, ExportManualUpdate}) {
        EXPECT_TRUE(translate(mode, true));
        EXPECT_TRUE(translator.singlePart);
        EXPECT_EQ(meshes(sent()), Lines{"asm 3"}) << mode;
    }
}

// ---- exceptions leaving the walk -------------------------------------------------

// A kit node whose children cannot be listed.
class BrokenNode : public Node {
public:
    // A logic_error can be told from the runtime_error of a failing scene call, so a test sees
    // which side the exception came from.
    Dtk_NodePtr GetChild(uint32_t) const override { throw std::logic_error("kit broke"); }
};

class Escapes : public Session {
protected:
    // root prototype (mesh 100, body node) with two instances of one
    // prototype and one of a prototype with a NURBS body.
    Dtk_MainDocPtr document(bool brokenNode) {
        auto doc = Dtk_Make<dtk::mem::Document>();
        auto shared = prototype(1);
        auto withBody = prototype(0);
        withBody->rootNode = bodyNode(body({{face(2), failing()}}, {{face(4, info(3))}}));
        Dtk_SmartPtr<Component> root = prototype(100, {instance(shared), instance(withBody), instance(shared)});
        if (brokenNode) {
            auto broken = Dtk_Make<BrokenNode>();
            broken->type = Node::VirtualType;
            // With an empty list the walk would have no child to ask for, and GetChild would not
            // get to throw.
            broken->children = {meshNode(5)};
            root->rootNode = broken;
        }
        doc->root = root;
        return doc;
    }
    static Dtk_SmartPtr<Face> failing() {
        auto f = face(3);
        f->tessellationStatus = dtkErrorTessellation;
        return f;
    }
    // After an escape: session and document ended, every read ended.
    void expectEverythingEnded() {
        EXPECT_EQ(Dtk_API::GetAPI(), nullptr);
        EXPECT_EQ(kit->stops, std::vector<int>{1});
        EXPECT_EQ(kit->documentsEnded, 1);
        EXPECT_EQ(kit->reads, kit->ends);
    }
};

TEST_F(Escapes, SceneFailureAnywhereEndsTheKitAndReleasesEveryHandle) {
    // Count the scene calls of a full run, then fail at each of them.
    kit->AddFile(kJt, document(false));
    ASSERT_TRUE(translate());
    // The runs in the loop must make at least this many calls, or the last rounds would not throw.
    // A repeated ExportRender run therefore has to send as much as the first.
    const int steps = scene.steps;
    ASSERT_GT(steps, 10);
    for (int at = 1; at <= steps; ++at) {
        freshKit();
        kit->AddFile(kJt, document(false));
        scene.steps = 0;
        scene.throwAt = at;
        EXPECT_THROW(translate(), std::runtime_error) << at;
        expectEverythingEnded();
        // The kit holds the document, so it has to go before the live objects are counted.
        kit.reset();
        EXPECT_EQ(Dtk_Object::LiveCount(), liveBefore) << at;
    }
}

TEST_F(Escapes, KitFailureInTheNodeTreeReachesTheCaller) {
    kit->AddFile(kJt, document(true));
    EXPECT_THROW(translate(), std::logic_error);
    expectEverythingEnded();
    kit.reset();
    EXPECT_EQ(Dtk_Object::LiveCount(), liveBefore);
}

TEST_F(Escapes, NextTranslationStartsAfresh) {
    kit->AddFile(kJt, document(true));
    EXPECT_THROW(translate(), std::logic_error);
    // Swaps the document inside the same kit, so the kit's counters run on: one start for the
    // failed run and one for this.
    kit->files[kJt].document = document(false);
    EXPECT_TRUE(translate());
    EXPECT_EQ(kit->starts, 2);
    EXPECT_EQ(messages(), Lines{});
}

}  // namespace
}  // namespace walktest
