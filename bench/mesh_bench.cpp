// sendMesh of a 1,000,000-triangle mesh into the scene-file writer, against a
// plain copy of the same four arrays into the same writer, in one run.
// Prints triangles per second and the ratio sendMesh / plain copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "SceneTranslator.h"
#include "sceneapi/LightFactory.h"
#include "sceneapi/tavScene_api_file.h"
#include "sceneapi/tavSceneapi_oo.h"

namespace {

// 500 x 1000 quads of two triangles each, vertices with normals and (u, v).
const uint32_t kColumns = 500, kRows = 1000;
// One million, the number of triangles makeMesh builds. The product is taken in 64 bits because
// SetItemsProcessed multiplies it by the iteration count.
const int64_t kTriangles = int64_t(kColumns) * kRows * 2;

Dtk_meshPtr makeMesh() {
    auto mesh = Dtk_Make<Dtk_mesh>();
    // 501 x 1001 = 501,501 vertices: a row of 500 quads needs 501 corners, which is also why the
    // loops below run up to and including kRows and kColumns.
    mesh->ReserveVertices((kColumns + 1) * (kRows + 1));
    mesh->SetTextured(true);
    for (uint32_t r = 0; r <= kRows; ++r)
        for (uint32_t c = 0; c <= kColumns; ++c)
            mesh->AddVertex(Dtk_pnt(c, r, 0.5 * c), Dtk_dir(0, 0, 1), c * 0.01f, r * 0.01f);
    auto face = Dtk_Make<Dtk_mesh_face>();
    for (uint32_t r = 0; r < kRows; ++r)
        for (uint32_t c = 0; c < kColumns; ++c) {
            // Vertices lie row by row, so the one above v is kColumns + 1 = 501 further on. For r
            // = 1, c = 2: v = 503 and up = 1004, giving the triangles (503, 504, 1004) and (504,
            // 1005, 1004), which share the diagonal 504-1004 and turn the same way.
            const uint32_t v = r * (kColumns + 1) + c, up = v + kColumns + 1;
            face->AddTriangle(v, v + 1, up);
            face->AddTriangle(v + 1, up + 1, up);
        }
    mesh->AddMeshFace(face);
    return mesh;
}

const Dtk_meshPtr& mesh() {
    // Built on the first call and shared by both benchmarks, so they work on identical data.
    static const Dtk_meshPtr m = makeMesh();
    return m;
}

class FileFactory : public tav::LightFactory {
public:
    // writer_ is constructed from file_, so file_ has to stay declared before it.
    FileFactory() : file_(std::tmpfile()), writer_(file_, true) {}
    ~FileFactory() override { std::fclose(file_); }
    tavScene_api* get_api() override { return &writer_; }
    void attach(tav::tavSceneapi_oo*) override {}
    void detach() override {}
    // Each iteration overwrites the output of the one before, so the file does not grow with the
    // iteration count.
    void rewind() { std::fseek(file_, 0, SEEK_SET); }
    // Moves what stdio still buffers to the kernel inside the timed iteration; otherwise its cost
    // would drift into a later one.
    void flush() { std::fflush(file_); }

private:
    FILE* file_;
    tavScene_api_file writer_;
};

struct Setup {
    ChangeLog changes;
    FileFactory factory;
    // The wrapper is given the address of factory, so factory must be declared first: it is then
    // constructed earlier and destroyed later.
    tav::tavSceneapi_oo wrapper{&factory};
    SceneTranslator translator{changes, 1000.0f, nullptr, nullptr};
    Setup() {
        translator.wrapper = &wrapper;
        translator.separateMaterials = false;
    }
};

void BM_SendMesh(benchmark::State& state) {
    Setup s;
    for (auto _ : state) {
        s.factory.rewind();
        s.translator.sendMesh(mesh(), -1, 0, "Bracket");
        s.factory.flush();
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

// The same arrays in the kit's own order, without numbering: every kit
// vertex copied once, the triangle indices as they are.
void BM_PlainCopy(benchmark::State& state) {
    Setup s;
    std::vector<float> vertices, normals, uvs;
    std::vector<int32_t> indices;
    const Dtk_mesh& m = *mesh();
    tavScene_api* api = s.wrapper.api();
    for (auto _ : state) {
        s.factory.rewind();
        // clear() keeps the capacity, so the arrays allocate while they first grow and later
        // iterations measure copying alone.
        vertices.clear();
        normals.clear();
        uvs.clear();
        indices.clear();
        // The translator's own factor, so the copied lengths are scaled by the value it holds.
        const double f = s.translator.lengthFactor;
        for (uint32_t v = 0; v < m.get_nb_vertices(); ++v) {
            Dtk_pnt p;
            Dtk_dir n;
            m.get_vertex(v, p);
            m.get_normal(v, n);
            vertices.insert(vertices.end(), {float(f * p.x()), float(f * p.y()), float(f * p.z())});
            normals.insert(normals.end(), {float(n.x()), float(n.y()), float(n.z())});
            uvs.insert(uvs.end(), {m.get_vertex_u(v), m.get_vertex_v(v)});
        }
        // makeMesh adds a single face, so face 0 holds all the triangles.
        const Dtk_mesh_facePtr face = m.get_mesh_face(0);
        for (uint32_t t = 0; t < face->get_nbtriangles(); ++t) {
            const uint32_t* c = face->get_triangle_indices(t);
            indices.insert(indices.end(), {int32_t(c[0]), int32_t(c[1]), int32_t(c[2])});
        }
        // Counts are in elements of the type passed to parameter(): triples for float3, single
        // numbers for float1 and int1. Here that is 501,501 vertices and normals, 1,003,002
        // texture numbers and 3,000,000 indices.
        const ValueArray a[4] = {{vertices.data(), uint32_t(vertices.size() / 3)},
                                 {normals.data(), uint32_t(normals.size() / 3)},
                                 {uvs.data(), uint32_t(uvs.size())},
                                 {indices.data(), uint32_t(indices.size())}};
        api->begin_object("Bracket", true);
        api->begin_geometry("triangles");
        api->parameter("vertices", ValueType::array | ValueType::float3, &a[0]);
        api->parameter("normals", ValueType::array | ValueType::float3, &a[1]);
        api->parameter("uv_tex", ValueType::array | ValueType::float1, &a[2]);
        api->parameter("triangles", ValueType::array | ValueType::int1, &a[3]);
        api->end_geometry();
        api->end_object();
        s.factory.flush();
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

// Keep this one registered first: it calls mesh() before its timed loop, so in the default order
// the mesh already exists when BM_SendMesh starts timing.
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(BM_SendMesh)->Unit(benchmark::kMillisecond)->Repetitions(7);

// The median repetition of each benchmark, by name.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                seconds[run.run_name.function_name].push_back(run.real_accumulated_time / double(run.iterations));
        ConsoleReporter::ReportRuns(runs);
    }
    double median(const std::string& name) {
        std::vector<double> t = seconds[name];
        if (t.empty()) return 0.0;
        // Works on a copy, so the recorded order stays. With 7 repetitions index 3 is the fourth
        // smallest; with an even count it is the upper of the two middle values.
        std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
        return t[t.size() / 2];
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double send = reporter.median("BM_SendMesh"), copy = reporter.median("BM_PlainCopy");
    // A command-line filter can leave a benchmark out; its median is then 0 and no ratio is
    // printed. At 0.05 s per iteration the rate is 20 M triangles/s, and a ratio above 1 means
    // sendMesh is the slower one.
    if (send > 0 && copy > 0)
        std::printf("sendMesh: %.1f M triangles/s; plain copy: %.1f M triangles/s; ratio sendMesh / copy: %.2f\n",
                    kTriangles / send / 1e6, kTriangles / copy / 1e6, send / copy);
    return 0;
}
