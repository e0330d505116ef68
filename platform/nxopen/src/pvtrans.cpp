// The PVTRANS JT creator: records what it is told and writes the displayed
// part at Commit.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <system_error>
#else
#include <unistd.h>
#endif

#include "state.hxx"

using nxsim::detail::Backdoor;
using nxsim::detail::state;

namespace {

// Nine significant digits without trailing zeros, so 0.1 is recorded as "0.1" and not, as
// std::to_string would give, "0.100000".
std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// The creator holds only an index into the records; at() throws for one out of range. The
// reference points into a vector, so it must not be kept across a CreateJtCreator, whose
// emplace_back may move the elements.
nxsim::JtCreatorRecord& recordOf(NXOpen::JtCreator& creator) {
    return state().jtRecords.at(static_cast<size_t>(Backdoor::record(creator)));
}

// Works after Destroy because the record stays in the state with its flag set.
void checkAlive(NXOpen::JtCreator& creator) {
    if (recordOf(creator).destroyed) throw NXOpen::NXException::Create("The JT creator was destroyed");
}

// Writes one line per component, parent before children, indented two spaces a level: depth 2
// gives four spaces. Suppressed and blanked components are listed too, with their state as a word
// at the end.
void describe(std::ostream& out, const NXOpen::Assemblies::Component* component, int depth) {
    out << std::string(static_cast<size_t>(depth) * 2, ' ') << "component \"" << component->DisplayName() << "\"";
    // A prototype that is not a Part leaves out the part and source words; the component's line is
    // still written.
    if (const auto* part = dynamic_cast<const NXOpen::Part*>(component->Prototype())) {
        out << " part \"" << part->Leaf() << "\"";
        std::string source = nxsim::partSourceFile(part);
        if (!source.empty()) out << " source \"" << source << "\"";
    }
    if (component->IsSuppressed()) out << " suppressed";
    if (component->IsBlanked()) out << " blanked";
    out << "\n";
    for (const auto* child : component->GetChildren()) describe(out, child, depth + 1);
}

}  // namespace

namespace nxsim {
namespace detail {

// The writer Commit falls back on when setJtWriter has set none: a plain text description in place
// of real JT data.
void writeStandInJt(const JtExport& request) {
    std::ostringstream text;
    const NXOpen::Part* part = request.displayPart;
    text << "NXSIM JT 1\n";
    text << "part \"" << part->Leaf() << "\" units " << static_cast<int>(part->PartUnits()) << "\n";
    std::string source = partSourceFile(part);
    if (!source.empty()) text << "source \"" << source << "\"\n";
    // A part without a root component ends after the header lines.
    if (part->ComponentAssembly() && part->ComponentAssembly()->RootComponent())
        describe(text, part->ComponentAssembly()->RootComponent(), 0);
    writeNewJtFile(request.outputFile, text.str());
}

}  // namespace detail

// The file is always a newly created one: whatever still stands at the path after the clean-up
// makes the exclusive creation fail, and the caller gets an NXException.
void writeNewJtFile(const std::string& path, const std::string& bytes) {
#ifdef _WIN32
    // A leftover plain file goes; the new one is made exclusively, by its UTF-8 name.
    const std::filesystem::path file = detail::utf8Path(path);
    std::error_code ignored;
    // symlink_status looks at the link itself, so a link is not taken for a plain file and is left
    // for _O_EXCL to refuse.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ignored)))
        std::filesystem::remove(file, ignored);
    const int fd =
        ::_wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
    struct stat status;
    // Only a plain file of the effective user is removed. The result of unlink is not needed: if
    // the file is still there, the O_EXCL open fails and reports it.
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid())
        ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
#endif
    if (fd < 0)
        throw NXOpen::NXException::Create(("Cannot create the JT file " + path + ": " + std::strerror(errno)).c_str());
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from what is done; an interrupted
    // call is repeated, any other failure leaves done short for the check below.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Closed before the check so that the descriptor is released after a short write too. A
    // failing close counts as a failed write, since some file systems report a full disk only
    // then.
    const bool closed = ::close(fd) == 0;
    if (done < bytes.size() || !closed) throw NXOpen::NXException::Create(("Cannot write the JT file " + path).c_str());
}

const std::vector<JtCreatorRecord>& jtCreators() { return state().jtRecords; }
void setJtWriter(JtWriter writer) { state().jtWriter = std::move(writer); }
// The text makes each later Commit throw it; an empty one lets them through again.
void failJtCommit(const std::string& text) { state().jtCommitFailure = text; }

}  // namespace nxsim

namespace NXOpen {

JtCreator* PvtransManager::CreateJtCreator() {
    JtCreator* creator = nxsim::detail::adopt(state().creators);
    // The index is taken before the record is added, so the first creator gets 0 and matches its
    // place in the vector.
    Backdoor::record(*creator) = static_cast<int>(state().jtRecords.size());
    state().jtRecords.emplace_back();
    return creator;
}

void JtCreator::SetIncludePmi(PmiOption option) {
    checkAlive(*this);
    recordOf(*this).includePmi = option;
    recordOf(*this).calls.push_back("SetIncludePmi(" + std::to_string(option) + ")");
}

// Only the path is kept here; the file is opened and read at Commit.
void JtCreator::SetConfigFile(const NXString& path) {
    checkAlive(*this);
    recordOf(*this).configFile = path.GetUTF8Text();
    recordOf(*this).calls.push_back("SetConfigFile(" + std::string(path.GetUTF8Text()) + ")");
}

void JtCreator::SetJtfileStructure(FileStructure structure) {
    checkAlive(*this);
    recordOf(*this).fileStructure = structure;
    recordOf(*this).calls.push_back("SetJtfileStructure(" + std::to_string(structure) + ")");
}

void JtCreator::SetPreciseGeom(bool precise) {
    checkAlive(*this);
    recordOf(*this).preciseGeom = precise;
    recordOf(*this).calls.push_back(std::string("SetPreciseGeom(") + (precise ? "true" : "false") + ")");
}

ListCreator* JtCreator::NewLevel() {
    checkAlive(*this);
    ListCreator* level = nxsim::detail::adopt(state().levels);
    // As with the creators, the level's index is the size before its entry is added.
    Backdoor::initLevel(*level, this, static_cast<int>(recordOf(*this).levels.size()));
    recordOf(*this).levels.emplace_back();
    recordOf(*this).calls.push_back("NewLevel()");
    return level;
}

ListCreatorList* JtCreator::LodList() {
    checkAlive(*this);
    recordOf(*this).calls.push_back("LodList()");
    // One list per creator: a second call returns the same object, though each call is recorded.
    for (auto& list : state().lodLists)
        if (Backdoor::creator(*list) == this) return list.get();
    ListCreatorList* list = nxsim::detail::adopt(state().lodLists);
    Backdoor::creator(*list) = this;
    return list;
}

void JtCreator::SetOutputJtFile(const NXString& path) {
    checkAlive(*this);
    recordOf(*this).outputFile = path.GetUTF8Text();
    recordOf(*this).calls.push_back("SetOutputJtFile(" + std::string(path.GetUTF8Text()) + ")");
}

NXObject* JtCreator::Commit() {
    checkAlive(*this);
    nxsim::JtCreatorRecord& record = recordOf(*this);
    // Recorded before the checks, so a refused Commit shows among the calls as well.
    record.calls.push_back("Commit()");
    if (!state().jtCommitFailure.empty()) throw NXException::Create(state().jtCommitFailure.c_str());
    if (!state().display) throw NXException::Create("There is no displayed part to export");
    if (record.outputFile.empty()) throw NXException::Create("No JT output file was given");
    // The content is copied into the record, so it can still be examined once the file is gone.
    if (!record.configFile.empty()) {
        std::ifstream config(nxsim::detail::utf8Path(record.configFile), std::ios::binary);
        if (!config) throw NXException::Create(("Cannot read the configuration file " + record.configFile).c_str());
        std::stringstream text;
        text << config.rdbuf();
        record.configText = text.str();
    }
    nxsim::JtExport request{state().display, record.outputFile, &record};
    try {
        if (state().jtWriter)
            state().jtWriter(request);
        else
            nxsim::detail::writeStandInJt(request);
    } catch (const NXException&) {
        // An NXException goes on unchanged; any other std::exception becomes one with the same
        // text, so callers have one type to catch.
        throw;
    } catch (const std::exception& failure) {
        throw NXException::Create(failure.what());
    }
    // Reached only when the writer returned normally. The record is looked up again because a
    // writer that made another creator could have moved it.
    recordOf(*this).committed = true;
    return nullptr;
}

// Marks the object and does not free it; for a JT creator the record is marked as well, which is
// what checkAlive reads.
void Builder::Destroy() {
    if (auto* creator = dynamic_cast<JtCreator*>(this)) {
        recordOf(*creator).calls.push_back("Destroy()");
        recordOf(*creator).destroyed = true;
    }
    destroyed_ = true;
}

void ListCreator::SetChordal(double tolerance) {
    nxsim::JtCreatorRecord& record = recordOf(*creator_);
    record.levels.at(static_cast<size_t>(index_)).chordal = tolerance;
    record.calls.push_back("SetChordal(" + number(tolerance) + ")");
}

void ListCreator::SetAngular(double tolerance) {
    nxsim::JtCreatorRecord& record = recordOf(*creator_);
    record.levels.at(static_cast<size_t>(index_)).angular = tolerance;
    record.calls.push_back("SetAngular(" + number(tolerance) + ")");
}

void ListCreator::SetTessOption(int option) {
    nxsim::JtCreatorRecord& record = recordOf(*creator_);
    record.levels.at(static_cast<size_t>(index_)).tessOption = option;
    record.calls.push_back("SetTessOption(" + std::to_string(option) + ")");
}

void ListCreatorList::Append(ListCreator* level) {
    nxsim::JtCreatorRecord& record = recordOf(*creator_);
    int index = Backdoor::index(*level);
    // Indexes count from 0 in each creator, so without this check level 0 of another creator would
    // mark this one's level 0 as appended.
    if (Backdoor::creator(*level) != creator_) throw NXException::Create("The level belongs to another JT creator");
    record.levels.at(static_cast<size_t>(index)).appended = true;
    record.calls.push_back("Append(" + std::to_string(index) + ")");
}

}  // namespace NXOpen
