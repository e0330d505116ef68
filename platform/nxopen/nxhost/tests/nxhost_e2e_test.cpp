// The main road as a user meets it: nxhost loads a plug-in build, opens a
// generated STEP file and presses menu actions; the plug-in finds the renderer
// installation in the registry, starts the renderer and sends it the part.
// What the renderer received is read back from its resource folder.
#include "renderer_fixture.h"
#include "renderer_installation.h"

#include "dtk_occt/occt_doc.h"
#include "sample_step.h"
#include "scratch_dir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <TDataStd_Name.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// ---- the received scene, as blocks -------------------------------------------------

struct Block {
    std::string kind;  // group, object, geometry, material, load, ...
    std::string name;
    std::vector<double> transform;
    std::vector<std::string> statements;  // the block's own lines that open no block
    std::vector<Block> children;
};

// Binary array blocks (01 02 03, letter, 32-bit count, the scalars) taken out,
// so that the rest reads line by line.
std::string withoutBinaryBlocks(const std::string& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size();) {
        if (bytes.compare(i, 3, "\x01\x02\x03") == 0 && i + 8 <= bytes.size()) {
            const char letter = bytes[i + 3];
            uint32_t count = 0;
            std::memcpy(&count, bytes.data() + i + 4, 4);
            i += 8 + static_cast<size_t>(count) * (letter == 'r' ? 8 : 4);
            continue;
        }
        text += bytes[i++];
    }
    return text;
}

Block parseScene(const std::string& bytes) {
    Block top;
    std::vector<Block*> open{&top};
    std::istringstream lines(withoutBinaryBlocks(bytes));
    std::string line;
    while (std::getline(lines, line)) {
        line.erase(0, line.find_first_not_of(" \t"));
        if (line.rfind("#define ", 0) == 0) line.erase(0, 8);
        if (line == "}") {
            if (open.size() > 1) open.pop_back();
            continue;
        }
        if (!line.empty() && line.back() == '{') {
            Block b;
            b.kind = line.substr(0, line.find(' '));
            const size_t q = line.find('"');
            if (q != std::string::npos) b.name = line.substr(q + 1, line.rfind('"') - q - 1);
            open.back()->children.push_back(b);
            open.push_back(&open.back()->children.back());
            continue;
        }
        if (line.rfind("transform ", 0) == 0) {
            std::istringstream values(line.substr(10));
            double v;
            while (values >> v) open.back()->transform.push_back(v);
            continue;
        }
        if (!line.empty()) open.back()->statements.push_back(line);
    }
    return top;
}

// The instance groups (those with a transform) under the top group, as
// "Top(A(B,C),D)".
std::string instanceTree(const Block& b) {
    std::vector<std::string> parts;
    std::function<void(const Block&)> collect = [&](const Block& parent) {
        for (const Block& c : parent.children)
            if (c.kind == "group" && !c.transform.empty()) parts.push_back(instanceTree(c));
    };
    collect(b);
    std::string out = b.name;
    if (!parts.empty()) {
        out += "(";
        for (size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + parts[i];
        out += ")";
    }
    return out;
}

const Block* topGroup(const Block& scene) {
    for (const Block& c : scene.children)
        if (c.kind == "group") return &c;
    return nullptr;
}

const Block* findGroup(const Block& b, const std::string& name) {
    for (const Block& c : b.children) {
        if (c.kind == "group" && c.name == name && !c.transform.empty()) return &c;
        if (const Block* found = findGroup(c, name)) return found;
    }
    return nullptr;
}

// Objects below b whose geometry is of that kind.
int objects(const Block& b, const std::string& geometry) {
    int n = 0;
    for (const Block& c : b.children) {
        if (c.kind == "object")
            for (const Block& g : c.children) n += g.kind == "geometry" && g.name == geometry;
        n += objects(c, geometry);
    }
    return n;
}

// The groups directly below an instance group that hold its objects (one per face group).
int faceGroups(const Block& instance) {
    int n = 0;
    for (const Block& c : instance.children) n += c.kind == "group" && c.transform.empty();
    return n;
}

std::set<std::string> materials(const Block& b) {
    std::set<std::string> names;
    for (const Block& c : b.children) {
        if (c.kind == "material") names.insert(c.name);
        for (const std::string& n : materials(c)) names.insert(n);
    }
    return names;
}

double meterScale(const Block& scene) {
    for (const Block& c : scene.children)
        if (c.kind == "load")
            for (const std::string& s : c.statements)
                if (s.rfind("\"meter_scale\" ", 0) == 0) return std::atof(s.c_str() + 14);
    return -1;
}

// ---- the fixture -------------------------------------------------------------------------

struct Outcome {
    int status = -1;
    std::string out, err;
};

class Nxhost : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        samples_ = new ScratchDir();
        ASSERT_EQ(0, occt_samples::writeSampleAssembly(sample("sample.step"), false));
        ASSERT_EQ(0, occt_samples::writeSampleAssembly(sample("sample_inch.step"), true));
        ASSERT_EQ(0, occt_samples::writeLargeAssembly(sample("three.step"), 3));
        ASSERT_EQ(0, occt_samples::writeLayeredParts(sample("layers.step")));
    }
    static void TearDownTestSuite() {
        delete samples_;
        samples_ = nullptr;
    }
    static std::string sample(const std::string& name) { return samples_->utf8(name); }

    void SetUp() override {
        // Renderers the plug-in starts outlive nxhost; as their subreaper the
        // test collects them itself.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        resources_ = fixture::install_renderer(registry_, RENDERER_PATH, LIVE_LIBRARY_PATH).resources;
        temp_ = registry_.dir() / "tmp";
        fs::create_directories(temp_);
        setenv("QUORVEX_RENDERER_IDLE_MS", "30000", 1);
    }
    void TearDown() override {
        fixture::stop_all(resources_);
        unsetenv("QUORVEX_RENDERER_IDLE_MS");
    }

    // nxhost with the plug-in, the part and the arguments; input is its standard input.
    Outcome nxhost(const std::string& part, std::vector<std::string> args, const std::string& input = "",
                   const std::string& tmpdir = "") {
        std::vector<std::string> argv{NXHOST_PATH, "--plugin", PLUGIN_PATH, "--part", part};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (std::string& a : argv) cargv.push_back(&a[0]);
        cargv.push_back(nullptr);

        const fs::path in = registry_.dir() / "stdin", out = registry_.dir() / "stdout",
                       err = registry_.dir() / "stderr";
        std::ofstream(in, std::ios::binary) << input;
        std::vector<std::string> env{"TMPDIR=" + (tmpdir.empty() ? temp_.string() : tmpdir)};
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "TMPDIR=", 7) != 0) env.push_back(*e);
        std::vector<char*> cenv;
        for (std::string& e : env) cenv.push_back(&e[0]);
        cenv.push_back(nullptr);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        Outcome run;
        if (posix_spawn(&pid, NXHOST_PATH, &files, nullptr, cargv.data(), cenv.data()) == 0) {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&files);
        run.out = read_all(out);
        run.err = read_all(err);
        return run;
    }

    // The scenes the renderer wrote, in the order received, once there are n.
    std::vector<Block> received(size_t n) {
        std::vector<fs::path> files;
        fixture::eventually([&] {
            files = fixture::received_scenes(resources_);
            return files.size() >= n;
        });
        std::vector<Block> scenes;
        for (const fs::path& f : files) scenes.push_back(parseScene(read_all(f)));
        return scenes;
    }

    static ScratchDir* samples_;
    testreg::TestRegistry registry_;
    fs::path resources_, temp_;
};

ScratchDir* Nxhost::samples_ = nullptr;

TEST_F(Nxhost, RendersTheAssemblyAsNxShowsItInEitherUnit) {
    struct Case {
        const char* file;
        double meterScale;
    };
    for (const Case& c : {Case{"sample.step", 1000.0}, Case{"sample_inch.step", 39.37008}}) {
        SCOPED_TRACE(c.file);
        TearDown();
        fs::remove_all(resources_ / "received");
        const Outcome run = nxhost(sample(c.file), {"render"});
        ASSERT_EQ(0, run.status) << run.err;
        const std::vector<Block> scenes = received(1);
        ASSERT_EQ(1u, scenes.size());
        const Block& scene = scenes[0];
        EXPECT_NEAR(c.meterScale, meterScale(scene), 1e-3);
        const Block* top = topGroup(scene);
        ASSERT_NE(nullptr, top);
        // The blanked Cover is not sent.
        EXPECT_EQ("Sample(Base(Plate,Bolt-1,Bolt-2),Bracket,Knob,Bolt-3)", instanceTree(*top));

        // Origins in part units: the inch part's come back in inches.
        const Block* bracket = findGroup(*top, "Bracket");
        ASSERT_NE(nullptr, bracket);
        ASSERT_EQ(16u, bracket->transform.size());
        EXPECT_NEAR(35.0, bracket->transform[12], 1e-3);
        EXPECT_NEAR(25.0, bracket->transform[13], 1e-3);
        EXPECT_NEAR(5.0, bracket->transform[14], 1e-3);
        const Block* bolt2 = findGroup(*top, "Bolt-2");
        ASSERT_NE(nullptr, bolt2);
        const std::vector<double> turned{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 90, 50, 5, 1};
        for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(turned[i], bolt2->transform[i], 1e-3) << i;

        // The bracket: grey faces and its red top face, one object each, and
        // every face again as a NURBS surface.
        EXPECT_EQ(2, faceGroups(*bracket));
        EXPECT_EQ(2, objects(*bracket, "triangles"));
        EXPECT_EQ(6, objects(*bracket, "nurbs"));
        EXPECT_EQ((std::set<std::string>{"color:200:200:200", "color:200:0:0"}), materials(*bracket));
        EXPECT_EQ((std::set<std::string>{"color:244:128:32"}), materials(*findGroup(*top, "Plate")));
        const Block* knob = findGroup(*top, "Knob");
        ASSERT_NE(nullptr, knob);
        EXPECT_GT(objects(*knob, "nurbs"), 6);
        for (const char* bolt : {"Bolt-1", "Bolt-2", "Bolt-3"})
            EXPECT_EQ(1, objects(*findGroup(*top, bolt), "triangles")) << bolt;
    }
}

TEST_F(Nxhost, SettingsSuppressedAndBlankedComponentsAndTheSceneFile) {
    const std::string file = (registry_.dir() / "out.scene").string();
    // The actions from standard input, one a line.
    const Outcome run = nxhost(sample("sample.step"), {"-"},
                               "suppress Knob\nblank Bolt-3\n\nsettings --nurbs off --materials on --up -Y\nrender\n"
                               "export " +
                                   file + "\n");
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("[Quorvex plugin] Export complete.")) << run.err;
    const std::vector<Block> scenes = received(1);
    ASSERT_EQ(1u, scenes.size());
    const Block exported = parseScene(read_all(file));
    for (const Block* scene : {&scenes[0], &exported}) {
        const Block* top = topGroup(*scene);
        ASSERT_NE(nullptr, top);
        EXPECT_EQ("Sample(Base(Plate,Bolt-1,Bolt-2),Bracket)", instanceTree(*top));
        EXPECT_EQ(0, objects(*top, "nurbs"));
        EXPECT_EQ((std::set<std::string>{"Bracket:color:200:200:200", "Bracket:color:200:0:0"}),
                  materials(*findGroup(*top, "Bracket")));
        bool up = false;
        for (const Block& c : scene->children)
            if (c.kind == "load")
                for (const std::string& s : c.statements) up = up || s.rfind("\"import_up_vector\" 4", 0) == 0;
        EXPECT_TRUE(up);
    }
}

// Layers make the documents' graph nodes; under the leak checker nxhost must
// still end cleanly after exporting them.
TEST_F(Nxhost, APartWithLayersExports) {
    const std::string file = (registry_.dir() / "layers.scene").string();
    const Outcome run = nxhost(sample("layers.step"), {"export", file});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("[Quorvex plugin] Export complete.")) << run.err;
    const Block scene = parseScene(read_all(file));
    const Block* top = topGroup(scene);
    ASSERT_NE(nullptr, top);
    EXPECT_EQ("Layered(Left-1,Right-1)", instanceTree(*top));
    EXPECT_NE(nullptr, findGroup(*top, "Left-1"));
    EXPECT_NE(nullptr, findGroup(*top, "Right-1"));
}

TEST_F(Nxhost, UpdatesResendOnlyTheChangedOrChosenParts) {
    // The generator's three parts: Part0 twice (every fourth part is), Part1
    // and Part2 once. Display names (Part0-1) differ from leaf names (Part0)
    // here, so only what changed counts as changed. A coarse quality keeps it quick.
    const Outcome run = nxhost(
        sample("three.step"),
        {"settings",      "--nurbs", "off",           "--quality", "0.02",    "render",    "modify", "Part0", "update",
         "blank",         "Part2-1", "update",        "show",      "Part2-1", "update",    "work",   "Part1", "update",
         "manual-update", "Part0",   "manual-update", "Group0",    "--sub",   "--quality", "0.05"});
    ASSERT_EQ(0, run.status) << run.err;
    const std::vector<Block> scenes = received(7);
    ASSERT_EQ(7u, scenes.size());
    const std::string all = "Large(Group0(Part0-1,Part0-2,Part1-1,Part2-1))";
    const struct {
        std::string tree;
        std::set<std::string> withGeometry;
    } expected[] = {
        {all, {"Part0-1", "Part0-2", "Part1-1", "Part2-1"}},  // render
        {all, {"Part0-1", "Part0-2"}},                        // Part0 modified
        {"Large(Group0(Part0-1,Part0-2,Part1-1))", {}},       // Part2-1 blanked
        {all, {"Part2-1"}},                                   // shown again
        {all, {"Part1-1", "Part2-1"}},  // Part1 the work part; Part2-1, once blanked, counts as changed from now on
        {all, {"Part0-1", "Part0-2"}},  // chosen
        {all, {"Part0-1", "Part0-2", "Part1-1", "Part2-1"}},  // chosen with everything below
    };
    for (size_t s = 0; s < scenes.size(); ++s) {
        SCOPED_TRACE(s);
        const Block* top = topGroup(scenes[s]);
        ASSERT_NE(nullptr, top);
        EXPECT_EQ(expected[s].tree, instanceTree(*top));  // the whole tree every time
        for (const char* name : {"Part0-1", "Part0-2", "Part1-1", "Part2-1"}) {
            const Block* group = findGroup(*top, name);
            if (!group) continue;
            EXPECT_EQ(expected[s].withGeometry.count(name) ? 1 : 0, objects(*group, "triangles") > 0) << name;
            EXPECT_EQ(0, objects(*group, "nurbs")) << name;
        }
    }
}

// A body with a face of no area goes out once, in its face group, and not
// once more as a whole in the part's colour.
TEST_F(Nxhost, AFaceWithoutAreaDoesNotDoubleItsBody) {
    Handle(TDocStd_Document) doc = dtk_occt::newXcafDocument();
    const TDF_Label part = XCAFDoc_DocumentTool::ShapeTool(doc->Main())->AddShape(occt_samples::boxWithSliver(), false);
    TDataStd_Name::Set(part, "Sliver");
    const std::string jt = (registry_.dir() / "sliver.jt").string(), file = (registry_.dir() / "sliver.scene").string();
    ASSERT_EQ(dtk_occt::DocStatus::Ok, dtk_occt::saveJt(doc, jt));
    dtk_occt::closeXcafDocument(doc);
    const Outcome run = nxhost(jt, {"settings", "--nurbs", "off", "export", file});
    ASSERT_EQ(0, run.status) << run.err;
    const Block scene = parseScene(read_all(file));
    const Block* top = topGroup(scene);
    ASSERT_NE(nullptr, top);
    EXPECT_EQ(1, objects(*top, "triangles"));
}

TEST_F(Nxhost, UnreadableFilesEndInTheKitsMessage) {
    const fs::path step = registry_.dir() / "broken.step", jt = registry_.dir() / "broken.jt";
    std::ofstream(step) << "ISO-10303-21;\nHEADER;\nnot a STEP file at all\n";
    std::ofstream(jt) << "garbage";
    for (const fs::path& part : {step, jt}) {
        SCOPED_TRACE(part.string());
        TearDown();
        fs::remove_all(resources_ / "received");
        const Outcome run = nxhost(part.string(), {"render"});
        EXPECT_EQ(0, run.status) << run.err;  // a kit failure ends the action as a success
        EXPECT_NE(std::string::npos, run.err.find("[Quorvex plugin] Jt import failed: ")) << run.err;
        const std::vector<Block> scenes = received(1);
        ASSERT_EQ(1u, scenes.size());
        const Block* top = topGroup(scenes[0]);
        ASSERT_NE(nullptr, top);
        EXPECT_EQ("broken", instanceTree(*top));
        EXPECT_EQ(0, objects(*top, "triangles"));
    }
}

TEST_F(Nxhost, CommandLineAndExitStatus) {
    const Outcome help = nxhost(sample("sample.step"), {"--help"});
    EXPECT_EQ(0, help.status);
    for (const char* word : {"render", "update", "manual-update", "--sub", "--quality", "settings", "--nurbs",
                             "--materials", "--up", "export", "modify", "blank", "show", "work", "[title] text"})
        EXPECT_NE(std::string::npos, help.out.find(word)) << word;

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;
    };
    const Case cases[] = {
        {{"render", "fly"}, 2, "nxhost: unknown action fly"},
        {{"settings", "--up", "W"}, 2, "nxhost: unknown up axis W"},
        {{"manual-update"}, 2, "nxhost: missing parts"},
        {{"modify", "Nope", "render"}, 2, "nxhost: no part named Nope"},
        {{"blank", "Nope"}, 2, "nxhost: no component named Nope"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const Outcome run = nxhost(sample("sample.step"), c.args);
        EXPECT_EQ(c.status, run.status);
        EXPECT_NE(std::string::npos, run.err.find(c.err)) << run.err;
    }
    // Nothing ran before or after a bad word.
    EXPECT_FALSE(fs::exists(resources_ / "received"));

    // A menu action that answers 4: the JT file has no temporary folder to go to.
    const Outcome failed =
        nxhost(sample("sample.step"), {"render", "show", "Cover"}, "", (registry_.dir() / "missing").string());
    EXPECT_EQ(1, failed.status) << failed.err;
    EXPECT_NE(std::string::npos, failed.err.find("[Quorvex plugin] ")) << failed.err;
}

// A renderer that answers the greeting and the query, then stops reading the
// scene: the render is held no longer than the send wait, the user is told
// that the scene did not arrive, and nxhost fails.
TEST_F(Nxhost, ARendererThatStopsReadingIsAFailedRender) {
    using namespace quorvex::renderer;
    const int listener = fixture::bind_loopback(0);
    ASSERT_GE(listener, 0);
    fixture::AnnouncedProcess announced(announcement_folder(resources_.string()), fixture::port_of(listener));
    std::vector<int> held;
    fixture::Peer renderer(listener, [&](int fd) {
        std::string in;
        char buffer[256];
        while (in.size() <= std::strlen(live_hello)) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) != 1) break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            in.append(buffer, static_cast<size_t>(n));
            if (in.size() == std::strlen(live_hello)) {
                const ssize_t sent = ::send(fd, renderer_hello, std::strlen(renderer_hello), MSG_NOSIGNAL);
                (void)sent;
            }
        }
        if (in.compare(std::strlen(live_hello), std::string::npos, scene_tree_request) == 0) {
            const std::string tree =
                "<?xml version=\"1.0\"?>\n<quorvex_scene>\n <scene>\n </scene>\n</quorvex_scene>\n";
            const ssize_t sent = ::send(fd, tree.data(), tree.size(), MSG_NOSIGNAL);
            (void)sent;
            ::close(fd);
        } else {
            held.push_back(fd);  // the scene: never read
        }
    });
    setenv("QUORVEX_LIVE_SEND_MS", "200", 1);
    const Outcome run = nxhost(sample("sample.step"), {"render"});
    unsetenv("QUORVEX_LIVE_SEND_MS");
    renderer.stop();
    for (int fd : held) ::close(fd);
    ::close(listener);

    EXPECT_EQ(1, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("[Quorvex plugin] The renderer stopped answering: the scene of \""))
        << run.err;
    EXPECT_EQ(1u, held.size());
    EXPECT_EQ(1u, fixture::running_in(resources_).size());  // no renderer was started instead
}

// An export that did not complete fails nxhost as a failed menu action does;
// the user is told why, never that it completed, and no JT file stays.
TEST_F(Nxhost, AnExportThatDidNotCompleteIsAFailure) {
    struct Case {
        std::string file, tmpdir, message;
        int status;
    };
    const Case cases[] = {
        {(registry_.dir() / "sample.scene").string(), "", "[Quorvex plugin] Export complete.", 0},
        // Fails in the middle of the writing, long before the close.
        {"/dev/full", "", std::string("[Quorvex plugin] could not close file: ") + std::strerror(ENOSPC), 1},
        {(registry_.dir() / "missing" / "sample.scene").string(), "", "[Quorvex plugin] could not open file: ", 1},
        {(registry_.dir() / "sample.scene").string(), (registry_.dir() / "missing").string(), "[Quorvex plugin] ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.tmpdir);
        const Outcome run = nxhost(sample("sample.step"), {"export", c.file}, "", c.tmpdir);
        EXPECT_EQ(c.status, run.status) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
        EXPECT_EQ(c.status == 0, run.err.find("Export complete.") != std::string::npos) << run.err;
        for (const auto& e : fs::directory_iterator(temp_)) EXPECT_NE(".jt", e.path().extension()) << e.path();
    }
}

}  // namespace
