// STEP files opened as NX parts, and the displayed part written as binary XCAF.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include <nxsim/step.hxx>

#include "dtk_occt/occt_doc.h"
#include "sample_step.h"

namespace {

using namespace NXOpen;
using Assemblies::Component;

// Keeps the order of the children, so the comparisons below check order as well as names.
std::vector<std::string> childNames(const Component* component) {
    std::vector<std::string> names;
    for (const Component* child : component->GetChildren()) names.push_back(child->DisplayName().GetUTF8Text());
    return names;
}

const Part* partOf(const Component* component) { return dynamic_cast<const Part*>(component->Prototype()); }

// The sample files are written once for the suite, while the session is reset around each test, so
// leaf names from one test are free again in the next.
class StepPart : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp writes the final name into its argument, so this has to be an array and not a
        // pointer to a literal.
        char name[] = "/tmp/nxopen_step_test_XXXXXX";
        folder_ = mkdtemp(name);
        // The flag chooses inches as the length unit of the file; the assembly is the same.
        ASSERT_EQ(0, occt_samples::writeSampleAssembly(folder_ + "/sample.step", false));
        ASSERT_EQ(0, occt_samples::writeSampleAssembly(folder_ + "/sample_inch.step", true));
    }
    static void TearDownTestSuite() { std::system(("rm -rf '" + folder_ + "'").c_str()); }
    void SetUp() override { nxsim::reset(); }
    void TearDown() override { nxsim::reset(); }

    static std::string path(const std::string& name) { return folder_ + "/" + name; }

    // The displayed part through the session's JT creator, read back as the kit reads it.
    std::unique_ptr<dtk_occt::Document> exportJt(const std::string& name) {
        JtCreator* creator = Session::GetSession()->PvtransManager()->CreateJtCreator();
        creator->SetOutputJtFile(path(name));
        creator->Commit();
        creator->Destroy();
        std::unique_ptr<dtk_occt::Document> document;
        // ASSERT can't be used in a function that returns a value, so callers check the pointer
        // before they use it.
        EXPECT_EQ(dtk_occt::DocStatus::Ok, dtk_occt::Document::open(path(name), document));
        return document;
    }

    static std::string folder_;
};

std::string StepPart::folder_;

TEST_F(StepPart, AssemblyTreeBecomesTheComponentTree) {
    struct Case {
        const char* file;
        BasePart::Units units;
    };
    for (const Case& c :
         {Case{"sample.step", BasePart::UnitsMillimeters}, Case{"sample_inch.step", BasePart::UnitsInches}}) {
        SCOPED_TRACE(c.file);
        // Without this the second file would find "Sample" taken and its top part would be named
        // "Sample_2".
        nxsim::reset();
        Part* top = nxsim::openStepPart(path(c.file));
        ASSERT_NE(nullptr, top);
        EXPECT_EQ(top, Session::GetSession()->Parts()->Display());
        EXPECT_EQ(top, Session::GetSession()->Parts()->Work());
        // The name comes from the shape in the file; the file's stem would give "sample" with a
        // small s.
        EXPECT_STREQ("Sample", top->Leaf().GetUTF8Text());

        const Component* root = top->ComponentAssembly()->RootComponent();
        ASSERT_NE(nullptr, root);
        EXPECT_EQ(top, partOf(root));
        // Cover is in the tree although it is hidden: opening keeps hidden occurrences and only
        // blanks them. The indexes below follow this order, with Cover at 3 and Bolt-3 at 4.
        EXPECT_EQ((std::vector<std::string>{"Base", "Bracket", "Knob", "Cover", "Bolt-3"}), childNames(root));
        const std::vector<Component*> children = root->GetChildren();
        EXPECT_EQ((std::vector<std::string>{"Plate", "Bolt-1", "Bolt-2"}), childNames(children[0]));
        EXPECT_TRUE(children[3]->IsBlanked());
        for (size_t i : {0, 1, 2, 4}) EXPECT_FALSE(children[i]->IsBlanked()) << i;

        // One part per distinct shape: the three bolts share one.
        const Part* bolt = partOf(children[4]);
        ASSERT_NE(nullptr, bolt);
        EXPECT_STREQ("Bolt", bolt->Leaf().GetUTF8Text());
        // The pointers are compared, because a second bolt part would show up as another object
        // named "Bolt_2".
        EXPECT_EQ(bolt, partOf(children[0]->GetChildren()[1]));
        EXPECT_EQ(bolt, partOf(children[0]->GetChildren()[2]));
        // The root and its eight occurrences are nine components; three of them are bolts sharing
        // one part, which leaves these seven.
        for (const char* leaf : {"Sample", "Base", "Plate", "Bolt", "Bracket", "Knob", "Cover"}) {
            const Part* part = nxsim::findPart(leaf);
            ASSERT_NE(nullptr, part) << leaf;
            EXPECT_EQ(c.units, part->PartUnits()) << leaf;
            EXPECT_EQ(1u, part->GetHistoryInformation().size()) << leaf;
            EXPECT_EQ(path(c.file), nxsim::partSourceFile(part)) << leaf;
        }
    }
}

TEST_F(StepPart, JtCommitWritesWhatNxShowsAsBinaryXcaf) {
    Part* top = nxsim::openStepPart(path("sample.step"));
    const std::vector<Component*> children = top->ComponentAssembly()->RootComponent()->GetChildren();
    // One component is suppressed and one blanked, on different levels, to cover both ways of
    // hiding; Cover adds one blanked by the file itself.
    nxsim::setSuppressed(children[2], true);                 // Knob
    nxsim::setBlanked(children[0]->GetChildren()[1], true);  // Bolt-1

    std::unique_ptr<dtk_occt::Document> document = exportJt("out.jt");
    ASSERT_TRUE(document);
    std::ifstream head(path("out.jt"), std::ios::binary);
    std::string magic(8, '\0');
    head.read(&magic[0], 8);
    EXPECT_EQ("QVXJTDOC", magic);  // the kit's checked form of a binary XCAF document

    ASSERT_EQ(1u, document->roots().size());
    // The document is a set of tables linked by index: a root is a prototype, a prototype lists
    // its instances, and an instance names its prototype.
    const auto& prototypes = document->prototypes();
    const auto& instances = document->instances();
    const dtk_occt::Prototype& root = prototypes[static_cast<size_t>(document->roots()[0])];
    EXPECT_EQ("Sample", root.name);
    std::vector<std::string> names;
    for (int i : root.instances) names.push_back(instances[static_cast<size_t>(i)].name);
    // Blanked Cover and suppressed Knob are not shown, so not written.
    EXPECT_EQ((std::vector<std::string>{"Base", "Bracket", "Bolt-3"}), names);

    // Index 0 is Base. Bolt-1 is missing from it while Bolt-2 and Bolt-3 are written, although all
    // three share one part: hiding belongs to the occurrence.
    const dtk_occt::Instance& base = instances[static_cast<size_t>(root.instances[0])];
    names.clear();
    for (int i : prototypes[static_cast<size_t>(base.prototype)].instances)
        names.push_back(instances[static_cast<size_t>(i)].name);
    EXPECT_EQ((std::vector<std::string>{"Plate", "Bolt-2"}), names);

    // Placements, part colours and the bracket's red top face come through.
    const dtk_occt::Instance& bracket = instances[static_cast<size_t>(root.instances[1])];
    // Index 1 is Bracket. Its offset reaches the output only through the component's entry in
    // componentLabels, and would be 0, 0, 0 without it.
    EXPECT_NEAR(35.0, bracket.placement.TranslationPart().X(), 1e-9);
    EXPECT_NEAR(25.0, bracket.placement.TranslationPart().Y(), 1e-9);
    EXPECT_NEAR(5.0, bracket.placement.TranslationPart().Z(), 1e-9);
    const dtk_occt::Prototype& bracketPart = prototypes[static_cast<size_t>(bracket.prototype)];
    ASSERT_TRUE(bracketPart.hasStyle);
    const auto& colours = document->colours();
    EXPECT_EQ((dtk_occt::Rgba{200, 200, 200, 255}), colours.at(static_cast<size_t>(bracketPart.style.colorId)));
    // Exactly one is expected: 0 would mean that face colours were lost, more than one that the
    // colour had spread.
    int redFaces = 0;
    // Has to stop the test on failure, since the loop below reads bodies[0].
    ASSERT_EQ(1u, bracketPart.bodies.size());
    for (const auto& shell : bracketPart.bodies[0].lumpShells)
        for (const auto& face : shell.faces)
            if (face.hasStyle &&
                colours.at(static_cast<size_t>(face.style.colorId)) == (dtk_occt::Rgba{200, 0, 0, 255}))
                ++redFaces;
    EXPECT_EQ(1, redFaces);
    // Starts false, so a Plate that is missing or has no style fails the test as well as a wrong
    // colour.
    bool plateColour = false;
    for (const auto& p : prototypes)
        if (p.name == "Plate" && p.hasStyle)
            plateColour = colours.at(static_cast<size_t>(p.style.colorId)) == (dtk_occt::Rgba{244, 128, 32, 255});
    EXPECT_TRUE(plateColour);
}

TEST_F(StepPart, InchPartsKeepMillimetreGeometry) {
    nxsim::openStepPart(path("sample_inch.step"));
    std::unique_ptr<dtk_occt::Document> document = exportJt("inch.jt");
    ASSERT_TRUE(document);
    const dtk_occt::Prototype& root = document->prototypes()[static_cast<size_t>(document->roots()[0])];
    const dtk_occt::Instance& bracket = document->instances()[static_cast<size_t>(root.instances[1])];
    // The bracket sits at 35 inches, which is 35 * 25.4 = 889 mm in the output: inches are a
    // property of the part and don't rescale what is written.
    EXPECT_NEAR(35.0 * 25.4, bracket.placement.TranslationPart().X(), 1e-6);
}

TEST_F(StepPart, FilesThatAreNoStepAreRefused) {
    std::ofstream(path("empty.step")).close();
    // Starts like a STEP file but breaks off in the header, so it fails later than the empty file;
    // missing.step is never created.
    std::ofstream(path("text.step")) << "ISO-10303-21;\nHEADER;\nbroken";
    for (const char* name : {"missing.step", "empty.step", "text.step"}) {
        SCOPED_TRACE(name);
        nxsim::reset();
        EXPECT_THROW(nxsim::openStepPart(path(name)), NXException);
        // After the reset nothing is displayed, and openStepPart sets the displayed part only
        // after a complete build.
        EXPECT_EQ(nullptr, Session::GetSession()->Parts()->Display());
    }
}

TEST_F(StepPart, FilesThatAreNoStepGoToTheKitAsTheyAre) {
    // The length is needed because of the zero byte: 2 + 1 + 7 = 10 characters, where a plain
    // literal would end after "JT".
    const std::string garbage = std::string("JT\0garbage", 10);
    std::ofstream(path("garbage.jt"), std::ios::binary) << garbage;
    std::ofstream(path("nothing.step")).close();
    for (const char* name : {"garbage.jt", "nothing.step"}) {
        SCOPED_TRACE(name);
        nxsim::reset();
        Part* part = nxsim::openPartFile(path(name));
        EXPECT_EQ(part, Session::GetSession()->Parts()->Display());
        // Also sends the export down the copying path with a part that has no component tree.
        EXPECT_EQ(nullptr, part->ComponentAssembly()->RootComponent());
        // exportJt doesn't fit here, since it expects the output to open as a valid document.
        JtCreator* creator = Session::GetSession()->PvtransManager()->CreateJtCreator();
        // Both rounds use this name, so the second one must also replace the ten bytes of the
        // first with an empty file.
        creator->SetOutputJtFile(path("copy.jt"));
        creator->Commit();
        std::ifstream in(path("copy.jt"), std::ios::binary);
        std::string copy((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(std::string(name) == "garbage.jt" ? garbage : std::string(), copy);
    }
    // The reset runs at the start of a round, so the part of the last file is still in the
    // session.
    EXPECT_STREQ("nothing", nxsim::findPart("nothing")->Leaf().GetUTF8Text());
}

TEST_F(StepPart, PartsNotOpenedFromStepCannotBeWritten) {
    // A part made this way has no payload from this module, so geometryOf gives null and the
    // writer throws.
    Part* part = nxsim::createPart("made_in_code");
    nxsim::setDisplayPart(part);
    // Set by hand because no STEP file was opened in this test, and opening is what normally
    // installs the writer.
    nxsim::setJtWriter(nxsim::writeXcafJt);
    JtCreator* creator = Session::GetSession()->PvtransManager()->CreateJtCreator();
    creator->SetOutputJtFile(path("code.jt"));
    // The writer's exception has to come out of Commit to the caller.
    EXPECT_THROW(creator->Commit(), NXException);
}

}  // namespace
