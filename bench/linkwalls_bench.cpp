// Wall linking speed: both passes of linkOppositeWalls over a generated grid of square rooms,
// each room a sector of 4 walls sharing its edges with its neighbours. The cost must grow
// linearly with the wall count (twins are found through an index of walls by their numbered end
// points): 120,000 walls close to 4 times 30,000. See bench/README.md for the figures.
#include <benchmark/benchmark.h>

#include <vector>

#include "sectors/clean.h"
#include "sectors/sectormap.h"

namespace {

constexpr int kCell = 64;

// Column and row counts for about `walls` walls (4 per room, 4:3 grid).
void gridSize(int walls, int& columns, int& rows) {
    const int rooms = walls / 4;
    columns = 1;
    while ((columns + 1) * (columns + 1) * 3 / 4 <= rooms) ++columns;
    rows = rooms / columns;
}

// Every seventh room is raised so that its heights do not overlap its neighbours': the first pass
// leaves those edges to the second.
void roomHeights(int room, int32_t& ceiling, int32_t& floor) {
    const bool raised = room % 7 == 3;
    ceiling = raised ? -2048 : -1024;
    floor = raised ? -1024 : 0;
}

void gridRecords(int walls, std::vector<LinkWall>& out, std::vector<LinkSector>& sectors) {
    int columns = 0, rows = 0;
    gridSize(walls, columns, rows);
    out.clear();
    sectors.clear();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int base = int(out.size());
            const int x = c * kCell, y = r * kCell;
            const int corners[4][2] = {{x, y}, {x + kCell, y}, {x + kCell, y + kCell}, {x, y + kCell}};
            for (int i = 0; i < 4; ++i) out.push_back({corners[i][0], corners[i][1], base + (i + 1) % 4});
            LinkSector s;
            s.wallPtr = base;
            s.wallNum = 4;
            roomHeights(int(sectors.size()), s.ceilingZ, s.floorZ);
            sectors.push_back(s);
        }
    }
}

void BM_LinkWallRecords(benchmark::State& state) {
    std::vector<LinkWall> walls;
    std::vector<LinkSector> sectors;
    gridRecords(int(state.range(0)), walls, sectors);
    for (auto _ : state) {
        linkWallRecords(walls, sectors, 1);
        linkWallRecords(walls, sectors, 0);
        benchmark::DoNotOptimize(walls.data());
    }
    state.counters["walls"] = double(walls.size());
    state.SetComplexityN(int64_t(walls.size()));
}
BENCHMARK(BM_LinkWallRecords)->Arg(30000)->Arg(120000)->Unit(benchmark::kMillisecond)->Complexity();

// The model's own entry point, on a grid within its 16-bit limit.
void BM_LinkOppositeWalls(benchmark::State& state) {
    std::vector<LinkWall> records;
    std::vector<LinkSector> rooms;
    gridRecords(int(state.range(0)), records, rooms);
    SectorMap map;
    for (const LinkWall& r : records) {
        Wall w;
        w.x = r.x;
        w.y = r.y;
        w.pt2 = int16_t(r.pt2);
        map.walls.push_back(w);
    }
    for (const LinkSector& r : rooms) {
        Sector s;
        s.wallPtr = int16_t(r.wallPtr);
        s.wallNum = int16_t(r.wallNum);
        s.ceiling.z = r.ceilingZ;
        s.floor.z = r.floorZ;
        map.sectors.push_back(s);
    }
    map.numWalls = int32_t(map.walls.size());
    map.numSectors = int32_t(map.sectors.size());
    for (auto _ : state) {
        linkOppositeWalls(map, 1);
        linkOppositeWalls(map, 0);
        benchmark::DoNotOptimize(map.walls.data());
    }
    state.counters["walls"] = double(map.numWalls);
}
BENCHMARK(BM_LinkOppositeWalls)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
