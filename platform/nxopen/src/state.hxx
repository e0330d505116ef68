// The in-memory session's state and the door through which it reaches into
// the NX objects.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nxsim/nxsim.hxx>

namespace nxsim {
namespace detail {

// NX takes file names as UTF-8 text, on Windows too.
inline std::filesystem::path utf8Path(const std::string& name) { return std::filesystem::u8path(name); }
#ifdef _WIN32
// findDialogFile() takes a name containing one of these characters as a path. Windows accepts both
// kinds of slash.
inline constexpr char pathSeparators[] = "/\\";
#else
// Outside Windows a backslash is an ordinary character in a file name, so it does not mark a path.
inline constexpr char pathSeparators[] = "/";
#endif

// Names are unique in the list because AddMenuAction() refuses a second handler for the same name.
struct MenuAction {
    std::string name;
    NXOpen::MenuBar::MenuBarManager::ActionCallback handler;
};

// All data that a test can change is kept here. reset() assigns a default-constructed State, so
// the initializers below are also the values after a reset, and a new field needs a suitable one.
// Raw pointers inside the NX objects are borrowed from the owning lists.
struct State {
    // Owners of every object the session hands out; reset() frees them.
    std::vector<std::unique_ptr<NXOpen::Part>> parts;
    std::vector<std::unique_ptr<NXOpen::Assemblies::ComponentAssembly>> assemblies;
    // One flat list for the components of all parts. The tree exists only in their parent and
    // child pointers.
    std::vector<std::unique_ptr<NXOpen::Assemblies::Component>> components;
    std::vector<std::unique_ptr<NXOpen::UserDefinedObjects::UserDefinedObjectManager>> udoManagers;
    std::vector<std::unique_ptr<NXOpen::UserDefinedObjects::UserDefinedObject>> udos;
    // Referred to by the objects in udos, which must be freed first.
    std::vector<std::unique_ptr<NXOpen::UserDefinedObjects::UserDefinedClass>> classes;
    std::vector<std::unique_ptr<NXOpen::JtCreator>> creators;
    std::vector<std::unique_ptr<NXOpen::ListCreator>> levels;
    std::vector<std::unique_ptr<NXOpen::ListCreatorList>> lodLists;
    std::vector<std::unique_ptr<NXOpen::BlockStyler::BlockDialog>> dialogs;
    // Holds the top block of each dialog and the blocks below it. Blocks of a dialog whose
    // creation failed halfway also stay here until reset().
    std::vector<std::unique_ptr<NXOpen::BlockStyler::UIBlock>> blocks;

    // Borrowed from parts and null while no part is set.
    NXOpen::Part* work = nullptr;
    NXOpen::Part* display = nullptr;

    // Keyed by handler id, which makes the order of iteration the order of registration.
    std::map<int, NXOpen::PartCollection::PartModifiedCallback> partModifiedHandlers;
    int nextHandlerId = 1;

    // When false, the session answers null instead of its class manager.
    bool classManagerAvailable = true;
    std::vector<MenuAction> menuActions;
    // Maps an action name to the error text that AddMenuAction() throws for it. Actions without an
    // entry register normally.
    std::map<std::string, std::string> menuActionFailures;

    // The answer of UF_initialize(); 0 means success.
    int ufInitializeCode = 0;
    int ufInitializeCount = 0;
    int ufTerminateCount = 0;
    // Filled by setErrorText() and failUfInitialize(), read by NXException::Create(int).
    std::map<int, std::string> errorTexts;
    bool listingOpen = false;
    int listingOpenCount = 0;

    std::vector<MessageBoxRecord> messageBoxes;
    // May be empty, in which case a message box is only recorded.
    std::function<void(const MessageBoxRecord&)> messageBoxObserver;

    std::vector<JtCreatorRecord> jtRecords;
    JtWriter jtWriter;
    std::string jtCommitFailure;

    // Searched in the order in which they were added, and before the folder of the user directory.
    std::vector<std::string> dialogFolders;
    // A queue: each Show() takes the script at the front, and a Show() that finds it empty is
    // cancelled.
    std::vector<std::function<void(DialogDriver&)>> showScripts;
    // Keyed by the address of the dialog; no entry means that it was never shown.
    std::map<const NXOpen::BlockStyler::BlockDialog*, int> showCounts;
    // Written when ok() or cancel() closes a dialog and read at the end of Show(). A later showing
    // overwrites the entry.
    std::map<const NXOpen::BlockStyler::BlockDialog*, NXOpen::BlockStyler::BlockDialog::DialogResponse> closedWith;

    // Taken and advanced by the constructor of each tagged object. This value alone is carried
    // over a reset.
    NXOpen::Tag nextTag = 1;
};

State& state();

// Writes the default stand-in JT file.
void writeStandInJt(const JtExport& request);

// Keeps no data of its own. Accessors that return a non-const reference let the caller write the
// member directly, past any check in the public methods; for example, enumValue() accepts a text
// that SetValueAsString() would refuse.
struct Backdoor {
    // Nobody owns the result yet. Callers either pass it to adopt() at once or keep it in a static
    // for the life of the process.
    template <typename T>
    static T* make() {
        return new T();
    }

    static std::string& name(NXOpen::NXObject& object) { return object.name_; }
    static bool& blanked(NXOpen::DisplayableObject& object) { return object.blanked_; }

    static std::string& leaf(NXOpen::BasePart& part) { return part.leaf_; }
    static NXOpen::BasePart::Units& units(NXOpen::BasePart& part) { return part.units_; }
    // A reference to the pointer itself, so the caller can replace it or set it to null, as
    // removeComponentAssembly() does.
    static NXOpen::Assemblies::ComponentAssembly*& assembly(NXOpen::BasePart& part) { return part.assembly_; }
    static NXOpen::UserDefinedObjects::UserDefinedObjectManager*& udoManager(NXOpen::BasePart& part) {
        return part.udoManager_;
    }
    static int& historyCount(NXOpen::BasePart& part) { return part.historyCount_; }
    static std::string& sourceFile(NXOpen::BasePart& part) { return part.sourceFile_; }
    static std::shared_ptr<const void>& geometry(NXOpen::BasePart& part) { return part.geometry_; }

    static NXOpen::Assemblies::Component*& root(NXOpen::Assemblies::ComponentAssembly& a) { return a.root_; }
    static std::vector<NXOpen::Assemblies::Component*>& children(NXOpen::Assemblies::Component& c) {
        return c.children_;
    }
    static NXOpen::Assemblies::Component*& parent(NXOpen::Assemblies::Component& c) { return c.parent_; }
    static std::string& displayName(NXOpen::Assemblies::Component& c) { return c.displayName_; }
    static bool& suppressed(NXOpen::Assemblies::Component& c) { return c.suppressed_; }
    static NXOpen::Part*& prototype(NXOpen::Assemblies::Component& c) { return c.prototype_; }

    // There is no null check, so the object must have been through initObject() first.
    static NXOpen::UserDefinedObjects::UserDefinedClass& udoClass(NXOpen::UserDefinedObjects::UserDefinedObject& o) {
        return *o.class_;
    }
    static void initObject(NXOpen::UserDefinedObjects::UserDefinedObject& o,
                           NXOpen::UserDefinedObjects::UserDefinedClass* c, NXOpen::BasePart* owner) {
        o.class_ = c;
        o.owner_ = owner;
    }
    // The key is the link type as a number. Read-only, since changes go through SetLinks().
    static const std::map<int, std::vector<NXOpen::UserDefinedObjects::UserDefinedObject::LinkDefinition>>& links(
        const NXOpen::UserDefinedObjects::UserDefinedObject& o) {
        return o.links_;
    }
    static NXOpen::BasePart*& owner(NXOpen::UserDefinedObjects::UserDefinedObjectManager& m) { return m.owner_; }
    static std::vector<NXOpen::UserDefinedObjects::UserDefinedObject*>& objects(
        NXOpen::UserDefinedObjects::UserDefinedObjectManager& m) {
        return m.objects_;
    }
    static void initClass(NXOpen::UserDefinedObjects::UserDefinedClass& c, std::string name, std::string friendly) {
        c.className_ = std::move(name);
        c.friendlyName_ = std::move(friendly);
    }
    // Refers to the live list. Code that calls the handlers copies it first, because a handler may
    // add to it.
    static const std::vector<NXOpen::UserDefinedObjects::UserDefinedClass::DisplayCallback>& displayHandlers(
        const NXOpen::UserDefinedObjects::UserDefinedClass& c) {
        return c.displayHandlers_;
    }
    static const std::vector<NXOpen::UserDefinedObjects::UserDefinedClass::LinkEventCallback>& updateHandlers(
        const NXOpen::UserDefinedObjects::UserDefinedClass& c) {
        return c.updateHandlers_;
    }
    static void initEvent(NXOpen::UserDefinedObjects::UserDefinedEvent& e,
                          NXOpen::UserDefinedObjects::UserDefinedObject* o) {
        e.object_ = o;
    }
    static NXOpen::NXObject*& associated(NXOpen::UserDefinedObjects::UserDefinedLinkEvent& e) { return e.associated_; }
    // The event names no object yet; initEvent() has to follow before a handler sees it.
    static NXOpen::UserDefinedObjects::UserDefinedLinkEvent linkEvent() { return {}; }
    static NXOpen::UserDefinedObjects::UserDefinedDisplayEvent displayEvent() { return {}; }
    static NXOpen::MenuBar::MenuButtonEvent buttonEvent(const std::string& name) {
        NXOpen::MenuBar::MenuButtonEvent e;
        e.actionName_ = name;
        return e;
    }

    static int& record(NXOpen::JtCreator& c) { return c.record_; }
    static bool& destroyed(NXOpen::Builder& b) { return b.destroyed_; }
    static void initLevel(NXOpen::ListCreator& l, NXOpen::JtCreator* c, int index) {
        l.creator_ = c;
        l.index_ = index;
    }
    static NXOpen::JtCreator* creator(const NXOpen::ListCreator& l) { return l.creator_; }
    static int index(const NXOpen::ListCreator& l) { return l.index_; }
    // Returns a reference, unlike the overload for a level, so the creator of a list can be set
    // through it.
    static NXOpen::JtCreator*& creator(NXOpen::ListCreatorList& l) { return l.creator_; }

    static std::string& blockName(NXOpen::BlockStyler::UIBlock& b) { return b.name_; }
    static std::string& blockType(NXOpen::BlockStyler::UIBlock& b) { return b.type_; }
    static std::vector<NXOpen::BlockStyler::UIBlock*>& blocks(NXOpen::BlockStyler::CompositeBlock& c) {
        return c.blocks_;
    }
    static std::vector<std::string>& members(NXOpen::BlockStyler::Enumeration& e) { return e.members_; }
    static std::string& enumValue(NXOpen::BlockStyler::Enumeration& e) { return e.value_; }
    static NXOpen::BlockStyler::BlockDialog& dialog(NXOpen::BlockStyler::BlockDialog* d) { return *d; }
    static std::string& file(NXOpen::BlockStyler::BlockDialog& d) { return d.file_; }
    static NXOpen::BlockStyler::CompositeBlock*& top(NXOpen::BlockStyler::BlockDialog& d) { return d.top_; }
    // Grows with every registration, so a handler that was registered twice appears twice.
    static std::vector<std::string>& registered(NXOpen::BlockStyler::BlockDialog& d) { return d.registered_; }
    // Show() sets this flag and ok() or cancel() clears it, which is how a script ends the
    // showing.
    static bool& open(NXOpen::BlockStyler::BlockDialog& d) { return d.open_; }
    static const NXOpen::BlockStyler::BlockDialog::Apply& apply(NXOpen::BlockStyler::BlockDialog& d) {
        return d.apply_;
    }
    static const NXOpen::BlockStyler::BlockDialog::Ok& ok(NXOpen::BlockStyler::BlockDialog& d) { return d.ok_; }
    static const NXOpen::BlockStyler::BlockDialog::Update& update(NXOpen::BlockStyler::BlockDialog& d) {
        return d.update_;
    }
    static const NXOpen::BlockStyler::BlockDialog::Cancel& cancel(NXOpen::BlockStyler::BlockDialog& d) {
        return d.cancel_;
    }

    // Both objects are created on first use and never freed, so their pointers outlast reset().
    static NXOpen::Session& session();
    static NXOpen::UI& ui();
};

// An NX object of the session, tagged.
template <typename T>
T* adopt(std::vector<std::unique_ptr<T>>& owner) {
    // The object is created first and appended to its list, so lists stay in creation order.
    // Growing the list moves only the owning pointers, and the returned address stays valid until
    // reset().
    T* object = Backdoor::make<T>();
    owner.emplace_back(object);
    return object;
}

// For an object that already exists and whose type may be derived from the element type of the
// list. The list takes ownership, so an object must be adopted just once. The caller gets the
// derived type back and can go on setting it up.
template <typename T, typename U>
U* adopt(std::vector<std::unique_ptr<T>>& owner, U* object) {
    owner.emplace_back(object);
    return object;
}

}  // namespace detail
}  // namespace nxsim
