// The in-memory NX session behind the NXOpen headers, as tests and the host
// program see it: build parts and assemblies, fire NX's events, press menu
// actions, drive dialogs, read what the plug-in showed and told NX, and make
// NX fail where the plug-in must cope with it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <NXOpen/NXOpenAll.hxx>
#include <uf.h>

namespace nxsim {

// Back to an empty session: no parts, handlers, menu actions, dialogs, user-
// defined classes, message boxes or JT creators; counters zero; no failure
// armed; the default JT writer. Session, UI and their managers keep their
// addresses, so pointers to them stay valid; everything else is freed.
void reset();

// ---- parts and assemblies ------------------------------------------------------

// A part with a component assembly that has no root component (not an assembly)
// and one history entry.
NXOpen::Part* createPart(const std::string& leaf, NXOpen::BasePart::Units units = NXOpen::BasePart::UnitsMillimeters);
void setUnits(NXOpen::BasePart* part, NXOpen::BasePart::Units units);
void setHistoryCount(NXOpen::BasePart* part, int count);
// The part then answers null for its component assembly.
void removeComponentAssembly(NXOpen::BasePart* part);

// Makes the part an assembly: its root component, whose prototype is the part.
NXOpen::Assemblies::Component* setRootComponent(NXOpen::Part* part, const std::string& displayName);
// A child of parent standing for prototype (null: a component whose part is not loaded).
NXOpen::Assemblies::Component* addComponent(NXOpen::Assemblies::Component* parent, const std::string& displayName,
                                            NXOpen::Part* prototype);
void setSuppressed(NXOpen::Assemblies::Component* component, bool suppressed);
void setBlanked(NXOpen::DisplayableObject* object, bool blanked);

void setWorkPart(NXOpen::Part* part);     // null: none
void setDisplayPart(NXOpen::Part* part);  // null: none
NXOpen::Part* findPart(const std::string& leaf);
NXOpen::Assemblies::Component* findComponent(const std::string& displayName);  // first in creation order

// What a part's geometry is, for the JT writer: a file it was read from and/or
// an opaque payload of whoever loaded it. The session only keeps them.
void setPartSourceFile(NXOpen::BasePart* part, const std::string& path);
std::string partSourceFile(const NXOpen::BasePart* part);
void setPartGeometry(NXOpen::BasePart* part, std::shared_ptr<const void> geometry);
std::shared_ptr<const void> partGeometry(const NXOpen::BasePart* part);

// ---- events ------------------------------------------------------------------

// NX's part-modified event: every registered handler, in registration order.
void modifyPart(NXOpen::BasePart* part);
int partModifiedHandlerCount();

// An object changed: every user-defined object that links it (any link type)
// has its class's update handlers called with the object as associated object.
// Answers the number of handler calls.
int fireLinkUpdate(NXOpen::NXObject* changed);
// One update event of udo with that associated object (may be null); answers
// the last handler's answer, or 0 without handler.
int fireUdoUpdate(NXOpen::UserDefinedObjects::UserDefinedObject* udo, NXOpen::NXObject* associated);
int fireUdoDisplay(NXOpen::UserDefinedObjects::UserDefinedObject* udo);

// ---- user-defined objects ----------------------------------------------------

NXOpen::UserDefinedObjects::UserDefinedClass* findUserDefinedClass(const std::string& className);
int displayHandlerCount(const NXOpen::UserDefinedObjects::UserDefinedClass* udoClass);
int updateHandlerCount(const NXOpen::UserDefinedObjects::UserDefinedClass* udoClass);
// Without it Session::UserDefinedClassManager answers null.
void setUserDefinedClassManagerAvailable(bool available);

// ---- menu actions --------------------------------------------------------------

std::vector<std::string> menuActionNames();  // in registration order
bool hasMenuAction(const std::string& name);
// Calls the action's handler and answers its status; an unknown name throws NXException.
int pressMenuAction(const std::string& name);
// AddMenuAction of that name throws NXException with the text (empty text: no failure).
void failAddMenuAction(const std::string& name, const std::string& text);

// ---- libufun, listing window ---------------------------------------------------

// UF_initialize answers code (0: success); NXException::Create(code) then carries the message.
void failUfInitialize(int code, const std::string& message);
// NX's text for an error code (what NXException::Create(code) carries).
void setErrorText(int code, const std::string& message);
int ufInitializeCount();
int ufTerminateCount();
int listingWindowOpenCount();

// ---- message boxes -------------------------------------------------------------

struct MessageBoxRecord {
    std::string title;
    int type;
    std::string text;
};
const std::vector<MessageBoxRecord>& messageBoxes();
void clearMessageBoxes();
// Called for each message box as it is shown (the host program prints them).
void setMessageBoxObserver(std::function<void(const MessageBoxRecord&)> observer);

// ---- JT export -----------------------------------------------------------------

struct JtLevel {
    double chordal = 0.0;
    double angular = 0.0;
    int tessOption = 0;
    bool appended = false;  // handed to LodList()->Append
};

// Everything one JtCreator was told, in order.
struct JtCreatorRecord {
    // One entry per call on the creator, its levels and its list, for example
    // "SetIncludePmi(3)", "NewLevel()", "SetChordal(1000)", "Append(0)", "Commit()".
    std::vector<std::string> calls;
    int includePmi = 0;
    std::string configFile;
    std::string configText;  // the configuration file's bytes when Commit read it
    int fileStructure = 0;
    bool preciseGeom = false;
    std::vector<JtLevel> levels;
    std::string outputFile;
    bool committed = false;  // Commit returned normally
    bool destroyed = false;
};
const std::vector<JtCreatorRecord>& jtCreators();

// What Commit hands to the JT writer.
struct JtExport {
    const NXOpen::Part* displayPart;
    std::string outputFile;
    const JtCreatorRecord* settings;
};
// Writes the displayed part to export.outputFile; may throw (NXException, or any
// std::exception, which Commit turns into an NXException with its text).
using JtWriter = std::function<void(const JtExport& request)>;
// The writer that Commit calls; an empty function restores the default, which
// writes a text description of the displayed part and its component tree.
void setJtWriter(JtWriter writer);
// Writes the bytes as the JT file at path, as NX's translator does: the file is
// made new, for the user only, never through a link; a plain file of the
// user's own already there (a leftover) is replaced, anything else there makes
// it fail. Throws NXException when the file cannot be made or written.
void writeNewJtFile(const std::string& path, const std::string& bytes);
// Commit throws NXException with this text (empty: no failure).
void failJtCommit(const std::string& text);

// ---- dialogs -------------------------------------------------------------------
//
// A dialog file is our XML subset: a <Dialog> element holding one
//   <Block id="..." kind="..." [value="..."] [members="A|B|C"]/>
// per block. Kinds: Group, Double, Toggle, Enumeration, SelectPartFromList,
// FileSelection, Button. value is the block's first value (a number, true or
// false, a member, a path); members lists an enumeration's members.
// UI::CreateDialog finds a plain file name in the folders added here, then in
// $UGII_USER_DIR/application; a name with a '/' is taken as a path.

void addDialogFolder(const std::string& folder);

class DialogDriver {
public:
    explicit DialogDriver(NXOpen::BlockStyler::BlockDialog* dialog);

    NXOpen::BlockStyler::BlockDialog* dialog() const { return dialog_; }
    std::string file() const;  // the dialog file it was built from
    // The handler kinds registered so far, in order: "apply", "ok", "update",
    // "cancel", "initialize", "dialogShown".
    std::vector<std::string> registeredHandlers() const;
    bool isOpen() const;

    // The block of that id; throws NXException when there is none.
    NXOpen::BlockStyler::UIBlock* block(const std::string& id) const;
    void setDouble(const std::string& id, double value);
    void setToggle(const std::string& id, bool value);
    void setEnumeration(const std::string& id, const std::string& member);
    void setPath(const std::string& id, const std::string& path);
    void selectObjects(const std::string& id, const std::vector<NXOpen::TaggedObject*>& objects);

    // The user's buttons: each calls its handler and answers what it answered
    // (0 without handler). OK and Cancel close an open dialog (OK only when its
    // handler answered 0). update changes nothing itself: it reports the block.
    int apply();
    int ok();
    int cancel();
    int update(const std::string& id);

private:
    NXOpen::BlockStyler::BlockDialog* dialog_;
};

// What the user does in the next dialog shown (one script per Show, in order).
// A dialog still open when its script returns is closed with Cancel; without
// script a shown dialog is closed with Cancel at once.
void onNextShow(std::function<void(DialogDriver& user)> script);
std::vector<NXOpen::BlockStyler::BlockDialog*> dialogs();  // in creation order
int showCount(const NXOpen::BlockStyler::BlockDialog* dialog);

}  // namespace nxsim
