// The writer's binary block path against plain fwrites of the same bytes (its
// framing and the payload, at the same offsets) to the same kind of stream, in one run; the text form is measured for
// the record. Prints the ratio writer/fwrite (goal: within 5 %).
#include <sceneapi/tavScene_api_file.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

const uint32_t kTriples = 1000000;

const std::vector<float>& vertices() {
    static const std::vector<float> data = [] {
        std::vector<float> v(3 * static_cast<size_t>(kTriples));
        for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i % 1000) * 0.001f;
        return v;
    }();
    return data;
}

// A temporary file rewound before every iteration, so that each one writes
// the same bytes into the same place.
struct Stream {
    FILE* file = std::tmpfile();
    ~Stream() {
        if (file) std::fclose(file);
    }
    void rewind() { std::fseek(file, 0, SEEK_SET); }
};

void write_vertices(tavScene_api_file& writer) {
    const ValueArray array = {vertices().data(), kTriples};
    writer.parameter("vertices", ValueType::float3 | ValueType::array, &array);
}

// What the writer puts around the 12 MB of one parameter: the bytes before
// them (the parameter's text and the block header) and after them. The
// baseline writes the same bytes at the same file offsets, since the kernel
// copies a page-misaligned write several times slower than an aligned one.
struct Framing {
    std::string before, after;
    Framing() {
        Stream stream;
        tavScene_api_file writer(stream.file, true);
        write_vertices(writer);
        std::fflush(stream.file);
        std::string all(static_cast<size_t>(std::ftell(stream.file)), '\0');
        std::rewind(stream.file);
        if (std::fread(&all[0], 1, all.size(), stream.file) != all.size()) std::abort();
        const size_t payload = vertices().size() * sizeof(float);
        const size_t at = all.find(std::string(reinterpret_cast<const char*>(vertices().data()), 64));
        if (at == std::string::npos || at + payload > all.size()) std::abort();
        before = all.substr(0, at);
        after = all.substr(at + payload);
    }
};

void BM_RawFwrite(benchmark::State& state) {
    Stream stream;
    const std::vector<float>& v = vertices();
    const Framing framing;
    for (auto _ : state) {
        stream.rewind();
        std::fwrite(framing.before.data(), 1, framing.before.size(), stream.file);
        std::fwrite(v.data(), sizeof(float), v.size(), stream.file);
        std::fwrite(framing.after.data(), 1, framing.after.size(), stream.file);
        std::fflush(stream.file);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(v.size() * 4));
}

void writer_array(benchmark::State& state, bool binary) {
    Stream stream;
    tavScene_api_file writer(stream.file, binary);
    const std::vector<float>& v = vertices();
    for (auto _ : state) {
        stream.rewind();
        write_vertices(writer);
        std::fflush(stream.file);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(v.size() * 4));
}

void BM_WriterBinaryBlock(benchmark::State& state) { writer_array(state, true); }
void BM_WriterText(benchmark::State& state) { writer_array(state, false); }

BENCHMARK(BM_RawFwrite)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_WriterBinaryBlock)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_WriterText)->Unit(benchmark::kMillisecond)->Repetitions(3);

// Keeps every repetition's time per benchmark; the ratios use the fastest
// (least disturbed) and the median repetition.
class RepetitionReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    bool best_and_median(const std::string& name, double& best, double& median) {
        auto it = times.find(name);
        if (it == times.end() || it->second.empty()) return false;
        std::vector<double> t = it->second;
        std::sort(t.begin(), t.end());
        best = t.front();
        median = t[t.size() / 2];
        return best > 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double raw_best, raw_median;
    if (!reporter.best_and_median("BM_RawFwrite", raw_best, raw_median)) return 0;
    for (const char* name : {"BM_WriterBinaryBlock", "BM_WriterText"}) {
        double best, median;
        if (!reporter.best_and_median(name, best, median)) continue;
        std::printf("ratio %s / BM_RawFwrite: best %.3f, median %.3f\n", name, best / raw_best, median / raw_median);
    }
    double block_best, block_median;
    if (reporter.best_and_median("BM_WriterBinaryBlock", block_best, block_median)) {
        std::printf("binary block within 5%% of raw fwrite: %s\n", block_median <= raw_median * 1.05 ? "yes" : "no");
    }
    return 0;
}
