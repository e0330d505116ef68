// The session, parts, assemblies, user-defined objects, libufun and the
// listing window of the in-memory NX.
#include <ostream>

#include "state.hxx"

using nxsim::detail::Backdoor;
using nxsim::detail::state;

namespace NXOpen {

// ---- text and exceptions -----------------------------------------------------

NXString::NXString(const char* text) : text_(text ? text : "") {}
NXString::NXString(const std::string& text) : text_(text) {}
// The mode argument has no name and is ignored, so text passed with any mode is stored byte for
// byte. A null pointer becomes the empty string.
NXString::NXString(const char* text, TextMode) : text_(text ? text : "") {}
NXString::NXString(const std::string& text, TextMode) : text_(text) {}

std::ostream& operator<<(std::ostream& out, const NXString& text) { return out << text.GetUTF8Text(); }

NXException::NXException(int errorCode, std::string message) : errorCode_(errorCode), message_(std::move(message)) {}

// A text registered through setErrorText() or failUfInitialize() wins. Any other code gets a
// generated text, so code 1234 without an entry reads "NX error 1234".
NXException NXException::Create(int errorCode) {
    const auto& texts = state().errorTexts;
    auto found = texts.find(errorCode);
    if (found != texts.end()) return NXException(errorCode, found->second);
    return NXException(errorCode, "NX error " + std::to_string(errorCode));
}

// Errors that carry only a text get the code 0, and a null message becomes an empty one.
NXException NXException::Create(const char* message) { return NXException(0, message ? message : ""); }

// ---- objects -------------------------------------------------------------------

TaggedObject::TaggedObject() : tag_(state().nextTag++) {}
TaggedObject::~TaggedObject() = default;
INXObject::~INXObject() = default;

NXString BasePart::Leaf() const { return leaf_; }
BasePart::Units BasePart::PartUnits() const { return units_; }
// Null once removeComponentAssembly() has been called for the part, so callers have to check it.
Assemblies::ComponentAssembly* BasePart::ComponentAssembly() const { return assembly_; }
UserDefinedObjects::UserDefinedObjectManager* BasePart::UserDefinedObjectManager() const { return udoManager_; }

// Only the number of events is kept, and the entries are made up on each call. A count of 3 gives
// the numbers 1, 2 and 3, each with three empty strings; a count of 0 or less gives an empty list.
std::vector<BasePart::HistoryEventInformation> BasePart::GetHistoryInformation() const {
    std::vector<HistoryEventInformation> history;
    for (int i = 0; i < historyCount_; ++i) history.push_back({i + 1, NXString(), NXString(), NXString()});
    return history;
}

INXObject* Assemblies::Component::Prototype() const { return prototype_; }

// ---- session -------------------------------------------------------------------

Session* Session::GetSession() { return &Backdoor::session(); }

// Made on the first call and not part of State, so the pointer stays valid across reset(). What
// the collection reports comes from state().
PartCollection* Session::Parts() {
    static PartCollection* parts = Backdoor::make<PartCollection>();
    return parts;
}

ListingWindow* Session::ListingWindow() {
    static NXOpen::ListingWindow* window = Backdoor::make<NXOpen::ListingWindow>();
    return window;
}

PvtransManager* Session::PvtransManager() {
    static NXOpen::PvtransManager* manager = Backdoor::make<NXOpen::PvtransManager>();
    return manager;
}

UserDefinedObjects::UserDefinedClassManager* Session::UserDefinedClassManager() {
    static UserDefinedObjects::UserDefinedClassManager* manager =
        Backdoor::make<UserDefinedObjects::UserDefinedClassManager>();
    // The flag is read on every call, not just when the manager is made, so a test can switch
    // availability off and on again and get the same manager back.
    return state().classManagerAvailable ? manager : nullptr;
}

void ListingWindow::Open() {
    state().listingOpen = true;
    // Counts calls, not changes from closed to open: two calls in a row add 2. Close() leaves the
    // count alone.
    ++state().listingOpenCount;
}
void ListingWindow::Close() { state().listingOpen = false; }
bool ListingWindow::IsOpen() const { return state().listingOpen; }

// Null until setWorkPart() is called; creating a part does not make it the work part.
Part* PartCollection::Work() const { return state().work; }
Part* PartCollection::Display() const { return state().display; }

// Ids start at 1 and are not reused after a removal. reset() drops the handlers and starts at 1
// again, so an id must not be kept across a reset.
int PartCollection::AddPartModifiedHandler(const PartModifiedCallback& handler) {
    int id = state().nextHandlerId++;
    state().partModifiedHandlers[id] = handler;
    return id;
}

// An id that is not registered is ignored, so removing a handler twice does no harm.
void PartCollection::RemovePartModifiedHandler(int id) { state().partModifiedHandlers.erase(id); }

// ---- user-defined objects ------------------------------------------------------

namespace UserDefinedObjects {

// The answer is the handler's position counted from 1, which is the list size after the append.
// Handlers later run in this order.
int UserDefinedClass::AddDisplayHandler(const DisplayCallback& handler) {
    displayHandlers_.push_back(handler);
    return static_cast<int>(displayHandlers_.size());
}

int UserDefinedClass::AddUpdateHandler(const LinkEventCallback& handler) {
    updateHandlers_.push_back(handler);
    return static_cast<int>(updateHandlers_.size());
}

UserDefinedClass* UserDefinedClassManager::CreateUserDefinedObjectClass(const NXString& className,
                                                                        const NXString& displayName) {
    // A class name is unique within the session. A second call with the same name returns the
    // first class and ignores the new display name.
    if (UserDefinedClass* existing = nxsim::findUserDefinedClass(className.GetUTF8Text())) return existing;
    // The session state owns the class, and callers only borrow the pointer until reset().
    UserDefinedClass* created = nxsim::detail::adopt(state().classes);
    Backdoor::initClass(*created, className.GetUTF8Text(), displayName.GetUTF8Text());
    return created;
}

std::vector<UserDefinedObject::LinkDefinition> UserDefinedObject::GetLinks(LinkType type) const {
    auto found = links_.find(type);
    // A link type that was never set gives an empty list, and the lookup adds no entry for it. The
    // caller gets a copy, so changes have to go back through SetLinks().
    return found == links_.end() ? std::vector<LinkDefinition>() : found->second;
}

// Replaces the whole list of this type and leaves the other types as they are. To add one link,
// read the list with GetLinks(), extend it and set it again.
void UserDefinedObject::SetLinks(LinkType type, const std::vector<LinkDefinition>& links) { links_[type] = links; }

// Compares classes by address and keeps the order of creation. Only objects made through this
// manager are searched, which means those of its own part.
std::vector<UserDefinedObject*> UserDefinedObjectManager::GetUdosOfClass(UserDefinedClass* udoClass) const {
    std::vector<UserDefinedObject*> found;
    for (UserDefinedObject* object : objects_)
        if (object->UserDefinedClass() == udoClass) found.push_back(object);
    return found;
}

UserDefinedObject* UserDefinedObjectManager::CreateUserDefinedObject(UserDefinedClass* udoClass) {
    // Checked before anything is allocated, so a refused call leaves no half-made object in the
    // state.
    if (!udoClass) throw NXException::Create("CreateUserDefinedObject: no class given");
    UserDefinedObject* object = nxsim::detail::adopt(state().udos);
    // The class must be set before the object is handed out, because firing its handlers
    // dereferences the class without a check.
    Backdoor::initObject(*object, udoClass, owner_);
    // A borrowed pointer for GetUdosOfClass(); ownership stays with state().udos.
    objects_.push_back(object);
    return object;
}

}  // namespace UserDefinedObjects
}  // namespace NXOpen

// ---- libufun ---------------------------------------------------------------------

extern "C" int UF_initialize(void) {
    // Counted before the result is known, so failed initializations are included.
    ++state().ufInitializeCount;
    return state().ufInitializeCode;
}

extern "C" int UF_terminate(void) {
    // Calls are counted without being matched to UF_initialize(). Tests compare the two counters
    // themselves.
    ++state().ufTerminateCount;
    return 0;
}

// ---- the test-facing side --------------------------------------------------------

namespace nxsim {
namespace detail {

// The state is built by the first call, so static initializers in other source files can use it in
// any order.
State& state() {
    static State* theState = new State();  // never freed: NX objects may outlive static destruction
    return *theState;
}

// The session object lives outside State. reset() therefore empties the session without
// invalidating the pointer that GetSession() returned.
NXOpen::Session& Backdoor::session() {
    static NXOpen::Session* theSession = new NXOpen::Session();
    return *theSession;
}

}  // namespace detail

void reset() {
    detail::State& s = state();
    // Handlers first: they may hold objects that refer to NX objects.
    s.partModifiedHandlers.clear();
    s.menuActions.clear();
    s.showScripts.clear();
    s.messageBoxObserver = nullptr;
    // A dialog points to its top block and that block to the others, so dialogs go before the
    // blocks.
    s.dialogs.clear();
    s.blocks.clear();
    // Lists and levels both keep a pointer to a creator, so they are freed ahead of the creators.
    s.lodLists.clear();
    s.levels.clear();
    s.creators.clear();
    // A user-defined object refers to its class and to its owning part, so it goes before both of
    // them.
    s.udos.clear();
    s.udoManagers.clear();
    s.classes.clear();
    s.components.clear();
    s.assemblies.clear();
    s.parts.clear();
    NXOpen::Tag nextTag = s.nextTag;
    // A fresh State brings every remaining field back to its default, including the work and
    // display parts, which would otherwise point to freed memory. If nextTag was 42, the first
    // object after the reset gets tag 42 and not 1.
    s = detail::State();
    s.nextTag = nextTag;  // tags stay unique over the process
}

// Gives the part its own component assembly, still without a root, and its own manager for
// user-defined objects. The part becomes neither work nor display part. Leaf names are not checked
// for duplicates, and findPart() returns the oldest match.
NXOpen::Part* createPart(const std::string& leaf, NXOpen::BasePart::Units units) {
    detail::State& s = state();
    NXOpen::Part* part = detail::adopt(s.parts);
    Backdoor::leaf(*part) = leaf;
    Backdoor::name(*part) = leaf;
    Backdoor::units(*part) = units;
    Backdoor::assembly(*part) = detail::adopt(s.assemblies);
    NXOpen::UserDefinedObjects::UserDefinedObjectManager* manager = detail::adopt(s.udoManagers);
    // The manager passes this owner on to each object it creates, so it is set before anyone can
    // reach the manager.
    Backdoor::owner(*manager) = part;
    Backdoor::udoManager(*part) = manager;
    return part;
}

void setUnits(NXOpen::BasePart* part, NXOpen::BasePart::Units units) { Backdoor::units(*part) = units; }
void setHistoryCount(NXOpen::BasePart* part, int count) { Backdoor::historyCount(*part) = count; }
// Only the part's pointer is cleared. The assembly itself stays in the state until reset(), so
// pointers fetched earlier remain valid.
void removeComponentAssembly(NXOpen::BasePart* part) { Backdoor::assembly(*part) = nullptr; }

// The root component stands for the part itself, so its prototype is that same part. A second call
// installs a new root without children; the old one is detached but stays owned by the state.
NXOpen::Assemblies::Component* setRootComponent(NXOpen::Part* part, const std::string& displayName) {
    NXOpen::Assemblies::ComponentAssembly* assembly = part->ComponentAssembly();
    if (!assembly) throw NXOpen::NXException::Create("setRootComponent: the part has no component assembly");
    NXOpen::Assemblies::Component* root = detail::adopt(state().components);
    Backdoor::displayName(*root) = displayName;
    Backdoor::name(*root) = displayName;
    Backdoor::prototype(*root) = part;
    Backdoor::root(*assembly) = root;
    return root;
}

// The parent is dereferenced and must not be null, while the prototype is stored as given. Several
// components may share one prototype, as when a part is used more than once in an assembly.
NXOpen::Assemblies::Component* addComponent(NXOpen::Assemblies::Component* parent, const std::string& displayName,
                                            NXOpen::Part* prototype) {
    NXOpen::Assemblies::Component* child = detail::adopt(state().components);
    Backdoor::displayName(*child) = displayName;
    Backdoor::name(*child) = displayName;
    Backdoor::prototype(*child) = prototype;
    // The tree is linked in both directions, and the two links have to agree: the child knows its
    // parent and the parent lists the child.
    Backdoor::parent(*child) = parent;
    Backdoor::children(*parent).push_back(child);
    return child;
}

// Sets the flag of this one component; its children keep their own flags.
void setSuppressed(NXOpen::Assemblies::Component* component, bool suppressed) {
    Backdoor::suppressed(*component) = suppressed;
}
void setBlanked(NXOpen::DisplayableObject* object, bool blanked) { Backdoor::blanked(*object) = blanked; }
void setWorkPart(NXOpen::Part* part) { state().work = part; }
void setDisplayPart(NXOpen::Part* part) { state().display = part; }

// Exact comparison in order of creation. Null means that no part has this leaf name.
NXOpen::Part* findPart(const std::string& leaf) {
    for (auto& part : state().parts)
        if (Backdoor::leaf(*part) == leaf) return part.get();
    return nullptr;
}

// Searches the components of all parts together, including roots that setRootComponent() has since
// replaced. The oldest one wins when a display name occurs twice.
NXOpen::Assemblies::Component* findComponent(const std::string& displayName) {
    for (auto& component : state().components)
        if (Backdoor::displayName(*component) == displayName) return component.get();
    return nullptr;
}

void setPartSourceFile(NXOpen::BasePart* part, const std::string& path) { Backdoor::sourceFile(*part) = path; }
std::string partSourceFile(const NXOpen::BasePart* part) {
    // The accessor takes a non-const reference because setters use it too. The cast is only for
    // reading here, and the caller gets a copy.
    return Backdoor::sourceFile(const_cast<NXOpen::BasePart&>(*part));
}
// The type is erased, so whoever reads the geometry must cast it back to the type that was stored.
// The shared pointer still frees it correctly.
void setPartGeometry(NXOpen::BasePart* part, std::shared_ptr<const void> geometry) {
    Backdoor::geometry(*part) = std::move(geometry);
}
// Shares ownership, so geometry fetched here outlives the part and a reset().
std::shared_ptr<const void> partGeometry(const NXOpen::BasePart* part) {
    return Backdoor::geometry(const_cast<NXOpen::BasePart&>(*part));
}

void modifyPart(NXOpen::BasePart* part) {
    // A copy: a handler may register or remove handlers.
    auto handlers = state().partModifiedHandlers;
    // The map is ordered by id, so handlers run in the order of registration. A handler removed
    // during this round is still called, and one added during it waits for the next modification.
    for (auto& entry : handlers) entry.second(part);
}

int partModifiedHandlerCount() { return static_cast<int>(state().partModifiedHandlers.size()); }

// Runs every update handler of the object's class and returns the last answer: answers of 1 and
// then 0 give 0, and no handler at all gives 0 too. The event lives on the stack, so handlers must
// not keep its address.
int fireUdoUpdate(NXOpen::UserDefinedObjects::UserDefinedObject* udo, NXOpen::NXObject* associated) {
    auto event = Backdoor::linkEvent();
    Backdoor::initEvent(event, udo);
    Backdoor::associated(event) = associated;
    int answer = 0;
    // This makes a copy, although the accessor returns a reference. A handler that registers
    // another one would otherwise invalidate the loop.
    auto handlers = Backdoor::updateHandlers(Backdoor::udoClass(*udo));
    for (auto& handler : handlers) answer = handler(&event);
    return answer;
}

int fireUdoDisplay(NXOpen::UserDefinedObjects::UserDefinedObject* udo) {
    auto event = Backdoor::displayEvent();
    Backdoor::initEvent(event, udo);
    int answer = 0;
    // Copied for the same reason as in fireUdoUpdate(), and the last answer counts here as well.
    auto handlers = Backdoor::displayHandlers(Backdoor::udoClass(*udo));
    for (auto& handler : handlers) answer = handler(&event);
    return answer;
}

// Works in two passes: it first collects the objects that link to the changed one, then fires
// them. Handlers may create user-defined objects, which would disturb a loop running over
// state().udos.
int fireLinkUpdate(NXOpen::NXObject* changed) {
    std::vector<NXOpen::UserDefinedObjects::UserDefinedObject*> linking;
    for (auto& udo : state().udos) {
        bool links = false;
        for (auto& entry : Backdoor::links(*udo))
            for (auto& link : entry.second) links = links || link.AssociatedObject == changed;
        if (links) linking.push_back(udo.get());
    }
    // Counts handler calls, not objects: two linking objects of a class with three update handlers
    // give 6. The answers of the handlers are dropped.
    int calls = 0;
    for (auto* udo : linking) {
        calls += static_cast<int>(Backdoor::updateHandlers(Backdoor::udoClass(*udo)).size());
        fireUdoUpdate(udo, changed);
    }
    return calls;
}

// Exact match on the class name, not the display name. CreateUserDefinedObjectClass() relies on
// the null result to know that a name is free.
NXOpen::UserDefinedObjects::UserDefinedClass* findUserDefinedClass(const std::string& className) {
    for (auto& c : state().classes)
        if (c->ClassName() == NXOpen::NXString(className)) return c.get();
    return nullptr;
}

int displayHandlerCount(const NXOpen::UserDefinedObjects::UserDefinedClass* udoClass) {
    return static_cast<int>(Backdoor::displayHandlers(*udoClass).size());
}
int updateHandlerCount(const NXOpen::UserDefinedObjects::UserDefinedClass* udoClass) {
    return static_cast<int>(Backdoor::updateHandlers(*udoClass).size());
}
// Affects later calls of Session::UserDefinedClassManager() only; a manager pointer already
// fetched keeps working.
void setUserDefinedClassManagerAvailable(bool available) { state().classManagerAvailable = available; }

void failUfInitialize(int code, const std::string& message) {
    state().ufInitializeCode = code;
    // The text is what NXException::Create() will report for this code. Code 0 makes
    // initialization succeed again and registers nothing, and an empty message keeps a text
    // registered earlier.
    if (code != 0 && !message.empty()) state().errorTexts[code] = message;
}
void setErrorText(int code, const std::string& message) { state().errorTexts[code] = message; }
int ufInitializeCount() { return state().ufInitializeCount; }
int ufTerminateCount() { return state().ufTerminateCount; }
int listingWindowOpenCount() { return state().listingOpenCount; }

}  // namespace nxsim
