// Whole-program comparison, both sides timed from the same STEP file, each
// in a child process of its own (so that peak memory is its own):
//   ours: STEP read as the NX replacement opens a part, the binary XCAF
//         document its JT creator writes, the kit's OpenCASCADE backend
//         reading it, a walk with face groups tessellated through the kit,
//         and the triangles written by the scene-file writer;
//   peer: OpenCASCADE's own STEP -> GLB export (STEPCAFControl_Reader,
//         BRepMesh_IncrementalMesh with the same deflection and its parallel
//         flag on, RWGltf_CafWriter).
// With nxhost and the plug-in built, the plug-in's own export through nxhost
// (settings --nurbs on|off, export FILE) is timed as well, as a whole process.
// Three cases, each in the same rounds: the single-part housing with NURBS
// off and on (the peer writes no NURBS either way), and the benchmark
// assembly of N parts. Prints each phase, the ratios to the peer (best
// against best, and the median of each round's own ratio), our own share of
// the kit path (time outside the kit's reading, NURBS forms and meshing) and
// the peak memory of each.
//   occt_export_bench [--parts N] [--rounds R] [--only housing|large]
#include "datakit/Dtk_Backend.h"
#include "datakit/datakit.h"
#include "datakit/occt/OcctBackend.h"
#include "dtk_occt/occt_doc.h"
#include "sample_step.h"

#include <sceneapi/tavScene_api_file.h>

#include <BRepMesh_IncrementalMesh.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Message_ProgressRange.hxx>
#include <RWGltf_CafWriter.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TColStd_IndexedDataMapOfStringString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Both sides mesh with these two values: runOurs hands them to the kit's tessellator, runPeer to
// BRepMesh. Changing them for one side only would make the ratios meaningless.
const double kLinear = 0.047619049;  // the plug-in's default quality 0.2
const double kAngular = 0.099176042;

// The steady clock does not jump when the system time is set, but its zero point is arbitrary, so
// only differences of two calls mean anything.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Phases of one run, in seconds, and what came out.
struct Result {
    // inChild sends this struct through a pipe as raw bytes, so it may hold plain numbers and
    // flags but no strings, vectors or pointers. On the peer's side own holds the time of the GLB
    // write.
    double read = 0, mesh = 0, nurbs = 0, own = 0, total = 0;
    double triangles = 0;
    long peakKb = 0;
    // Stays false until a run has reached its end, so each early return reports a failure without
    // further work.
    bool ok = false;
};

// --- ours -------------------------------------------------------------------

// Whether the kit path reads every face's NURBS form too, as the plug-in
// does with NURBS on (set before the child starts).
bool gNurbs = false;

// Walks the opened document and writes it to scene, adding up the time spent inside the kit on the
// way. What these timers do not cover ends up in runOurs' own share, so a new kit call needs a
// timer or it counts as our work.
struct Ours {
    tavScene_api* scene = nullptr;
    double tessTime = 0, readTime = 0, nurbsTime = 0;
    double triangles = 0;
    // Members rather than locals so that their capacity carries over from mesh to mesh. sendNurbs
    // reuses vertices as well, so nothing in it outlives a call.
    std::vector<float> vertices, normals, uvs;
    std::vector<int32_t> indices;
    std::vector<int32_t> numbering;  // kit vertex -> object vertex, -1 unused

    void sendMesh(const Dtk_meshPtr& mesh, const char* name) {
        // A nonzero status from explode_to_triangles drops the mesh, and so does a mesh without
        // faces; neither leaves an empty object in the scene.
        if (mesh->explode_to_triangles() != 0 || mesh->get_nb_mesh_face() == 0) return;
        vertices.clear();
        normals.clear();
        uvs.clear();
        indices.clear();
        // assign() resets each entry, since numbers from the previous mesh would point into arrays
        // that have just been cleared.
        numbering.assign(mesh->get_nb_vertices(), -1);
        for (uint32_t f = 0; f < mesh->get_nb_mesh_face(); ++f) {
            Dtk_mesh_facePtr face = mesh->get_mesh_face(f);
            for (uint32_t t = 0; t < face->get_nbtriangles(); ++t) {
                const uint32_t* c = face->get_triangle_indices(t);
                for (int k = 0; k < 3; ++k) {
                    int32_t& n = numbering[c[k]];
                    // A kit vertex gets its number, and its data is copied, at its first use;
                    // later uses only repeat the number. Corners 7, 3, 7 become 0, 1, 0 with two
                    // vertices written. Vertices that no triangle uses are never copied.
                    if (n < 0) {
                        // Taken before the insert below: the count of vertices so far is the index
                        // the new one will get.
                        n = static_cast<int32_t>(vertices.size() / 3);
                        Dtk_pnt p;
                        Dtk_dir d;
                        mesh->get_vertex(c[k], p);
                        mesh->get_normal(c[k], d);
                        vertices.insert(vertices.end(), {float(p.x()), float(p.y()), float(p.z())});
                        normals.insert(normals.end(), {float(d.x()), float(d.y()), float(d.z())});
                        uvs.insert(uvs.end(), {mesh->get_vertex_u(c[k]), mesh->get_vertex_v(c[k])});
                    }
                    indices.push_back(n);
                }
            }
        }
        // Three indices per triangle, summed over all the meshes of the run for the report.
        triangles += double(indices.size() / 3);
        scene->begin_object(name, true);
        scene->begin_geometry("triangles");
        const ValueArray P{vertices.data(), uint32_t(vertices.size() / 3)};
        const ValueArray N{normals.data(), uint32_t(normals.size() / 3)};
        // Declared as float2, so the count is in pairs and equals the number of vertices.
        const ValueArray T{uvs.data(), uint32_t(uvs.size() / 2)};
        const ValueArray I{indices.data(), uint32_t(indices.size())};
        scene->parameter("vertices", ValueType::float3 | ValueType::array, &P);
        scene->parameter("normals", ValueType::float3 | ValueType::array, &N);
        scene->parameter("uvs", ValueType::float2 | ValueType::array, &T);
        scene->parameter("indices", ValueType::int1 | ValueType::array, &I);
        scene->end_geometry();
        scene->end_object();
    }

    // The surface and trimming curves of a face, written as the writer would.
    void sendNurbs(const Dtk_FacePtr& f) {
        // The timer covers fetching the surface, its NURBS form and the curves of all loops, but
        // not the writing further down, which counts as our own share.
        const double t0 = now();
        const Dtk_SurfacePtr s = f->GetGeom(false);
        const Dtk_NurbsSurfacePtr n = s ? s->ToNurbs() : nullptr;
        std::vector<Dtk_NurbsCurvePtr> curves;
        for (uint32_t l = 0; l < f->GetNumLoops(); ++l) {
            const Dtk_LoopPtr loop = f->GetLoop(l);
            for (uint32_t c = 0; loop && c < loop->GetNumCoedges(); ++c) {
                const Dtk_CurvePtr uv = loop->GetCoedge(c)->GetUVCurve();
                // ToNurbs may leave a null entry in the list; the loop that copies the points
                // skips those.
                if (uv) curves.push_back(uv->ToNurbs());
            }
        }
        nurbsTime += now() - t0;
        // Comes after the time has been added, so a face without a NURBS surface still has its
        // reading counted though nothing is written.
        if (!n) return;
        vertices.clear();
        // U runs fastest: pole (i, j) lands at index j * GetNumPointsU() + i.
        for (uint32_t j = 0; j < n->GetNumPointsV(); ++j)
            for (uint32_t i = 0; i < n->GetNumPointsU(); ++i) {
                const Dtk_pnt& p = n->GetPoint(i, j);
                vertices.insert(vertices.end(), {float(p.x()), float(p.y()), float(p.z())});
            }
        // Trimming curve points follow the poles in the same array, as (u, v, 0). A surface of 4 x
        // 3 poles with one curve of 5 points gives 17 triples.
        for (const auto& c : curves)
            for (uint32_t i = 0; c && i < c->GetNumPoints(); ++i)
                vertices.insert(vertices.end(), {float(c->GetPoint(i).x()), float(c->GetPoint(i).y()), 0.0f});
        scene->begin_geometry("nurbs");
        const ValueArray P{vertices.data(), uint32_t(vertices.size() / 3)};
        scene->parameter("poles", ValueType::float3 | ValueType::array, &P);
        scene->end_geometry();
    }

    // Faces of one shell batch grouped by colour, each group tessellated together.
    void sendShells(const std::vector<Dtk_ShellPtr>& shells, const char* name) {
        // One tessellator call per colour, so each mesh written has a single colour. Faces without
        // infos share the key -1, and the map's order makes the groups come out by ascending id.
        std::map<int, std::vector<Dtk_FacePtr>> groups;
        for (const auto& s : shells)
            for (uint32_t i = 0; i < s->GetNumFaces(); ++i) {
                Dtk_FacePtr f;
                bool forward;
                s->GetFace(i, f, forward);
                // Done face by face, before any tessellation, and timed separately from it.
                if (gNurbs) sendNurbs(f);
                groups[f->GetInfos() ? f->GetInfos()->GetColorId() : -1].push_back(f);
            }
        for (auto& g : groups) {
            Dtk_meshPtr mesh;
            int unused = 0;
            // Stops before sendMesh, so that numbering and writing the triangles are not counted
            // as the kit's meshing.
            const double t0 = now();
            const Dtk_ErrorStatus st = Dtk_Tessellator::TessellateFaces(g.second, mesh, unused);
            tessTime += now() - t0;
            // A group that fails to tessellate is left out; the others are still written.
            if (st == 0) sendMesh(mesh, name);
        }
    }

    void walkNode(const Dtk_NodePtr& node, const char* name) {
        // A blanked status of 1 hides the node together with everything below it, since the return
        // comes before the children are visited.
        if (node->GetInfos() && node->GetInfos()->GetBlankedStatus() == 1) return;
        if (Dtk_BodyPtr body = node->GetDtk_BodyPtr()) {
            for (uint32_t l = 0; l < body->GetNumLumps(); ++l) {
                // The shells of all volumes in a lump form one batch, so faces of equal colour are
                // meshed together across them. Each open shell further down is a batch by itself.
                std::vector<Dtk_ShellPtr> shells;
                Dtk_LumpPtr lump = body->GetLump(l);
                for (uint32_t v = 0; v < lump->GetNumVolumes(); ++v)
                    for (uint32_t s = 0; s < lump->GetVolume(v)->GetNumShells(); ++s)
                        shells.push_back(lump->GetVolume(v)->GetShell(s));
                sendShells(shells, name);
            }
            for (uint32_t o = 0; o < body->GetNumOpenShells(); ++o) sendShells({body->GetOpenShell(o)}, name);
        }
        // A mesh stored on the node needs no tessellation and goes straight to the writer.
        if (Dtk_meshPtr mesh = node->GetDtk_MeshPtr()) sendMesh(mesh, name);
        for (uint32_t i = 0; i < node->GetNumChildren(); ++i) walkNode(node->GetChild(i), name);
    }

    // Recurses through the assembly: instances open a group with their placement, prototypes are
    // read and written, virtual components only pass on to their children. Nothing remembers
    // visited prototypes, so one reached through several instances is read, meshed and written for
    // each of them.
    void walk(Dtk_API* api, const Dtk_ComponentPtr& c) {
        switch (c->ComponentType()) {
            case Dtk_Component::InstanceComponentType: {
                const Dtk_matrix m = c->TransformationMatrix().GetMatrix();
                double v[16];
                // Written column by column: m(i, j) goes to v[4 * j + i], so m(0, 3) lands in
                // v[12].
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i) v[4 * j + i] = m(i, j);
                scene->begin_group("instance", true);
                scene->transform(v);
                // An instance stands for its child 0. It is walked between begin_group and
                // end_group so that its geometry falls under the transform.
                walk(api, c->GetChild(0));
                scene->end_group();
                break;
            }
            case Dtk_Component::PrototypeComponentType: {
                // Children come before the component's own geometry and outside the read timer,
                // because each child adds its own reading time; timing them here would count it
                // twice.
                for (uint32_t i = 0; i < c->GetNumChildren(); ++i) walk(api, c->GetChild(i));
                Dtk_NodePtr root;
                const double t0 = now();
                const Dtk_ErrorStatus st = api->ReadComponent(c, root);
                readTime += now() - t0;
                if (st == 0 && root) walkNode(root, "part");
                // Called after a failed read too, and only once walkNode is done with the nodes.
                api->EndComponent(c);
                break;
            }
            case Dtk_Component::VirtualComponentType:
                for (uint32_t i = 0; i < c->GetNumChildren(); ++i) walk(api, c->GetChild(i));
                break;
            default:
                break;
        }
    }
};

Result runOurs(const std::string& step, const std::string& dir) {
    Result r;
    const double t0 = now();
    Handle(TDocStd_Document) xcaf;
    // On failure the result goes back with ok still false, which makes the whole round fail.
    if (dtk_occt::readStep(step, xcaf) != dtk_occt::DocStatus::Ok) return r;
    const std::string jt = dir + "/ours.jt";
    if (dtk_occt::saveJt(xcaf, jt) != dtk_occt::DocStatus::Ok) return r;
    dtk_occt::closeXcafDocument(xcaf);
    const double tJt = now();

    // The backend is registered before it is selected by name, and both happen before StartAPI.
    Dtk_RegisterOcctBackend();
    Dtk_SelectBackend("occt");
    JtReader::Enable();
    Dtk_ErrorStatus st = 0;
    Dtk_API* api = Dtk_API::StartAPI(dir, st);
    if (!api) return r;
    Dtk_Tessellator::Start(dir, 0.05);
    // The same linear and angular deflection as in runPeer's BRepMesh call.
    Dtk_Tessellator::SetTolerance(kLinear);
    Dtk_Tessellator::SetMaxLength(100.0);
    Dtk_Tessellator::SetAngularTolerance(kAngular);
    Dtk_MainDocPtr doc;
    if (api->OpenDocument(jt, doc) != 0) return r;
    const double tOpen = now();

    const std::string out = dir + "/ours.scene";
    FILE* f = std::fopen(out.c_str(), "wb");
    if (!f) return r;
    Ours ours;
    {
        // Lives in a block of its own so that it is destroyed while f is still open; ours.scene is
        // valid only inside it.
        tavScene_api_file writer(f, true);
        ours.scene = &writer;
        writer.begin_group("Large", false);
        ours.walk(api, doc->RootComponent());
        writer.end_group();
    }
    std::fclose(f);
    api->EndDocument(doc);
    Dtk_API::StopAPI(api, 1);
    const double tEnd = now();

    // Everything up to the opened document, including the JT written on the way, plus the
    // component reads the walk timed.
    r.read = (tOpen - t0) + ours.readTime;
    r.mesh = ours.tessTime;
    r.nurbs = ours.nurbsTime;
    r.total = tEnd - t0;
    // The remainder: walking, grouping, numbering, writing and closing down. The four parts add up
    // to the total, so with 10 s in all, 5 reading, 3 meshing and 1 for NURBS, own is 1 s or 10 %.
    r.own = r.total - r.read - r.mesh - r.nurbs;
    r.triangles = ours.triangles;
    r.ok = true;
    std::fprintf(stderr,
                 "  ours: STEP read + JT write %.2f s, kit open %.2f s, kit tessellation %.2f s, NURBS forms %.2f s, "
                 "rest %.2f s\n",
                 tJt - t0, tOpen - tJt, ours.tessTime, ours.nurbsTime, r.own);
    return r;
}

// --- peer -------------------------------------------------------------------

Result runPeer(const std::string& step, const std::string& dir) {
    Result r;
    const double t0 = now();
    Handle(TDocStd_Document) doc;
    XCAFApp_Application::GetApplication()->NewDocument("BinXCAF", doc);
    STEPCAFControl_Reader reader;
    // Colours and names are asked for so that they reach the document the GLB is written from.
    reader.SetColorMode(true);
    reader.SetNameMode(true);
    // ReadFile only loads the STEP entities; Transfer turns them into shapes in the document. Both
    // belong to the reading time.
    if (reader.ReadFile(step.c_str()) != IFSelect_RetDone || !reader.Transfer(doc)) return r;
    const double tRead = now();
    TDF_LabelSequence free;
    // Free shapes are the top-level ones that no other shape in the document refers to, so each
    // assembly is meshed from its root.
    XCAFDoc_DocumentTool::ShapeTool(doc->Main())->GetFreeShapes(free);
    // OpenCASCADE sequences count from 1 to Length() inclusive.
    for (Standard_Integer i = 1; i <= free.Length(); ++i) {
        const TopoDS_Shape s = XCAFDoc_ShapeTool::GetShape(free.Value(i));
        // The constructor does the meshing. The triangulation is stored on the faces, which the
        // document's shapes share, so the GLB writer finds it after this object is gone. The flags
        // are false for absolute deflection and true for parallel meshing.
        BRepMesh_IncrementalMesh mesh(s, kLinear, false, kAngular, true);
    }
    const double tMesh = now();
    RWGltf_CafWriter writer((dir + "/peer.glb").c_str(), true);
    TColStd_IndexedDataMapOfStringString info;
    if (!writer.Perform(doc, info, Message_ProgressRange())) return r;
    const double tEnd = now();
    r.read = tRead - t0;
    r.mesh = tMesh - tRead;
    r.own = tEnd - tMesh;
    r.total = tEnd - t0;
    r.ok = true;
    std::fprintf(stderr, "  peer: STEP read %.2f s, BRepMesh %.2f s, GLB write %.2f s\n", r.read, r.mesh, r.own);
    return r;
}

#ifdef OCCT_BENCH_NXHOST
// The plug-in's own export, end to end: nxhost opens the STEP file as the
// displayed part and presses the settings dialog's export button, NURBS on
// or off (gNurbs).
Result runNxhost(const std::string& step, const std::string& dir) {
    Result r;
    const std::string scene = dir + "/plugin.scene";
    const double t0 = now();
    const pid_t pid = fork();
    // The child only sets up stderr and calls exec. execl returns only if it failed, and the exit
    // status 127 then tells the parent that no export took place.
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        execl(OCCT_BENCH_NXHOST, OCCT_BENCH_NXHOST, "--plugin", OCCT_BENCH_PLUGIN, "--part", step.c_str(), "settings",
              "--nurbs", gNurbs ? "on" : "off", "export", scene.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    std::memset(&usage, 0, sizeof usage);
    // wait4 also yields the resource usage of this one child. A failed fork, an end by signal or a
    // nonzero exit status all count as a failed run.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return r;
    r.total = now() - t0;
    r.peakKb = usage.ru_maxrss;
    struct stat st;
    // A zero exit status is not enough: the run counts only if it left a scene file that is not
    // empty.
    r.ok = stat(scene.c_str(), &st) == 0 && st.st_size > 0;
    // Removed after each run, so that the check above cannot pass on the output of an earlier
    // round.
    std::remove(scene.c_str());
    return r;
}
#endif

// Runs one side in a child process; its result comes back through a pipe,
// its peak memory from the kernel.
Result inChild(Result (*side)(const std::string&, const std::string&), const std::string& step,
               const std::string& dir) {
    int fds[2];
    if (pipe(fds) != 0) return Result();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Takes OpenCASCADE's stream printers off the messenger, which keeps its messages out of
        // the benchmark's output. This happens in the child, so the parent's messenger is
        // untouched.
        Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
        const Result r = side(step, dir);
        // The struct is far smaller than a pipe's buffer, so the write does not wait for the
        // parent to read.
        const ssize_t n = write(fds[1], &r, sizeof r);
        // _exit rather than exit: the child holds a copy of the parent's stdio buffers, and
        // flushing them here would print their text a second time.
        _exit(n == ssize_t(sizeof r) ? 0 : 1);
    }
    // Must come before the read: while the parent holds the write end itself, a child that dies
    // without writing would leave the read waiting forever.
    close(fds[1]);
    Result r;
    // Waits until the child has sent its result or ended. A failed fork shows up here as well, as
    // zero bytes.
    const ssize_t n = read(fds[0], &r, sizeof r);
    close(fds[0]);
    int status = 0;
    struct rusage usage;
    std::memset(&usage, 0, sizeof usage);
    wait4(pid, &status, 0, &usage);
    if (n != ssize_t(sizeof r) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return Result();
    // Set by the parent, because the peak is known only once the child has ended; the child sends
    // 0.
    r.peakKb = usage.ru_maxrss;
    return r;
}

std::string gDir;  // the run's temporary folder

// Takes a copy to sort, leaving the ratios in round order. {3, 1, 2} gives 2, {1, 2, 3, 4} gives
// 2.5 and an empty list 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// One file exported by both sides, NURBS on or off on ours.
struct Case {
    const char* name;
    std::string step;
    bool nurbs;
    double goal;     // plug-in/peer
    // The order matters: runRound fills the entries and report reads them by index. Without nxhost
    // the third repeats ours.
    Result best[3];  // ours, peer, plug-in
    std::vector<double> pluginRatios, kitRatios;
};

bool runRound(Case& c, int round) {
    // Must be set before the forks below, since each child works on its own copy of the parent's
    // memory.
    gNurbs = c.nurbs;
    const Result ours = inChild(runOurs, c.step, gDir);
    const Result peer = inChild(runPeer, c.step, gDir);
#ifdef OCCT_BENCH_NXHOST
    const Result plugin = runNxhost(c.step, gDir);
    std::fprintf(stderr, "  plug-in export through nxhost: %.2f s\n", plugin.total);
#else
    // Keeps the rest of the round the same in both builds: the third entry is then the kit path's
    // result, and report leaves out the plug-in lines.
    const Result plugin = ours;
#endif
    // Nothing from a failed round is recorded, so the ratios and the best runs come from complete
    // rounds.
    if (!ours.ok || !peer.ok || !plugin.ok) return false;
    c.pluginRatios.push_back(plugin.total / peer.total);
    c.kitRatios.push_back(ours.total / peer.total);
    std::fprintf(stderr, "  %s round %d: ratio plug-in/peer %.3f, kit path/peer %.3f\n", c.name, round + 1,
                 c.pluginRatios.back(), c.kitRatios.back());
    for (int k = 0; k < 3; ++k) {
        const Result& x = k == 0 ? ours : k == 1 ? peer : plugin;
        // ok is false until the first round has been stored, so that one is taken whatever its
        // time.
        if (!c.best[k].ok || x.total < c.best[k].total) {
            // Saved before the assignment overwrites it: the peak is the highest of all rounds,
            // not that of the fastest. Runs of 5.0 s at 900 MB and 4.2 s at 800 MB leave 4.2 s
            // with 900 MB.
            const long peak = std::max(c.best[k].peakKb, x.peakKb);
            c.best[k] = x;
            c.best[k].peakKb = peak;
        } else {
            c.best[k].peakKb = std::max(c.best[k].peakKb, x.peakKb);
        }
    }
    return true;
}

void report(const Case& c) {
    const Result* b = c.best;
    std::printf("== %s\n", c.name);
    std::printf("ours: %.2f s (read %.2f, mesh %.2f, NURBS %.2f, own %.2f), %.0f triangles, peak %.0f MB\n", b[0].total,
                b[0].read, b[0].mesh, b[0].nurbs, b[0].own, b[0].triangles, b[0].peakKb / 1024.0);
    std::printf("peer: %.2f s (read %.2f, mesh %.2f, write %.2f), peak %.0f MB\n", b[1].total, b[1].read, b[1].mesh,
                b[1].own, b[1].peakKb / 1024.0);
#ifdef OCCT_BENCH_NXHOST
    std::printf("plug-in export (nxhost, STEP -> scene file): %.2f s, peak %.0f MB\n", b[2].total,
                b[2].peakKb / 1024.0);
    // Best against best may pair runs of different rounds; the median uses ratios formed within
    // one round.
    std::printf("ratio plug-in/peer: %.3f best against best, %.3f median of the rounds (goal <= %.2f)\n",
                b[2].total / b[1].total, median(c.pluginRatios), c.goal);
    std::printf("peak memory plug-in/peer: %.3f (goal <= 1)\n", double(b[2].peakKb) / double(b[1].peakKb));
#endif
    std::printf("ratio kit path/peer: %.3f best against best, %.3f median of the rounds\n", b[0].total / b[1].total,
                median(c.kitRatios));
    std::printf("own share of the kit path: %.1f %% (goal <= 10 %%)\n", 100.0 * b[0].own / b[0].total);
}

}  // namespace

int main(int argc, char** argv) {
    int parts = 200, rounds = 3;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        // The test for a following argument sends an option without its value to the usage text.
        if (!std::strcmp(argv[i], "--parts") && i + 1 < argc)
            parts = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else {
            std::fprintf(stderr, "usage: occt_export_bench [--parts N] [--rounds R] [--only housing|large]\n");
            return 2;
        }
    }
    // mkdtemp replaces the six X in place, so this has to be a writable array. The returned
    // pointer is the array itself.
    char tmpl[] = "/tmp/occt_bench_XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) return 1;
    gDir = dir;
    const std::string housing = std::string(dir) + "/housing.step", large = std::string(dir) + "/large.step";
    std::vector<Case> cases;
    if (only.empty() || only == "housing") {
        std::fprintf(stderr, "writing the housing...\n");
        if (occt_samples::writeHousing(housing, false) != 0) return 1;
        // Both housing cases read the same STEP file and differ in the NURBS switch and the goal.
        cases.push_back(Case{"housing, NURBS off", housing, false, 1.0, {}, {}, {}});
        cases.push_back(Case{"housing, NURBS on", housing, true, 1.25, {}, {}, {}});
    }
    if (only.empty() || only == "large") {
        std::fprintf(stderr, "writing %d-part assembly...\n", parts);
        if (occt_samples::writeLargeAssembly(large, parts) != 0) return 1;
        cases.push_back(Case{"assembly, NURBS off", large, false, 0.8, {}, {}, {}});
    }
    // Best of the rounds per side, and each round's own ratios: this machine's
    // speed drifts between rounds, the ratio within one round much less.
    for (int r = 0; r < rounds; ++r)
        for (Case& c : cases)
            if (!runRound(c, r)) {
                std::fprintf(stderr, "a run failed\n");
                return 1;
            }
    for (const Case& c : cases) report(c);
    // rmdir removes only an empty directory, so each file a run leaves there must be listed. The
    // plug-in's scene is missing here because runNxhost removes it itself.
    for (const char* f : {"housing.step", "large.step", "ours.jt", "ours.scene", "peer.glb"})
        std::remove((std::string(dir) + "/" + f).c_str());
    rmdir(dir);
    return 0;
}
