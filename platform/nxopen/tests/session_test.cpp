// The in-memory NX session as the plug-in and its tests use it.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nxsim/nxsim.hxx>

namespace {

using namespace NXOpen;

// Fixture shared by the tests below. The simulator is reached through free functions and
// singletons, so its state outlives a test; the fixture resets it on both sides of the test body.
// It also owns a scratch folder that exists only if a test asks for one.
class NxSession : public ::testing::Test {
protected:
    void SetUp() override { nxsim::reset(); }
    void TearDown() override { nxsim::reset(); }

    // A scratch folder of the test's own, removed afterwards.
    std::string scratch() {
        // Created on the first call and reused afterwards, so scratch() + "x" names the same file
        // however often a test writes it.
        if (folder_.empty()) {
            // mkdtemp() overwrites the six X in place, so the template has to be a writable array
            // and not a pointer to a literal.
            char name[] = "/tmp/nxopen_test_XXXXXX";
            folder_ = mkdtemp(name);
        }
        return folder_ + "/";
    }
    // The stream is a temporary that is closed at the end of the statement, so the text is on disk
    // before the next call reads it. An existing file is truncated.
    void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // A file that cannot be opened reads as an empty string, so a comparison with the expected
    // text fails instead of throwing.
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // GoogleTest destroys the fixture after TearDown(), so the simulator is already reset when the
    // files go.
    ~NxSession() override {
        if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
    }

private:
    // Has no trailing slash; scratch() adds it. Empty means that no folder was made and the
    // destructor has nothing to remove.
    std::string folder_;
};

TEST_F(NxSession, PartsAndComponentTreesAreWhatTheTestBuilt) {
    Part* assembly = nxsim::createPart("robot");
    // The inch unit is given here, while the assembly takes the default, which the checks below
    // expect to be millimetres.
    Part* arm = nxsim::createPart("arm", BasePart::UnitsInches);
    nxsim::setHistoryCount(arm, 4);
    Assemblies::Component* root = nxsim::setRootComponent(assembly, "ROBOT");
    Assemblies::Component* left = nxsim::addComponent(root, "ARM_LEFT", arm);
    Assemblies::Component* right = nxsim::addComponent(root, "ARM_RIGHT", arm);
    // A component may exist without a part. It still counts as a child, and its Prototype() is
    // null.
    Assemblies::Component* missing = nxsim::addComponent(root, "GHOST", nullptr);
    // The two flags go to different siblings that share one part. The checks below thus prove that
    // a flag belongs to the component, not to its part, and that neither flag implies the other.
    nxsim::setSuppressed(right, true);
    nxsim::setBlanked(left, true);
    // Display part and work part differ on purpose, so that an accessor returning the wrong one is
    // caught.
    nxsim::setDisplayPart(assembly);
    nxsim::setWorkPart(arm);

    Session* session = Session::GetSession();
    EXPECT_EQ(session, Session::GetSession());
    EXPECT_EQ(session->Parts()->Display(), assembly);
    EXPECT_EQ(session->Parts()->Work(), arm);
    EXPECT_STREQ(assembly->Leaf().GetUTF8Text(), "robot");
    EXPECT_EQ(arm->PartUnits(), BasePart::UnitsInches);
    EXPECT_EQ(assembly->PartUnits(), BasePart::UnitsMillimeters);
    EXPECT_EQ(arm->GetHistoryInformation().size(), 4u);
    // A part whose history count was never set reports one entry.
    EXPECT_EQ(assembly->GetHistoryInformation().size(), 1u);

    ASSERT_NE(assembly->ComponentAssembly(), nullptr);
    EXPECT_EQ(assembly->ComponentAssembly()->RootComponent(), root);
    EXPECT_EQ(arm->ComponentAssembly()->RootComponent(), nullptr);  // not an assembly
    // The root component's prototype is the assembly part itself. Prototype() returns a more
    // general type, hence the cast.
    EXPECT_EQ(dynamic_cast<Part*>(root->Prototype()), assembly);
    std::vector<Assemblies::Component*> children = root->GetChildren();
    // Fatal, because the next lines index into the vector. The children come back in the order
    // they were added.
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0], left);
    EXPECT_STREQ(children[1]->DisplayName().GetUTF8Text(), "ARM_RIGHT");
    EXPECT_EQ(dynamic_cast<Part*>(children[1]->Prototype()), arm);
    EXPECT_EQ(missing->Prototype(), nullptr);
    EXPECT_TRUE(left->IsBlanked());
    EXPECT_FALSE(left->IsSuppressed());
    EXPECT_TRUE(right->IsSuppressed());
    EXPECT_FALSE(right->IsBlanked());
    EXPECT_NE(left->Tag(), right->Tag());

    // From here ComponentAssembly() itself is null, whereas before it was an object with a null
    // root. Callers have to handle both forms of "no assembly".
    nxsim::removeComponentAssembly(arm);
    EXPECT_EQ(arm->ComponentAssembly(), nullptr);
    nxsim::setDisplayPart(nullptr);
    EXPECT_EQ(session->Parts()->Display(), nullptr);
}

// Target for the callbacks of the next two tests; it logs events in the order they arrive.
// Callbacks are built from its address, so it must outlive the events fired at it.
struct Recorder {
    std::vector<std::string> seen;
    void modified(BasePart* part) { seen.push_back(part->Leaf().GetUTF8Text()); }
    int update(UserDefinedObjects::UserDefinedLinkEvent* event) {
        // The cast yields null both for an event without an object and for an object that is no
        // component; either is logged as "(none)".
        auto* component = dynamic_cast<Assemblies::Component*>(event->AssociatedObject());
        seen.push_back(component ? component->DisplayName().GetUTF8Text() : "(none)");
        // Differs from the 0 of display(), so a test can tell that the handler's own answer is
        // passed back.
        return 7;
    }
    int display(UserDefinedObjects::UserDefinedDisplayEvent*) {
        seen.push_back("display");
        return 0;
    }
};

TEST_F(NxSession, PartModifiedHandlersAreCalledUntilRemoved) {
    Part* part = nxsim::createPart("bracket");
    Recorder recorder;
    PartCollection* parts = Session::GetSession()->Parts();
    parts->RemovePartModifiedHandler(-1);  // never registered: ignored
    int id = parts->AddPartModifiedHandler(make_callback(&recorder, &Recorder::modified));
    EXPECT_EQ(nxsim::partModifiedHandlerCount(), 1);
    nxsim::modifyPart(part);
    // The modification after this removal must leave no trace: three modifications, one of them
    // without a handler, give the two "bracket" entries expected at the end.
    parts->RemovePartModifiedHandler(id);
    nxsim::modifyPart(part);
    int again = parts->AddPartModifiedHandler(make_callback(&recorder, &Recorder::modified));
    // A new registration does not get the id just released, so a stale id cannot remove somebody
    // else's handler.
    EXPECT_NE(again, id);
    nxsim::modifyPart(part);
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"bracket", "bracket"}));
}

TEST_F(NxSession, UserDefinedObjectsKeepLinksAndReportLinkedChanges) {
    Part* assembly = nxsim::createPart("top");
    Part* leaf = nxsim::createPart("bolt");
    Assemblies::Component* root = nxsim::setRootComponent(assembly, "TOP");
    Assemblies::Component* bolt = nxsim::addComponent(root, "BOLT_1", leaf);

    auto* manager = Session::GetSession()->UserDefinedClassManager();
    ASSERT_NE(manager, nullptr);
    auto* udoClass = manager->CreateUserDefinedObjectClass("Quorvex_Update_UDO", "Quorvex Update UDO");
    // Asking for an existing class name returns the same class and drops the new friendly name, as
    // the next check confirms.
    EXPECT_EQ(manager->CreateUserDefinedObjectClass("Quorvex_Update_UDO", "other"), udoClass);
    EXPECT_STREQ(udoClass->FriendlyName().GetUTF8Text(), "Quorvex Update UDO");
    udoClass->SetAllowQueryClassFromName(UserDefinedObjects::UserDefinedClass::AllowQueryClassOnAndShared);
    EXPECT_EQ(udoClass->AllowQueryClassFromName(), 2);
    Recorder recorder;
    udoClass->AddDisplayHandler(make_callback(&recorder, &Recorder::display));
    udoClass->AddUpdateHandler(make_callback(&recorder, &Recorder::update));
    EXPECT_EQ(nxsim::findUserDefinedClass("Quorvex_Update_UDO"), udoClass);
    EXPECT_EQ(nxsim::updateHandlerCount(udoClass), 1);

    auto* objects = assembly->UserDefinedObjectManager();
    // The class belongs to the session but its objects are kept per part: after the creation below
    // the assembly lists one object and the leaf still none.
    EXPECT_TRUE(objects->GetUdosOfClass(udoClass).empty());
    auto* udo = objects->CreateUserDefinedObject(udoClass);
    EXPECT_EQ(objects->GetUdosOfClass(udoClass), std::vector<UserDefinedObjects::UserDefinedObject*>{udo});
    EXPECT_TRUE(leaf->UserDefinedObjectManager()->GetUdosOfClass(udoClass).empty());
    EXPECT_EQ(udo->UserDefinedClass(), udoClass);

    using Link = UserDefinedObjects::UserDefinedObject::LinkDefinition;
    const auto type1 = UserDefinedObjects::UserDefinedObject::LinkTypeType1;
    EXPECT_TRUE(udo->GetLinks(type1).empty());
    // A link to nothing is kept in its place rather than dropped, so two links go in and two come
    // out. Links are stored per type, so type 2 stays empty.
    udo->SetLinks(type1, {Link{bolt, 0}, Link{nullptr, 0}});
    std::vector<Link> links = udo->GetLinks(type1);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].AssociatedObject, bolt);
    EXPECT_EQ(links[1].AssociatedObject, nullptr);
    EXPECT_TRUE(udo->GetLinks(UserDefinedObjects::UserDefinedObject::LinkTypeType2).empty());

    // The result is not the handler's answer of 7: it is 1 for the linked component and 0 for the
    // root, which no link names.
    EXPECT_EQ(nxsim::fireLinkUpdate(bolt), 1);
    EXPECT_EQ(nxsim::fireLinkUpdate(root), 0);  // not linked
    // Fired directly on the object, the update returns the handler's answer, and the null object
    // reaches the handler as it is.
    EXPECT_EQ(nxsim::fireUdoUpdate(udo, nullptr), 7);
    EXPECT_EQ(nxsim::fireUdoDisplay(udo), 0);
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"BOLT_1", "(none)", "display"}));

    // The session may have no class manager at all, so code that asks for it must be ready for
    // null.
    nxsim::setUserDefinedClassManagerAvailable(false);
    EXPECT_EQ(Session::GetSession()->UserDefinedClassManager(), nullptr);
}

TEST_F(NxSession, MenuActionsAreInvokedByName) {
    struct Handler {
        int calls = 0;
        MenuBar::MenuBarManager::CallbackStatus press(MenuBar::MenuButtonEvent* event) {
            ++calls;
            name = event->ActionName().GetUTF8Text();
            // An unusual answer on purpose: pressMenuAction() must return this status as the
            // number 4.
            return MenuBar::MenuBarManager::CallbackStatusError;
        }
        // Filled from the event, which proves that the event carries the name of the pressed
        // action.
        std::string name;
    } handler;
    auto* menus = UI::GetUI()->MenuBarManager();
    menus->AddMenuAction("QUORVEX8_RENDER", make_callback(&handler, &Handler::press));
    // A second registration under the same name throws and leaves the first in place; the button
    // can still be pressed below.
    EXPECT_THROW(menus->AddMenuAction("QUORVEX8_RENDER", make_callback(&handler, &Handler::press)), NXException);
    // Arms a failure for this one name. The refused action must not show up in menuActionNames()
    // afterwards.
    nxsim::failAddMenuAction("QUORVEX8_UPDATE", "menu file is broken");
    try {
        menus->AddMenuAction("QUORVEX8_UPDATE", make_callback(&handler, &Handler::press));
        // FAIL() records the failure and returns from the test; it throws nothing that the handler
        // below could catch.
        FAIL() << "no exception";
    } catch (const std::exception& e) {  // NX failures are standard exceptions too
        EXPECT_STREQ(e.what(), "menu file is broken");
    }
    EXPECT_EQ(nxsim::menuActionNames(), std::vector<std::string>{"QUORVEX8_RENDER"});
    EXPECT_EQ(nxsim::pressMenuAction("QUORVEX8_RENDER"), 4);
    EXPECT_EQ(handler.name, "QUORVEX8_RENDER");
    // An unknown name throws before any handler runs, so the call count stays at 1.
    EXPECT_THROW(nxsim::pressMenuAction("QUORVEX8_SETTINGS"), NXException);
    EXPECT_EQ(handler.calls, 1);
}

TEST_F(NxSession, UfInitializeFailsWithTheArmedCodeAndNxText) {
    EXPECT_EQ(UF_initialize(), 0);
    nxsim::failUfInitialize(949001, "License server not reachable");
    EXPECT_EQ(UF_initialize(), 949001);
    // The armed text is found again through its code. A code without a text gets a generic
    // message, as 12 does below.
    NXException e = NXException::Create(949001);
    EXPECT_STREQ(e.Message(), "License server not reachable");
    EXPECT_EQ(e.ErrorCode(), 949001);
    EXPECT_STREQ(NXException::Create(12).what(), "NX error 12");
    EXPECT_EQ(UF_terminate(), 0);
    // Failed calls count too: one initialization succeeded and one failed, which makes 2.
    EXPECT_EQ(nxsim::ufInitializeCount(), 2);
    EXPECT_EQ(nxsim::ufTerminateCount(), 1);

    ListingWindow* window = Session::GetSession()->ListingWindow();
    EXPECT_EQ(window, Session::GetSession()->ListingWindow());
    window->Open();
    EXPECT_TRUE(window->IsOpen());
    EXPECT_EQ(nxsim::listingWindowOpenCount(), 1);
}

TEST_F(NxSession, MessageBoxesAreRecordedAndObserved) {
    std::vector<std::string> printed;
    // The observer refers to the local vector, so that vector has to outlive the Show() below. The
    // observer has run by the time Show() returns.
    nxsim::setMessageBoxObserver(
        [&](const nxsim::MessageBoxRecord& r) { printed.push_back("[" + r.title + "] " + r.text); });
    UI::GetUI()->NXMessageBox()->Show(NXString("Quorvex plugin", NXString::TextModeUTF8), NXMessageBox::DialogTypeError,
                                      NXString("Export complete.", NXString::TextModeUTF8));
    ASSERT_EQ(nxsim::messageBoxes().size(), 1u);
    EXPECT_EQ(nxsim::messageBoxes()[0].title, "Quorvex plugin");
    EXPECT_EQ(nxsim::messageBoxes()[0].type, 0);
    EXPECT_EQ(nxsim::messageBoxes()[0].text, "Export complete.");
    EXPECT_EQ(printed, std::vector<std::string>{"[Quorvex plugin] Export complete."});
}

// The JT file is made new for the user only: a leftover of the user's own is
// replaced, a link planted under its name is never written through.
TEST_F(NxSession, TheJtFileIsMadeNewForTheUserOnly) {
    nxsim::setDisplayPart(nxsim::createPart("top"));
    // The victim is the target of the planted links; its content or absence later tells whether a
    // write went through them.
    const std::string jt = scratch() + "jt1A2C.jt", victim = scratch() + "victim";
    // Each case plants something under the JT name and states the error Commit() must give. The
    // lambdas refer to both paths above.
    const struct {
        const char* name;
        std::function<void()> plant;
        std::string error;  // empty: written
    } cases[] = {
        {"nothing there", [] {}, ""},
        {"a leftover of the user's", [&] { write(jt, "an older export, longer than the new one"); }, ""},
        {"a link to another file", [&] { ASSERT_EQ(::symlink(victim.c_str(), jt.c_str()), 0); },
         "Cannot create the JT file " + jt + ": File exists"},
        {"a dangling link",
         [&] {
             ::unlink(victim.c_str());
             // symlink() does not need an existing target, so the link dangles once the victim has
             // been removed.
             ASSERT_EQ(::symlink(victim.c_str(), jt.c_str()), 0);
         },
         "Cannot create the JT file " + jt + ": File exists"},
        {"a folder", [&] { ASSERT_EQ(::mkdir(jt.c_str(), 0700), 0); },
         "Cannot create the JT file " + jt + ": File exists"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, because the dangling link case deletes it and the folder
        // case after it checks it again.
        write(victim, "the user's file");
        c.plant();
        JtCreator* creator = Session::GetSession()->PvtransManager()->CreateJtCreator();
        creator->SetOutputJtFile(jt);
        // Stays empty if Commit() does not throw, which is how the table marks success.
        std::string error;
        try {
            creator->Commit();
        } catch (const NXException& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.error);
        if (c.error.empty()) {
            // The comparison is exact, so no tail of a leftover may survive: the planted text has
            // 40 bytes, the new file 30.
            EXPECT_EQ(read(jt), "NXSIM JT 1\npart \"top\" units 1\n");
            struct stat status;
            // lstat() looks at the name itself; stat() would follow a link and report on its
            // target.
            ASSERT_EQ(::lstat(jt.c_str(), &status), 0);
            // The mask drops the file type bits. Exactly 0600 means that the user may read and
            // write and nobody else has access.
            EXPECT_EQ(status.st_mode & 0777, 0600u);
        }
        // Following the dangling link would have created its target, so in that case the victim
        // must still be absent. In the others its text must be unchanged.
        if (std::string(c.name) != "a dangling link")
            EXPECT_EQ(read(victim), "the user's file");
        else
            EXPECT_NE(::access(victim.c_str(), F_OK), 0);
        // Clears a file, link or folder alike, and removes a link without touching its target. A
        // leftover would make the next symlink() or mkdir() fail.
        std::system(("rm -rf '" + jt + "'").c_str());
    }
}

TEST_F(NxSession, JtCreatorRecordsItsSettingsAndWritesTheDisplayedPart) {
    Part* top = nxsim::createPart("top");
    nxsim::addComponent(nxsim::setRootComponent(top, "TOP"), "WHEEL_1", nxsim::createPart("wheel"));
    nxsim::setDisplayPart(top);
    const std::string config = scratch() + "tessUG.config";
    write(config, "JtFileFormat \"9\"\n");
    const std::string jt = scratch() + "jt1A2C.jt";

    JtCreator* creator = Session::GetSession()->PvtransManager()->CreateJtCreator();
    creator->SetIncludePmi(JtCreator::PmiOptionPartAndAssemblyPmi);
    creator->SetConfigFile(config);
    creator->SetJtfileStructure(JtCreator::FileStructureMonolithic);
    creator->SetPreciseGeom(true);
    // A new level is not yet part of the export. Append() on the level list adds it, and the
    // record notes that in its appended flag.
    ListCreator* level = creator->NewLevel();
    level->SetChordal(1000.0);
    level->SetAngular(5.0);
    level->SetTessOption(2);
    creator->LodList()->Append(level);
    creator->SetOutputJtFile(jt);
    creator->Commit();
    // The pointer is used once more at the end of the test: after Destroy() a commit must throw.
    creator->Destroy();

    ASSERT_EQ(nxsim::jtCreators().size(), 1u);
    const nxsim::JtCreatorRecord& record = nxsim::jtCreators()[0];
    // The log has to match call by call. Enumerators appear as numbers, 1000.0 is printed as 1000,
    // and even the LodList() accessor leaves an entry.
    EXPECT_EQ(record.calls,
              (std::vector<std::string>{"SetIncludePmi(3)", "SetConfigFile(" + config + ")", "SetJtfileStructure(1)",
                                        "SetPreciseGeom(true)", "NewLevel()", "SetChordal(1000)", "SetAngular(5)",
                                        "SetTessOption(2)", "LodList()", "Append(0)", "SetOutputJtFile(" + jt + ")",
                                        "Commit()", "Destroy()"}));
    EXPECT_EQ(record.configText, "JtFileFormat \"9\"\n");
    ASSERT_EQ(record.levels.size(), 1u);
    EXPECT_TRUE(record.levels[0].appended);
    EXPECT_TRUE(record.committed);
    EXPECT_TRUE(record.destroyed);
    // With a root component the tree follows the part line, children indented by two spaces. A
    // part without one gives the part line alone, as in the test above.
    EXPECT_EQ(read(jt),
              "NXSIM JT 1\npart \"top\" units 1\ncomponent \"TOP\" part \"top\"\n"
              "  component \"WHEEL_1\" part \"wheel\"\n");
    EXPECT_THROW(creator->Commit(), NXException);  // destroyed
}

TEST_F(NxSession, JtCommitFailuresArriveAsNxExceptions) {
    nxsim::setDisplayPart(nxsim::createPart("top"));
    // arrange runs after a usable output path has been set and breaks one thing; text is the
    // complete message expected from Commit().
    struct Case {
        const char* name;
        std::function<void(JtCreator*)> arrange;
        std::string text;
    } cases[] = {
        {"armed failure", [](JtCreator*) { nxsim::failJtCommit("PVTRANS is not installed"); },
         "PVTRANS is not installed"},
        {"missing configuration", [&](JtCreator* c) { c->SetConfigFile(scratch() + "none.config"); },
         "Cannot read the configuration file " + scratch() + "none.config"},
        {"unwritable output", [](JtCreator* c) { c->SetOutputJtFile("/nonexistent-folder/x.jt"); },
         "Cannot create the JT file /nonexistent-folder/x.jt: No such file or directory"},
        {"writer throws",
         [](JtCreator*) { nxsim::setJtWriter([](const nxsim::JtExport&) { throw std::runtime_error("bad shape"); }); },
         "bad shape"},
        {"no displayed part", [](JtCreator*) { nxsim::setDisplayPart(nullptr); },
         "There is no displayed part to export"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JtCreator* creator = Session::GetSession()->PvtransManager()->CreateJtCreator();
        // A valid path first, so that the failure comes from arrange alone. The unwritable case
        // replaces it with a second call.
        creator->SetOutputJtFile(scratch() + "out.jt");
        c.arrange(creator);
        try {
            creator->Commit();
            // Not fatal, so the clean-up at the end of the loop and the remaining cases still run.
            ADD_FAILURE() << "Commit succeeded";
        } catch (const NXException& e) {
            // Only NXException is caught, so the writer's std::runtime_error must have been
            // converted, with its text kept.
            EXPECT_EQ(std::string(e.Message()), c.text);
        }
        // Records pile up over the loop; the last one belongs to this case.
        EXPECT_FALSE(nxsim::jtCreators().back().committed);
        // Both hooks are cleared so that one case cannot fail the next. The displayed part is not
        // restored, so the case that removes it has to come last.
        nxsim::failJtCommit("");
        nxsim::setJtWriter(nullptr);
    }
}

// One block of each kind the test looks up, three of them with a first value. The text starts
// right after the parenthesis because an XML declaration must be the very first thing in a
// document.
const char* const kDialog = R"(<?xml version="1.0" encoding="UTF-8"?>
<Dialog title="Settings &amp; more">
  <Block id="group" kind="Group"/>
  <Block id="slider" kind="Double" value="0.25"/>
  <Block id="nurbs" kind="Toggle" value="true"/>
  <Block id="up" kind="Enumeration" members="X|Y|Z|-X|-Y|-Z" value="Z"/>
  <Block id="parts" kind="SelectPartFromList"/>
  <Block id="file" kind="FileSelection"/>
  <Block id="go" kind="Button"/>
</Dialog>
)";

// Logs the handler calls of a dialog in order, so one comparison covers both which handlers ran
// and when.
struct DialogHandlers {
    std::vector<std::string> calls;
    // Must be set before the dialog is shown, because initialize() reads a block through it.
    BlockStyler::BlockDialog* dialog = nullptr;
    int okAnswer = 0;
    int apply() {
        calls.push_back("apply");
        return 0;
    }
    int ok() {
        calls.push_back("ok");
        return okAnswer;
    }
    int update(BlockStyler::UIBlock* block) {
        calls.push_back(std::string("update ") + block->Name().GetUTF8Text());
        return 0;
    }
    int cancel() {
        calls.push_back("cancel");
        return 0;
    }
    // Logs the value the dialog opens with. std::to_string() gives six decimals, so 0.25 becomes
    // "0.250000" and the first four characters "0.25".
    void initialize() {
        auto* slider = dynamic_cast<BlockStyler::DoubleBlock*>(dialog->TopBlock()->FindBlock("slider"));
        calls.push_back("initialize " + std::to_string(slider->Value()).substr(0, 4));
    }
    void shown() { calls.push_back("shown"); }
};

TEST_F(NxSession, DialogsAreBuiltFromTheirFilesAndDrivenByTheUser) {
    write(scratch() + "settings.dlx", kDialog);
    // CreateDialog() gets a bare file name and searches the folders added here; the driver reports
    // the full path it found.
    nxsim::addDialogFolder(scratch());
    BlockStyler::BlockDialog* dialog = UI::GetUI()->CreateDialog("settings.dlx");
    DialogHandlers h;
    h.dialog = dialog;
    dialog->AddApplyHandler(make_callback(&h, &DialogHandlers::apply));
    dialog->AddOkHandler(make_callback(&h, &DialogHandlers::ok));
    dialog->AddUpdateHandler(make_callback(&h, &DialogHandlers::update));
    dialog->AddCancelHandler(make_callback(&h, &DialogHandlers::cancel));
    dialog->AddInitializeHandler(make_callback(&h, &DialogHandlers::initialize));
    dialog->AddDialogShownHandler(make_callback(&h, &DialogHandlers::shown));

    nxsim::DialogDriver driver(dialog);
    EXPECT_EQ(driver.file(), scratch() + "settings.dlx");
    EXPECT_EQ(driver.registeredHandlers(),
              (std::vector<std::string>{"apply", "ok", "update", "cancel", "initialize", "dialogShown"}));

    // Blocks: ids, kinds and first values from the file; checked casts by kind.
    BlockStyler::CompositeBlock* top = dialog->TopBlock();
    EXPECT_EQ(top->FindBlock("nothing"), nullptr);
    EXPECT_NE(dynamic_cast<BlockStyler::Group*>(top->FindBlock("group")), nullptr);
    // A cast to the wrong kind gives null and does not throw, so a lookup can test id and kind
    // together.
    EXPECT_EQ(dynamic_cast<BlockStyler::Toggle*>(top->FindBlock("slider")), nullptr);
    EXPECT_TRUE(dynamic_cast<BlockStyler::Toggle*>(top->FindBlock("nurbs"))->Value());
    auto* up = dynamic_cast<BlockStyler::Enumeration*>(top->FindBlock("up"));
    EXPECT_STREQ(up->ValueAsString().GetUTF8Text(), "Z");
    up->SetValueAsString("-Y");
    // A value outside the member list is refused and the earlier one stays, as the next line
    // checks.
    EXPECT_THROW(up->SetValueAsString("W"), NXException);
    EXPECT_STREQ(up->ValueAsString().GetUTF8Text(), "-Y");
    EXPECT_NE(dynamic_cast<BlockStyler::SelectPartFromList*>(top->FindBlock("parts")), nullptr);
    EXPECT_NE(dynamic_cast<BlockStyler::FileSelection*>(top->FindBlock("file")), nullptr);
    auto* button = dynamic_cast<BlockStyler::Button*>(top->FindBlock("go"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->Show());
    button->SetShow(false);
    EXPECT_FALSE(button->Show());

    // Shown twice: the user works in the first, the second closes at once.
    Part* part = nxsim::createPart("wheel");
    // Runs inside the next Show() and is used up by it. The second Show() below finds no script
    // and ends as cancelled.
    nxsim::onNextShow([&](nxsim::DialogDriver& user) {
        EXPECT_TRUE(user.isOpen());
        user.setDouble("slider", 0.75);
        user.selectObjects("parts", {part});
        user.setPath("file", "/tmp/scene.qsf");
        // The update handler runs for this call alone; the three setters above it leave no entry
        // in the log.
        EXPECT_EQ(user.update("go"), 0);
        EXPECT_EQ(user.apply(), 0);
        EXPECT_EQ(user.ok(), 0);
        EXPECT_FALSE(user.isOpen());
    });
    EXPECT_EQ(dialog->Show(), BlockStyler::BlockDialog::DialogResponseOk);
    EXPECT_EQ(dialog->Show(), BlockStyler::BlockDialog::DialogResponseCancel);
    EXPECT_EQ(nxsim::showCount(dialog), 2);
    // The second showing starts with 0.75, not the 0.25 of the file: block values outlive the
    // closing of the dialog. Pressing OK does not call the apply handler as well; the one "apply"
    // comes from the script.
    EXPECT_EQ(h.calls, (std::vector<std::string>{"initialize 0.25", "shown", "update go", "apply", "ok",
                                                 "initialize 0.75", "shown", "cancel"}));
    auto* parts = dynamic_cast<BlockStyler::SelectPartFromList*>(top->FindBlock("parts"));
    // The selection and the path also survive the second, cancelled showing.
    EXPECT_EQ(parts->GetSelectedObjects(), std::vector<TaggedObject*>{part});
    EXPECT_STREQ(dynamic_cast<BlockStyler::FileSelection*>(top->FindBlock("file"))->Path().GetUTF8Text(),
                 "/tmp/scene.qsf");

    // OK whose handler answers non-zero keeps the dialog open.
    h.okAnswer = 1;
    // The script ends with the dialog still open, so Show() closes it and answers Cancel despite
    // the OK that was pressed.
    nxsim::onNextShow([&](nxsim::DialogDriver& user) {
        EXPECT_EQ(user.ok(), 1);
        EXPECT_TRUE(user.isOpen());
    });
    EXPECT_EQ(dialog->Show(), BlockStyler::BlockDialog::DialogResponseCancel);
}

TEST_F(NxSession, BadDialogFilesAreReportedAsNxExceptions) {
    nxsim::addDialogFolder(scratch());
    // Each text has one defect. open.dlx stops inside an attribute value, and quote.dlx opens a
    // quote that is never closed; both count as malformed.
    struct Case {
        const char* file;
        const char* text;
        const char* message;
    } cases[] = {
        {"kind.dlx", "<Dialog><Block id=\"a\" kind=\"Slider\"/></Dialog>", "Unknown block kind \"Slider\""},
        {"noid.dlx", "<Dialog><Block kind=\"Toggle\"/></Dialog>", "A block without id"},
        {"twice.dlx", "<Dialog><Block id=\"a\" kind=\"Toggle\"/><Block id=\"a\" kind=\"Button\"/></Dialog>",
         "Two blocks with the id a"},
        {"open.dlx", "<Dialog><Block id=\"a\" kind=\"Toggle", "Malformed dialog file"},
        {"quote.dlx", "<Dialog><Block id=\"a kind=Toggle/></Dialog>", "Malformed dialog file"},
        {"member.dlx", "<Dialog><Block id=\"e\" kind=\"Enumeration\" members=\"X|Y\" value=\"Q\"/></Dialog>",
         "\"Q\" is no member"},
        {"plain.dlx", "just text", "Not a dialog file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write(scratch() + c.file, c.text);
        try {
            UI::GetUI()->CreateDialog(c.file);
            ADD_FAILURE() << "no exception";
        } catch (const NXException& e) {
            // A fragment is enough, so the message may add details such as the file; it is printed
            // in full if the fragment is missing.
            EXPECT_NE(std::string(e.Message()).find(c.message), std::string::npos) << e.Message();
        }
    }
    EXPECT_THROW(UI::GetUI()->CreateDialog("absent.dlx"), NXException);
}

TEST_F(NxSession, DialogFilesAreReadAsXml) {
    // A label may hold "->" or ">", and markup inside a comment or CDATA is no block.
    nxsim::addDialogFolder(scratch());
    // Reading the comments or the CDATA section as markup would yield repeated ids, which are an
    // error. The double quotes inside the single-quoted label must not end it.
    write(scratch() + "xml.dlx", R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- An old layout: <Block id="nurbs" kind="Toggle"/> -->
<Dialog title="a -> b">
  <Block id="nurbs" kind="Toggle" label="Surfaces -> NURBS > mesh" value="true"/>
  <Block id="up" kind="Enumeration" label='Up &amp; "axis"' members="X|Y" value="Y"/>
  <Note><![CDATA[<Block id="up" kind="Button"/>]]></Note>
  <!-- <Block id="up" kind="Button"/> -->
</Dialog>
)");
    BlockStyler::CompositeBlock* top = UI::GetUI()->CreateDialog("xml.dlx")->TopBlock();
    auto* nurbs = dynamic_cast<BlockStyler::Toggle*>(top->FindBlock("nurbs"));
    ASSERT_NE(nurbs, nullptr);
    // The value stands after the label, so it is true only if the tag was read past the ">" in the
    // label.
    EXPECT_TRUE(nurbs->Value());
    auto* up = dynamic_cast<BlockStyler::Enumeration*>(top->FindBlock("up"));
    ASSERT_NE(up, nullptr);
    EXPECT_STREQ(up->ValueAsString().GetUTF8Text(), "Y");
}

TEST_F(NxSession, DialogFilesAreFoundUnderTheUserDirectory) {
    std::string application = scratch() + "application";
    ASSERT_EQ(mkdir(application.c_str(), 0700), 0);
    // No dialog folder is added in this test, so the file can be found only through the
    // environment variable, in its "application" subfolder.
    write(application + "/manual_selection.dlx", "<Dialog><Block id=\"subToggle\" kind=\"Toggle\"/></Dialog>");
    setenv("UGII_USER_DIR", scratch().c_str(), 1);
    BlockStyler::BlockDialog* dialog = UI::GetUI()->CreateDialog("manual_selection.dlx");
    // Unset before any check, so the variable does not leak into other tests. The last line then
    // shows that it is read anew for each dialog and the earlier find is not remembered.
    unsetenv("UGII_USER_DIR");
    EXPECT_NE(dynamic_cast<BlockStyler::Toggle*>(dialog->TopBlock()->FindBlock("subToggle")), nullptr);
    EXPECT_THROW(UI::GetUI()->CreateDialog("manual_selection.dlx"), NXException);
}

TEST_F(NxSession, ResetEmptiesTheSessionButKeepsItsServices) {
    Session* session = Session::GetSession();
    PartCollection* parts = session->Parts();
    nxsim::setDisplayPart(nxsim::createPart("a"));
    // Armed but not used up: UF_initialize() at the end succeeds only if the reset disarms it.
    nxsim::failUfInitialize(3, "");
    nxsim::reset();
    // Pointers to the session and its part collection stay valid over a reset, so code may hold on
    // to them; the parts themselves are gone.
    EXPECT_EQ(Session::GetSession(), session);
    EXPECT_EQ(session->Parts(), parts);
    EXPECT_EQ(parts->Display(), nullptr);
    EXPECT_EQ(nxsim::findPart("a"), nullptr);
    EXPECT_EQ(UF_initialize(), 0);
}

}  // namespace
