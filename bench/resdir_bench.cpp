// Resource directory speed: building the directory from a generated PAK of N entries, finding
// every entry by name, and reading every entry back. Each must grow linearly with N (the name
// pool and the entry index are hashed); see bench/README.md for the figures.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/settings.h"
#include "fixtures/archives.h"
#include "resources/reslist.h"
#include "support/log.h"
#include "support/memreader.h"

namespace {

std::string entryName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "maps/Entry%06d.dat", i);
    return name;
}

// The PAK of n entries (4 bytes each), written once per n into a temporary folder.
const std::string& pakOf(int n) {
    static std::map<int, std::string> paths;
    static std::string folder;
    if (folder.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "resbench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
    }
    auto it = paths.find(n);
    if (it != paths.end()) return it->second;
    std::vector<FixtureFile> files(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        files[static_cast<size_t>(i)] = {entryName(i), {uint8_t(i), uint8_t(i >> 8), 0, 0}};
    const std::string path = folder + "/bench" + std::to_string(n) + ".pak";
    if (writeFixtureFile(path, makePak(files)) != 0) std::abort();
    return paths[n] = path;
}

std::vector<std::string> namesOf(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back(entryName(i));
    return names;
}

void quietLog(std::string& sink) {
    settingsReset();
    logReset();
    gLog.capture = &sink;
}

void BM_BuildDirectory(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string& pak = pakOf(n);
    std::string sink;
    quietLog(sink);
    for (auto _ : state) {
        ResList list;
        if (resAddArchive(list, pak) != 0 || list.count != uint32_t(n)) state.SkipWithError("load");
        benchmark::DoNotOptimize(list.count);
        state.PauseTiming();
        resFree(list);
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}

void BM_FindEveryEntry(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<std::string> names = namesOf(n);
    std::string sink;
    quietLog(sink);
    ResList list;
    if (resAddArchive(list, pakOf(n)) != 0) state.SkipWithError("load");
    for (auto _ : state) {
        int found = 0;
        for (const std::string& name : names) found += resExists(list, name);
        if (found != n) state.SkipWithError("lookup");
    }
    state.SetComplexityN(n);
}

// The whole job: build the directory, then read back every entry by name
// (each read opens and closes the archive, as every read does).
void BM_BuildAndReadEveryEntry(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string& pak = pakOf(n);
    const std::vector<std::string> names = namesOf(n);
    std::string sink;
    quietLog(sink);
    for (auto _ : state) {
        ResList list;
        if (resAddArchive(list, pak) != 0) state.SkipWithError("load");
        MemReader r;
        for (const std::string& name : names)
            if (resReadLump(list, name, r) != 0 || r.size != 4) state.SkipWithError("read");
        resFree(list);
    }
    state.SetComplexityN(n);
}

BENCHMARK(BM_BuildDirectory)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_FindEveryEntry)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_BuildAndReadEveryEntry)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
