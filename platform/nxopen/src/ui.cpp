// The user interface of the in-memory NX: message boxes, menu actions and
// Block UI Styler dialogs built from dialog files.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <tinyxml.h>

#include "state.hxx"

using nxsim::detail::Backdoor;
using nxsim::detail::state;

namespace {

using NXOpen::NXException;
namespace BS = NXOpen::BlockStyler;

// ---- dialog files ------------------------------------------------------------

struct BlockEntry {
    // Attributes are kept as raw text under their own names. makeBlock() interprets the ones it
    // knows and ignores the others.
    std::map<std::string, std::string> attributes;
};

// Every Block element of the dialog, in document order; comments, CDATA and
// attribute text are the XML parser's business, so none of them can make or hide a block.
void collectBlocks(const TiXmlElement& parent, std::vector<BlockEntry>& blocks) {
    for (const TiXmlElement* child = parent.FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (child->ValueStr() == "Block") {
            BlockEntry entry;
            for (const TiXmlAttribute* a = child->FirstAttribute(); a; a = a->Next())
                entry.attributes[a->Name()] = a->ValueStr();
            // Stored before the descent, so a parent comes before its children: a Group g around a
            // Toggle t gives g, t.
            blocks.push_back(std::move(entry));
        }
        // Descends into every element and not just into blocks, so blocks inside other wrapper
        // elements are found. Nesting is flattened into one list.
        collectBlocks(*child, blocks);
    }
}

std::vector<BlockEntry> parseDialogFile(const std::string& text, const std::string& file) {
    TiXmlDocument document;
    // The encoding is given here so that it does not depend on a declaration in the file; NX texts
    // are UTF-8.
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = document.RootElement();
    // An empty document is let through on purpose. It has no root element, so the next check
    // reports it as not being a dialog file rather than as malformed.
    if (document.Error() && document.ErrorId() != TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY)
        throw NXException::Create(("Malformed dialog file " + file).c_str());
    if (!root || root->ValueStr() != "Dialog") throw NXException::Create(("Not a dialog file: " + file).c_str());
    std::vector<BlockEntry> blocks;
    collectBlocks(*root, blocks);
    return blocks;
}

// Splits at each bar and keeps empty members: "a|b" gives a and b, "a||b" gives a, an empty member
// and b, and "a|" gives a and an empty member. An empty text gives no members at all.
std::vector<std::string> splitMembers(const std::string& members) {
    std::vector<std::string> out;
    std::string current;
    for (char c : members) {
        if (c == '|') {
            out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty() || !members.empty()) out.push_back(current);
    return out;
}

// Builds one block of the kind named in the file and sets its initial value. Each block is adopted
// as soon as it exists, so an exception thrown later in here does not leak it.
BS::UIBlock* makeBlock(const BlockEntry& spec, const std::string& file) {
    // A missing attribute and an empty one look the same to the code below.
    auto attr = [&](const char* key) {
        auto found = spec.attributes.find(key);
        return found == spec.attributes.end() ? std::string() : found->second;
    };
    const std::string id = attr("id");
    const std::string kind = attr("kind");
    const std::string value = attr("value");
    // Checked before a block is made. The id is the only key by which a handler or a test can find
    // the block.
    if (id.empty()) throw NXException::Create(("A block without id in dialog file " + file).c_str());
    auto& owner = state().blocks;
    BS::UIBlock* block = nullptr;
    if (kind == "Group") {
        block = nxsim::detail::adopt(owner, Backdoor::make<BS::Group>());
    } else if (kind == "Double") {
        auto* b = Backdoor::make<BS::DoubleBlock>();
        nxsim::detail::adopt(owner, b);
        // Reads the leading number and ignores what follows, so "2.5mm" gives 2.5 and text without
        // a number gives 0. Without a value the block keeps its own default.
        if (!value.empty()) b->SetValue(std::strtod(value.c_str(), nullptr));
        block = b;
    } else if (kind == "Toggle") {
        auto* b = Backdoor::make<BS::Toggle>();
        nxsim::detail::adopt(owner, b);
        // Only the exact texts "true" and "1" switch it on; "True", "yes" and a missing value
        // leave it off.
        b->SetValue(value == "true" || value == "1");
        block = b;
    } else if (kind == "Enumeration") {
        auto* b = Backdoor::make<BS::Enumeration>();
        nxsim::detail::adopt(owner, b);
        // The members must be in place before the value, because SetValueAsString() checks the
        // value against them.
        Backdoor::members(*b) = splitMembers(attr("members"));
        // A value that is not among the members makes the whole dialog fail. Without a value the
        // first member is chosen, and with no members either the value is left alone.
        if (!value.empty())
            b->SetValueAsString(value);
        else if (!Backdoor::members(*b).empty())
            Backdoor::enumValue(*b) = Backdoor::members(*b).front();
        block = b;
    } else if (kind == "SelectPartFromList") {
        block = nxsim::detail::adopt(owner, Backdoor::make<BS::SelectPartFromList>());
    } else if (kind == "FileSelection") {
        auto* b = Backdoor::make<BS::FileSelection>();
        nxsim::detail::adopt(owner, b);
        b->SetPath(value);
        block = b;
    } else if (kind == "Button") {
        block = nxsim::detail::adopt(owner, Backdoor::make<BS::Button>());
    } else {
        // A missing kind ends here as well and is reported as an empty name.
        throw NXException::Create(("Unknown block kind \"" + kind + "\" in dialog file " + file).c_str());
    }
    Backdoor::blockName(*block) = id;
    Backdoor::blockType(*block) = kind;
    return block;
}

// Returns the first readable match, or an empty string if there is none. A name with a path
// separator is taken as it stands and is not looked up in the folders.
std::string findDialogFile(const std::string& name) {
    // Tests by opening the file, so one that exists but cannot be read is passed over.
    auto readable = [](const std::string& path) { return std::ifstream(nxsim::detail::utf8Path(path)).good(); };
    if (name.find_first_of(nxsim::detail::pathSeparators) != std::string::npos)
        return readable(name) ? name : std::string();
    // A copy, so the user folder added below counts for this search only and does not pile up in
    // the state.
    std::vector<std::string> folders = state().dialogFolders;
    // Read on every search, so a test can change the variable between dialogs. Unset and empty are
    // treated alike.
    if (const char* user = std::getenv("UGII_USER_DIR")) {
        if (*user) folders.push_back(std::string(user) + "/application");
    }
    for (const std::string& folder : folders) {
        // Adds a slash only where one is needed: "dlg" and "dlg/" both lead to "dlg/a.dlx" for the
        // name "a.dlx". An empty folder leaves the bare name, which is relative to the working
        // directory.
        std::string path = folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
        if (readable(path)) return path;
    }
    return std::string();
}

// A handler that was never registered counts as the answer 0. For ok() this means that a dialog
// without an OK handler simply closes.
int callOr0(const NXOpen::Callback<int>& handler) { return handler ? handler() : 0; }

}  // namespace

namespace nxsim {
namespace detail {

NXOpen::UI& Backdoor::ui() {
    static NXOpen::UI* theUI = new NXOpen::UI();
    return *theUI;
}

}  // namespace detail
}  // namespace nxsim

namespace NXOpen {

UI* UI::GetUI() { return &Backdoor::ui(); }

MenuBar::MenuBarManager* UI::MenuBarManager() {
    static MenuBar::MenuBarManager* manager = Backdoor::make<MenuBar::MenuBarManager>();
    return manager;
}

NXMessageBox* UI::NXMessageBox() {
    static NXOpen::NXMessageBox* box = Backdoor::make<NXOpen::NXMessageBox>();
    return box;
}

int NXMessageBox::Show(const NXString& title, DialogType type, const NXString& message) {
    nxsim::MessageBoxRecord record{title.GetUTF8Text(), static_cast<int>(type), message.GetUTF8Text()};
    // Recorded before the observer runs, so the observer already finds this box in messageBoxes().
    // It is given the local record, which stays valid even if it clears the list.
    state().messageBoxes.push_back(record);
    if (state().messageBoxObserver) state().messageBoxObserver(record);
    // Nobody presses a button here, so the answer is 0 for every type of box.
    return 0;
}

void MenuBar::MenuBarManager::AddMenuAction(const NXString& actionName, const ActionCallback& handler) {
    const std::string name = actionName.GetUTF8Text();
    auto failure = state().menuActionFailures.find(name);
    // A planned failure comes before the check for duplicates, and nothing is registered in that
    // case.
    if (failure != state().menuActionFailures.end()) throw NXException::Create(failure->second.c_str());
    if (nxsim::hasMenuAction(name))
        throw NXException::Create(("The menu action " + name + " has a handler already").c_str());
    state().menuActions.push_back({name, handler});
}

// Finds and parses the file, then makes the blocks and finally the dialog. The dialog is adopted
// last, so a failure on the way leaves no entry in dialogs().
BlockStyler::BlockDialog* UI::CreateDialog(const NXString& dialogName) {
    const std::string name = dialogName.GetUTF8Text();
    const std::string path = findDialogFile(name);
    if (path.empty()) throw NXException::Create(("Cannot find the dialog file " + name).c_str());
    // Opened in binary mode so that the parser gets the bytes of the file without any line-end
    // conversion.
    std::ifstream in(nxsim::detail::utf8Path(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<BlockEntry> specs = parseDialogFile(text.str(), path);

    auto* top = Backdoor::make<BlockStyler::CompositeBlock>();
    nxsim::detail::adopt(state().blocks, top);
    Backdoor::blockName(*top) = "top";
    Backdoor::blockType(*top) = "CompositeBlock";
    // All blocks become direct children of the top block, even those that are nested in a Group in
    // the file.
    for (const BlockEntry& spec : specs) {
        BlockStyler::UIBlock* block = makeBlock(spec, path);
        // Looks only at the blocks added so far, which is why the new one is appended after the
        // check. The top block is not in its own list, so an id "top" in the file is no conflict.
        if (top->FindBlock(block->Name()))
            throw NXException::Create(
                ("Two blocks with the id " + std::string(block->Name().GetUTF8Text()) + " in dialog file " + path)
                    .c_str());
        Backdoor::blocks(*top).push_back(block);
    }
    BlockStyler::BlockDialog* dialog = nxsim::detail::adopt(state().dialogs);
    Backdoor::file(*dialog) = path;
    Backdoor::top(*dialog) = top;
    return dialog;
}

namespace BlockStyler {

// Searches the direct children by exact name and gives null if there is none.
UIBlock* CompositeBlock::FindBlock(const NXString& blockId) const {
    for (UIBlock* block : blocks_)
        if (block->Name() == blockId) return block;
    return nullptr;
}

// Case matters in the comparison. If no member matches, the old value is kept and an exception is
// thrown.
void Enumeration::SetValueAsString(const NXString& value) {
    const std::string text = value.GetUTF8Text();
    for (const std::string& member : members_) {
        if (member == text) {
            value_ = text;
            return;
        }
    }
    throw NXException::Create(
        ("\"" + text + "\" is no member of the enumeration " + std::string(Name().GetUTF8Text())).c_str());
}

void BlockDialog::AddApplyHandler(const Apply& handler) {
    // There is one handler of each kind, and a later one replaces the earlier. The list of names
    // still records both registrations.
    apply_ = handler;
    registered_.push_back("apply");
}
void BlockDialog::AddOkHandler(const Ok& handler) {
    ok_ = handler;
    registered_.push_back("ok");
}
void BlockDialog::AddUpdateHandler(const Update& handler) {
    update_ = handler;
    registered_.push_back("update");
}
void BlockDialog::AddCancelHandler(const Cancel& handler) {
    cancel_ = handler;
    registered_.push_back("cancel");
}
void BlockDialog::AddInitializeHandler(const Initialize& handler) {
    initialize_ = handler;
    registered_.push_back("initialize");
}
void BlockDialog::AddDialogShownHandler(const DialogShown& handler) {
    shown_ = handler;
    registered_.push_back("dialogShown");
}

// Runs a whole showing without waiting for a user: the initialize handler, the shown handler, then
// the next queued script acting as the user. It returns how the dialog was closed.
BlockDialog::DialogResponse BlockDialog::Show() {
    // Refused before the count changes, so a nested call for the same dialog is not counted as a
    // showing.
    if (open_) throw NXException::Create("The dialog is shown already");
    ++state().showCounts[this];
    open_ = true;
    // Clears the flag on every way out. If a handler or the script throws, the dialog could
    // otherwise never be shown again.
    struct Closer {
        bool& open;
        ~Closer() { open = false; }
    } closer{open_};
    if (initialize_) initialize_();
    if (shown_) shown_();
    nxsim::DialogDriver user(this);
    if (!state().showScripts.empty()) {
        auto script = std::move(state().showScripts.front());
        // The script leaves the queue before it runs. If it causes another dialog to be shown,
        // that one takes the next script and not this one again.
        state().showScripts.erase(state().showScripts.begin());
        script(user);
    }
    // Covers a missing script and a script that closes nothing, such as one that only calls
    // apply(). The cancel handler runs, and the response becomes DialogResponseCancel.
    if (open_) user.cancel();
    return state().closedWith[this];
}

}  // namespace BlockStyler
}  // namespace NXOpen

// ---- the test-facing side ------------------------------------------------------

namespace nxsim {

std::vector<std::string> menuActionNames() {
    std::vector<std::string> names;
    for (const auto& action : state().menuActions) names.push_back(action.name);
    return names;
}

bool hasMenuAction(const std::string& name) {
    for (const auto& action : state().menuActions)
        if (action.name == name) return true;
    return false;
}

// Returns the answer of the handler. The event is a local object, so the handler must not keep its
// address.
int pressMenuAction(const std::string& name) {
    for (const auto& action : state().menuActions) {
        if (action.name == name) {
            auto handler = action.handler;  // the handler may change the registrations
            auto event = Backdoor::buttonEvent(name);
            return handler(&event);
        }
    }
    throw NXException::Create(("No menu action is named " + name).c_str());
}

// An empty text lifts the failure again. Actions that are already registered are not touched
// either way.
void failAddMenuAction(const std::string& name, const std::string& text) {
    if (text.empty())
        state().menuActionFailures.erase(name);
    else
        state().menuActionFailures[name] = text;
}

// Refers to the live list, so boxes shown later appear in it; copy it to compare before and after.
const std::vector<MessageBoxRecord>& messageBoxes() { return state().messageBoxes; }
void clearMessageBoxes() { state().messageBoxes.clear(); }
void setMessageBoxObserver(std::function<void(const MessageBoxRecord&)> observer) {
    state().messageBoxObserver = std::move(observer);
}

void addDialogFolder(const std::string& folder) { state().dialogFolders.push_back(folder); }
// Scripts queue up and each serves one Show(), whichever dialog that is. Two dialogs in a row need
// two calls, in the order in which they are shown.
void onNextShow(std::function<void(DialogDriver& user)> script) { state().showScripts.push_back(std::move(script)); }

// In order of creation, including dialogs that were never shown. The pointers are borrowed and end
// with reset().
std::vector<NXOpen::BlockStyler::BlockDialog*> dialogs() {
    std::vector<NXOpen::BlockStyler::BlockDialog*> out;
    for (auto& dialog : state().dialogs) out.push_back(dialog.get());
    return out;
}

// Searches instead of indexing, so asking about an unknown dialog adds no entry for it.
int showCount(const NXOpen::BlockStyler::BlockDialog* dialog) {
    auto found = state().showCounts.find(dialog);
    return found == state().showCounts.end() ? 0 : found->second;
}

DialogDriver::DialogDriver(NXOpen::BlockStyler::BlockDialog* dialog) : dialog_(dialog) {}

std::string DialogDriver::file() const { return Backdoor::file(*dialog_); }
std::vector<std::string> DialogDriver::registeredHandlers() const { return Backdoor::registered(*dialog_); }
bool DialogDriver::isOpen() const { return Backdoor::open(*dialog_); }

// Throws rather than returning null, so a mistyped id in a script fails with a message that names
// it.
NXOpen::BlockStyler::UIBlock* DialogDriver::block(const std::string& id) const {
    NXOpen::BlockStyler::UIBlock* found = Backdoor::top(*dialog_)->FindBlock(id);
    if (!found) throw NXException::Create(("The dialog has no block " + id).c_str());
    return found;
}

namespace {
// Separates two mistakes: an unknown id throws inside block(), while an existing block of another
// type throws here.
template <typename T>
T* blockOf(const DialogDriver& driver, const std::string& id) {
    T* typed = dynamic_cast<T*>(driver.block(id));
    if (!typed) throw NXException::Create(("The block " + id + " is of another kind").c_str());
    return typed;
}
}  // namespace

void DialogDriver::setDouble(const std::string& id, double value) {
    blockOf<BS::DoubleBlock>(*this, id)->SetValue(value);
}
void DialogDriver::setToggle(const std::string& id, bool value) { blockOf<BS::Toggle>(*this, id)->SetValue(value); }
// Goes through the same check as the dialog file, so a text that is no member throws. The update
// handler does not run by itself; a script calls update() for that.
void DialogDriver::setEnumeration(const std::string& id, const std::string& member) {
    blockOf<BS::Enumeration>(*this, id)->SetValueAsString(member);
}
void DialogDriver::setPath(const std::string& id, const std::string& path) {
    blockOf<BS::FileSelection>(*this, id)->SetPath(path);
}
void DialogDriver::selectObjects(const std::string& id, const std::vector<NXOpen::TaggedObject*>& objects) {
    blockOf<BS::SelectPartFromList>(*this, id)->SetSelectedObjects(objects);
}

// Leaves the dialog open whatever the handler answers, so a script can apply several times before
// ok() or cancel().
int DialogDriver::apply() { return callOr0(Backdoor::apply(*dialog_)); }

int DialogDriver::ok() {
    int answer = callOr0(Backdoor::ok(*dialog_));
    // Any answer other than 0 keeps the dialog open, so a script can correct its input and press
    // OK again. The flag is checked after the handler because the handler may have closed the
    // dialog itself, and then the response already stored is kept.
    if (answer == 0 && isOpen()) {
        Backdoor::open(*dialog_) = false;
        state().closedWith[dialog_] = BS::BlockDialog::DialogResponseOk;
    }
    return answer;
}

int DialogDriver::cancel() {
    int answer = callOr0(Backdoor::cancel(*dialog_));
    // Unlike ok(), this closes the dialog whatever the handler answers. A dialog that is already
    // closed keeps its response, although the handler has run.
    if (isOpen()) {
        Backdoor::open(*dialog_) = false;
        state().closedWith[dialog_] = BS::BlockDialog::DialogResponseCancel;
    }
    return answer;
}

int DialogDriver::update(const std::string& id) {
    // Looked up first, so an unknown id throws even if no update handler is registered.
    NXOpen::BlockStyler::UIBlock* changed = block(id);
    const auto& handler = Backdoor::update(*dialog_);
    return handler ? handler(changed) : 0;
}

}  // namespace nxsim
