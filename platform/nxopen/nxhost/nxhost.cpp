// nxhost: plays NX for a plug-in build. Loads the plug-in, calls ufsta, opens
// a STEP file as the displayed part and presses menu actions, fills in dialogs
// and changes the session as a user would, in the order given.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <datakit/Dtk_Backend.h>
#include <datakit/occt/OcctBackend.h>
#include <nxsim/nxsim.hxx>
#include <nxsim/step.hxx>

namespace {

// Goes to standard output for --help and to standard error after a UsageError that reaches main.
const char usage[] =
    "usage: nxhost --plugin PATH --part FILE.step [--dialogs DIR]... ACTION...\n"
    "       nxhost --plugin PATH --part FILE.step -        (actions from standard input, one a line)\n"
    "\n"
    "Loads the NX plug-in PATH, calls its ufsta, opens FILE.step as the displayed and\n"
    "work part (a file that is no readable STEP goes to the plug-in as its JT file, as\n"
    "it is) and runs the actions in order, in one NX session:\n"
    "\n"
    "  render                          the menu action QUORVEX8_RENDER\n"
    "  update                          QUORVEX8_UPDATE\n"
    "  manual-update PART[,PART...] [--sub] [--quality Q]\n"
    "                                  QUORVEX8_MANUAL_UPDATE; the dialog gets those parts\n"
    "                                  (leaf names), the sub-components toggle and the\n"
    "                                  quality, then OK\n"
    "  settings [--quality Q] [--nurbs on|off] [--materials on|off] [--up X|Y|Z|-X|-Y|-Z]\n"
    "                                  QUORVEX8_SETTINGS; the dialog gets the values\n"
    "                                  given, then OK\n"
    "  export FILE                     the settings dialog's export button: the scene\n"
    "                                  file FILE, with the dialog's settings\n"
    "  modify PART                     NX's part-modified event for the part PART\n"
    "  blank COMPONENT                 blanks the component of that display name\n"
    "  show COMPONENT                  shows it again\n"
    "  suppress COMPONENT              suppresses it\n"
    "  work PART                       makes PART the work part\n"
    "\n"
    "Message boxes are printed to standard error as \"[title] text\". Dialog files are\n"
    "looked up in each --dialogs DIR, then next to the plug-in, then in\n"
    "$UGII_USER_DIR/application. The kit reads with its OpenCASCADE backend.\n"
    "\n"
    "Exit status: 0; 1 when a menu action answered 4 or an export did not complete\n"
    "(the other actions still run);\n"
    "2 for a usage error, a plug-in that cannot be loaded or an unknown part or\n"
    "component (nothing after it runs).\n";

// Thrown before the actions start, it reaches main, which adds the usage text. Thrown by a running
// action, it is caught in run, which prints the message alone. Both end with status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Empty fields are dropped, so "A,,B" gives A and B, and a run of spaces counts as one separator.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(text);
    while (std::getline(in, field, separator))
        if (!field.empty()) fields.push_back(field);
    return fields;
}

double number(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be consumed: "0.5" passes, "0.5x" stops at the x and is refused. Empty
    // text needs its own test, because there end points at the terminator as it does after a full
    // match.
    if (text.empty() || *end != '\0') throw UsageError("not a number: " + text);
    return value;
}

bool onOff(const std::string& text) {
    if (text == "on") return true;
    if (text == "off") return false;
    throw UsageError("expected on or off, got " + text);
}

// Turns a missing part into an error, so callers can use the pointer without a null test. It is
// called only when an action really runs, since no part is open during the check.
NXOpen::Part* part(const std::string& leaf) {
    NXOpen::Part* found = nxsim::findPart(leaf);
    if (!found) throw UsageError("no part named " + leaf);
    return found;
}

NXOpen::Assemblies::Component* component(const std::string& name) {
    NXOpen::Assemblies::Component* found = nxsim::findComponent(name);
    if (!found) throw UsageError("no component named " + name);
    return found;
}

// One action with its words; answers the menu action's status (0 for the others).
class Actions {
public:
    explicit Actions(std::vector<std::string> words) : words_(std::move(words)) {}

    // The words of all actions form one flat list, and next_ marks the first word not yet
    // consumed.
    bool more() const { return next_ < words_.size(); }

    // Checks the words of all actions without running any.
    void check() {
        // The dry run moves next_ through the same parsing code as the real run, so it must be put
        // back or no action would be left to run.
        size_t keep = next_;
        while (more()) run(false);
        next_ = keep;
    }

    // Consumes one action's words and, when act is true, carries it out. With act false the same
    // words must still be consumed, or the check would take the next action's verb from the wrong
    // place.
    int run(bool act = true) {
        const std::string verb = take("an action");
        if (verb == "render") return act ? press("QUORVEX8_RENDER") : 0;
        if (verb == "update") return act ? press("QUORVEX8_UPDATE") : 0;
        if (verb == "manual-update") return manualUpdate(act);
        if (verb == "settings") return settings(act);
        if (verb == "export") {
            const std::string file = take("a scene file");
            if (!act) return 0;
            // The script has to be queued before the menu action is pressed, because the dialog is
            // shown and the script run during that press. It does not press OK; the session closes
            // a dialog left open with Cancel.
            nxsim::onNextShow([file](nxsim::DialogDriver& user) {
                user.setPath("qsfFileBrowser", file);
                user.update("exportButton");
            });
            // The dialog answers 0 either way: only the plug-in's own message says the file is complete.
            const size_t before = nxsim::messageBoxes().size();
            const int status = press("QUORVEX8_SETTINGS");
            const std::vector<nxsim::MessageBoxRecord>& boxes = nxsim::messageBoxes();
            // Only boxes added by this press count. If one box was there before, the search starts
            // at index 1, so the success message of an earlier export cannot pass for this one.
            for (size_t k = before; k < boxes.size(); ++k)
                if (boxes[k].title == "Quorvex plugin" && boxes[k].text == "Export complete.") return status;
            // Uses the menu actions' error status, which run below turns into exit status 1.
            return 4;
        }
        if (verb == "modify" || verb == "work") {
            const std::string leaf = take("a part");
            // The name is looked up only when acting; during the check a part name is just
            // consumed.
            if (act && verb == "modify") nxsim::modifyPart(part(leaf));
            if (act && verb == "work") nxsim::setWorkPart(part(leaf));
            return 0;
        }
        if (verb == "blank" || verb == "show" || verb == "suppress") {
            const std::string name = take("a component");
            if (!act) return 0;
            // Blank and show share one call: the comparison gives true for blank and false for
            // show.
            if (verb == "suppress")
                nxsim::setSuppressed(component(name), true);
            else
                nxsim::setBlanked(component(name), verb == "blank");
            return 0;
        }
        // The check runs every verb through here first, so a misspelt action is reported before
        // the plug-in is loaded.
        throw UsageError("unknown action " + verb);
    }

private:
    // Its argument serves only the error message, as in "missing a quality".
    std::string take(const char* what) {
        if (!more()) throw UsageError(std::string("missing ") + what);
        return words_[next_++];
    }
    // Moves on only when the word matches. In "settings --quality 0.5 render", render matches no
    // option, so it ends the settings loop and stays in place as the next verb.
    bool option(const char* name) {
        if (more() && words_[next_] == name) {
            ++next_;
            return true;
        }
        return false;
    }

    static int press(const std::string& action) { return nxsim::pressMenuAction(action); }

    int manualUpdate(bool act) {
        const std::vector<std::string> leaves = split(take("parts"), ',');
        bool sub = false;
        bool hasQuality = false;
        double quality = 0;
        for (;;) {
            if (option("--sub"))
                sub = true;
            else if (option("--quality"))
                hasQuality = true, quality = number(take("a quality"));
            else
                break;
        }
        // The options are parsed before this return so that the check also finds a missing or
        // malformed quality.
        if (!act) return 0;
        // Parts are resolved before the script is queued, so an unknown name throws without
        // leaving a script for some later dialog.
        std::vector<NXOpen::TaggedObject*> chosen;
        for (const std::string& leaf : leaves) chosen.push_back(part(leaf));
        // The toggle is written each time, off included. The quality is written only if --quality
        // was given; otherwise the dialog keeps the value it has.
        nxsim::onNextShow([=](nxsim::DialogDriver& user) {
            user.selectObjects("selectPart0", chosen);
            user.setToggle("subToggle", sub);
            if (hasQuality) user.setDouble("double0", quality);
            user.ok();
        });
        return press("QUORVEX8_MANUAL_UPDATE");
    }

    int settings(bool act) {
        // Each option becomes a deferred change, because the dialog does not exist yet while the
        // words are parsed. Options may come in any order and may repeat: after "--quality 1
        // --quality 2" both are applied and the slider ends at 2.
        std::vector<std::function<void(nxsim::DialogDriver&)>> changes;
        for (;;) {
            if (option("--quality")) {
                const double q = number(take("a quality"));
                changes.push_back([q](nxsim::DialogDriver& u) { u.setDouble("tessellationSlider", q); });
            } else if (option("--nurbs")) {
                const bool on = onOff(take("on or off"));
                changes.push_back([on](nxsim::DialogDriver& u) { u.setToggle("includeNURBStoggle", on); });
            } else if (option("--materials")) {
                const bool on = onOff(take("on or off"));
                changes.push_back([on](nxsim::DialogDriver& u) { u.setToggle("separateMaterialsToggle", on); });
            } else if (option("--up")) {
                const std::string axis = take("an axis");
                static const char* const axes[] = {"X", "Y", "Z", "-X", "-Y", "-Z"};
                bool known = false;
                for (const char* a : axes) known = known || axis == a;
                // Refused while parsing, so a wrong axis is found by the check and not halfway
                // through a session.
                if (!known) throw UsageError("unknown up axis " + axis);
                changes.push_back([axis](nxsim::DialogDriver& u) { u.setEnumeration("upVectorEnum", axis); });
            } else {
                break;
            }
        }
        if (!act) return 0;
        // OK is pressed even when no option was given, which submits the dialog with its current
        // values.
        nxsim::onNextShow([changes](nxsim::DialogDriver& user) {
            for (const auto& change : changes) change(user);
            user.ok();
        });
        return press("QUORVEX8_SETTINGS");
    }

    std::vector<std::string> words_;
    size_t next_ = 0;
};

// "/a/b.so" gives "/a"; a bare "b.so" gives ".", the current folder.
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Parses the arguments, checks every action, sets up the backend and the session, loads and starts
// the plug-in, opens the part, then runs the actions. The session hooks come before the plug-in
// starts so that they already serve its startup code.
int run(int argc, char** argv) {
    std::string plugin, partFile;
    std::vector<std::string> dialogFolders, words;
    bool fromInput = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        // These options count only before the first action word or "-". After that such a word is
        // handed to the actions, which is how --quality reaches its own action. An option with no
        // value after it also falls through to the words.
        if (words.empty() && !fromInput && arg == "--plugin" && hasValue)
            plugin = argv[++i];
        else if (words.empty() && !fromInput && arg == "--part" && hasValue)
            partFile = argv[++i];
        else if (words.empty() && !fromInput && arg == "--dialogs" && hasValue)
            dialogFolders.push_back(argv[++i]);
        else if (arg == "-" && words.empty() && !fromInput)
            fromInput = true;
        else if (fromInput)
            throw UsageError("nothing may follow -");
        else
            words.push_back(arg);
    }
    if (plugin.empty() || partFile.empty()) throw UsageError("--plugin and --part are needed");
    if (fromInput) {
        std::string line;
        // Input is read to its end before anything runs, and line ends are not kept, so the words
        // form the same flat list as on the command line. Unlike there, a name containing a space
        // is split in two.
        while (std::getline(std::cin, line)) {
            std::vector<std::string> lineWords = split(line, ' ');
            // The empty test must come first: it ensures there is a first word whose first
            // character can be read.
            if (lineWords.empty() || lineWords[0][0] == '#') continue;
            words.insert(words.end(), lineWords.begin(), lineWords.end());
        }
    }
    Actions actions(words);
    // Covers verbs, options and their values; part and component names can only be checked once
    // the part is open.
    actions.check();

    // The kit the plug-in calls reads real files: its OpenCASCADE backend,
    // linked into this program, for every session from now on.
    Dtk_RegisterOcctBackend();
    Dtk_SelectBackend("occt");
    // Installed before the plug-in starts, so message boxes from its startup are printed too.
    nxsim::setMessageBoxObserver([](const nxsim::MessageBoxRecord& box) {
        std::fprintf(stderr, "[%s] %s\n", box.title.c_str(), box.text.c_str());
        std::fflush(stderr);
    });
    // The folders given by the user are added ahead of the plug-in's own, which keeps the search
    // order the usage text promises.
    for (const std::string& folder : dialogFolders) nxsim::addDialogFolder(folder);
    nxsim::addDialogFolder(folderOf(plugin));

    // RTLD_NOW makes an unresolved function fail here with a message rather than in the middle of
    // an action. RTLD_LOCAL keeps the plug-in's symbols out of the lookup for libraries loaded
    // later.
    void* library = ::dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "nxhost: cannot load %s: %s\n", plugin.c_str(), ::dlerror());
        return 2;
    }
    using Start = void (*)(char*, int*, int);
    using Unload = int (*)();
    auto start = reinterpret_cast<Start>(::dlsym(library, "ufsta"));
    auto unload = reinterpret_cast<Unload>(::dlsym(library, "ufusr_ask_unload"));
    // Only ufsta is required; a plug-in without ufusr_ask_unload still runs, and the call at the
    // end is left out.
    if (!start) {
        std::fprintf(stderr, "nxhost: %s has no entry point ufsta\n", plugin.c_str());
        return 2;
    }
    // The entry point takes a non-const char pointer, so it gets a writable empty string and not a
    // literal.
    char parameter[1] = {'\0'};
    int code = 0;
    // Runs before the part is opened, so menu actions and event handlers are registered by then.
    start(parameter, &code, 0);

    nxsim::openPartFile(partFile);

    int status = 0;
    // Errors are caught here and not left to main so that the unload call and the reset still
    // happen. An exception ends the loop, and its status 2 replaces a 1 set by an earlier action.
    try {
        while (actions.more())
            if (actions.run() == 4) status = 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "nxhost: %s\n", error.what());
        status = 2;
    }
    // The plug-in is asked while the session is still whole. The library stays loaded through the
    // reset, because callbacks it registered are destroyed there and their code lives in it.
    if (unload) unload();
    nxsim::reset();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "nxhost: %s\n%s", error.what(), usage);
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "nxhost: %s\n", error.what());
        return 2;
    }
}
