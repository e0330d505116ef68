// The installation lookup the live link makes (installation, ports, names)
// over a registry file of a few lines against the same lookup over a 10 MB
// export of a whole hive, in one run. Prints the ratio large/small (goal:
// within 4 times).
#include <sceneapi/installations.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// Builds both registry files with the same installation block, so the lookups find equal values
// and differ only in what surrounds them.
struct Files {
    fs::path dir, small, large;
    Files() {
        dir = fs::temp_directory_path() / ("registry-bench-" + std::to_string(std::rand()));
        fs::create_directories(dir / "resources");
        std::ofstream(dir / "renderer") << "renderer";
        // The first key names the version, and that text is the name of the subkey holding the
        // paths. The ports are hexadecimal: 8458 is 33880 and 8462 is 33890.
        const std::string installation =
            "[HKEY_CURRENT_USER\\SOFTWARE\\Tavrin]\r\n\"QuorvexVersion\"=\"Quorvex 8\"\r\n\r\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\Tavrin\\Quorvex 8]\r\n"
            "\"BinName\"=\"" +
            (dir / "renderer").string() +
            "\"\r\n"
            "\"BinFolder\"=\"" +
            dir.string() +
            "\"\r\n"
            "\"ResourceFolder\"=\"" +
            (dir / "resources").string() +
            "\"\r\n"
            "\"LiveLinkPort\"=dword:00008458\r\n\"LiveLinkMaxPort\"=dword:00008462\r\n\r\n";
        const std::string header = "Windows Registry Editor Version 5.00\r\n\r\n";
        small = dir / "small.reg";
        std::ofstream(small, std::ios::binary) << header << installation;
        // The rest of a user's hive: many keys with a few values each.
        std::string hive = header;
        // Adds keys until the text reaches 10 x 1024 x 1024 bytes. The vendor repeats after 97
        // keys, but k in the last part keeps each key distinct.
        for (int k = 0; hive.size() < 10u << 20; ++k) {
            hive += "[HKEY_CURRENT_USER\\SOFTWARE\\Vendor" + std::to_string(k % 97) + "\\Product\\Key" +
                    std::to_string(k) + "]\r\n\"Path\"=\"C:\\\\Program Files\\\\Vendor\\\\" + std::to_string(k) +
                    "\"\r\n\"Count\"=dword:0000002a\r\n\"Data\"=hex:01,02,03,04,05,06,07,08\r\n\r\n";
        }
        large = dir / "large.reg";
        // The installation comes last, behind the whole hive, so a reader going from front to back
        // meets it only at the end.
        std::ofstream(large, std::ios::binary) << hive << installation;
    }
    ~Files() {
        // With an error code remove_all reports failures there instead of throwing, which a
        // destructor must not do.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

Files& files() {
    // Created on the first call, which happens while the arguments of lookup are evaluated and so
    // outside the timed loop. The folder is removed at program exit.
    static Files f;
    return f;
}

bool look_up() {
    tav::os::RegKey key = nullptr;
    int32_t version = 0, first = 0, last = 0;
    if (find_installation(5, 20, key, version) != 0) return false;
    // The key can be closed at once, as the reads below take version numbers instead of it.
    tav::os::reg_close_key(key);
    // DoNotOptimize keeps the compiler from dropping a lookup whose result nobody uses.
    benchmark::DoNotOptimize(read_live_link_ports(5, 20, first, last));
    benchmark::DoNotOptimize(read_bin_name(8, 8));
    benchmark::DoNotOptimize(read_resource_folder(5, 20));
    benchmark::DoNotOptimize(read_bin_folder(8, 8, version));
    return true;
}

// The first lookup after a change of the file parses it; the ones measured
// are those of an action that follows.
void lookup(benchmark::State& state, const fs::path& file) {
    // The last argument lets the second benchmark replace the path set by the first.
    setenv("SCENEAPI_REGISTRY", file.c_str(), 1);
    if (!look_up()) state.SkipWithError("no installation");
    for (auto _ : state) {
        if (!look_up()) {
            // After SkipWithError the loop has to be left by hand.
            state.SkipWithError("no installation");
            break;
        }
    }
}

void BM_LookupSmallFile(benchmark::State& state) { lookup(state, files().small); }
void BM_LookupLargeFile(benchmark::State& state) { lookup(state, files().large); }

BENCHMARK(BM_LookupSmallFile)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_LookupLargeFile)->Unit(benchmark::kMicrosecond)->Repetitions(5);

class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> median;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The library adds this median row because the benchmarks run with repetitions.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                // The time is in the benchmark's own unit; both use microseconds, so the ratio
                // needs no conversion.
                median[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double small = reporter.median["BM_LookupSmallFile"], large = reporter.median["BM_LookupLargeFile"];
    // operator[] yields 0 for a benchmark that did not run, and then no ratio is printed.
    if (small <= 0 || large <= 0) return 0;
    std::printf("ratio large / small file (median): %.2f\n", large / small);
    std::printf("10 MB lookup within 4 times the small one: %s\n", large <= 4 * small ? "yes" : "no");
    return 0;
}
