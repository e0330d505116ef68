// The walk over what the OpenCASCADE kit reads from the JT replacement's
// file of a STEP assembly opened in the NX replacement: kit and NX
// components pair up on a real document, and an update sends the modified
// part once per instance.
#include <cstdio>
#include <unistd.h>

#include <nxsim/step.hxx>

#include "sample_step.h"
#include "walk_fixture.h"

// OpenCASCADE keeps a few process-wide tables to the end of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libTK\n"; }

namespace walktest {
namespace {

typedef std::vector<std::string> Lines;

class OcctWalk : public ::testing::Test {
protected:
    void SetUp() override {
        nxsim::reset();
        folder = "/tmp/walk-occt-" + std::to_string(getpid());
        ASSERT_EQ(std::system(("mkdir -p " + folder).c_str()), 0);
        const std::string step = folder + "/sample.step";
        ASSERT_EQ(occt_samples::writeSampleAssembly(step, false), 0);
        part = nxsim::openStepPart(step);
        jt = folder + "/sample.jt";
        nxsim::writeXcafJt(nxsim::JtExport{part, jt, nullptr});
        Dtk_SelectBackend("occt");
        wrapper.reset(new tav::tavSceneapi_oo(&factory));
    }
    void TearDown() override {
        Dtk_SelectBackend("");
        std::remove(jt.c_str());
        std::remove((folder + "/sample.step").c_str());
        rmdir(folder.c_str());
        nxsim::reset();
    }
    Lines translate(ExportMode mode, bool hadScene) {
        scene.calls.clear();
        SceneTranslator translator(changes, 1000.0f, nullptr, NXOpen::UI::GetUI());
        ExportSettings settings;
        settings.includeNurbs = false;
        EXPECT_TRUE(translator.translate(part, part, jt.c_str(), settings, mode, wrapper.get(), hadScene));
        EXPECT_EQ(Dtk_API::GetAPI(), nullptr);
        return trace(scene.calls);
    }
    static Lines groupsOf(const Lines& lines) {
        Lines out;
        for (const std::string& line : lines)
            if (line.compare(0, 6, "group ") == 0) out.push_back(line.substr(6));
        return out;
    }
    static Lines meshNames(const Lines& lines) {
        Lines out;
        for (const std::string& line : meshes(lines)) out.push_back(line.substr(0, line.find(' ')));
        return out;
    }

    std::string folder, jt;
    NXOpen::Part* part = nullptr;
    RecordingScene scene;
    RecordingFactory factory{&scene};
    std::unique_ptr<tav::tavSceneapi_oo> wrapper;
    ChangeLog changes;
};

TEST_F(OcctWalk, RenderThenUpdateOfOnePart) {
    const Lines render = translate(ExportRender, false);
    EXPECT_TRUE(nxsim::messageBoxes().empty());
    // Cover is blanked in NX and so not in the file: the kit's children
    // pair with NX's visible ones.
    EXPECT_EQ(groupsOf(render), (Lines{"Base", "Plate", "Bolt-1", "Bolt-2", "Bracket", "Knob", "Bolt-3"}));
    EXPECT_EQ(meshNames(render), (Lines{"Plate", "Bolt-1", "Bolt-2", "Bracket", "Bracket", "Knob", "Knob", "Bolt-3"}));

    // Components named after their parts count as changed at every update.
    const Lines sameNames{"Plate", "Bracket", "Bracket", "Knob", "Knob"};
    const Lines unchanged = translate(ExportUpdate, true);
    EXPECT_EQ(groupsOf(unchanged), groupsOf(render));
    EXPECT_EQ(meshNames(unchanged), sameNames);

    changes.modifiedNames.insert("Bolt");
    const Lines bolts = translate(ExportUpdate, true);
    EXPECT_EQ(groupsOf(bolts), groupsOf(render));
    EXPECT_EQ(meshNames(bolts), meshNames(render));
}

}  // namespace
}  // namespace walktest
