// Texture extraction: the whole program over every level of freedoom2.wad (MAP01 to MAP32) in one
// run, writing every wall texture and flat the levels use into one WAD2 archive in a 768-byte
// destination palette. Beside time and peak memory it counts the nearest-colour tables the run
// builds ("Initializing conversion table...", shown from verbosity 1): one per palette, however
// many textures are converted. See bench/README.md for the figures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/artwriter.h"
#include "fixtures/runprogram.h"
#include "fixtures/tempfolder.h"

namespace {

const char* kWad = "/usr/share/games/doom/freedoom2.wad";

// The program beside this benchmark in the build folder.
std::string programPath() { return programBesideSelf("tessolith"); }

int countLines(const std::string& path, const std::string& piece) {
    std::ifstream in(path);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(piece) != std::string::npos;
    return n;
}

void BM_Freedoom2TexturesToWad2(benchmark::State& state) {
    if (!std::filesystem::exists(kWad)) {
        state.SkipWithError("freedoom2.wad is not installed");
        return;
    }
    const std::string program = programPath();
    long peak = 0;
    double cpuTotal = 0;
    int tables = 0, entries = 0;
    for (auto _ : state) {
        TempFolder dir;
        if (writeFixtureFile(dir.path + "/dest.pal", makeStepPalette()) != 0) {
            state.SkipWithError("cannot write the palette");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        double cpu = 0;
        const int status = runMeasured(program,
                                       {"-DebugVerbose", "1", "-ResFile", kWad, "-Level", "map*",
                                        "levels", "-Quake1", "-textureWAD2", "freedoom2", "dest.pal"},
                                       dir.path, "run.log", peak, cpu);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != 0 || !std::filesystem::exists(dir.path + "/freedoom2.wad")) {
            state.SkipWithError("the program failed");
            return;
        }
        state.SetIterationTime(seconds);
        cpuTotal += cpu;
        tables = countLines(dir.path + "/run.log", "Initializing conversion table...");
        std::ifstream wad(dir.path + "/freedoom2.wad", std::ios::binary);
        unsigned char header[8] = {};
        wad.read(reinterpret_cast<char*>(header), 8);
        entries = header[4] | header[5] << 8 | header[6] << 16 | header[7] << 24;
    }
    state.counters["peak_MB"] = double(peak) / 1024.0;
    state.counters["cpu_ms"] = cpuTotal / double(state.iterations()) * 1e3;
    state.counters["wad_entries"] = entries;
    state.counters["tables_built"] = tables;
}
BENCHMARK(BM_Freedoom2TexturesToWad2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
