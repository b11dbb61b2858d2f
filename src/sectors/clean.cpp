#include "sectors/clean.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "sectors/loops.h"
#include "sectors/sectormap.h"
#include "support/log.h"
#include "support/stringlist.h"

namespace {

// Wall and sector links are 16-bit signed in the model.
constexpr int32_t kModelLimit = 32767;

int wallCount(const SectorMap& map) {
    return std::max(0, std::min(map.numWalls, static_cast<int32_t>(map.walls.size())));
}
int sectorCount(const SectorMap& map) {
    return std::max(0, std::min(map.numSectors, static_cast<int32_t>(map.sectors.size())));
}

uint64_t pointHash(int32_t x, int32_t y) {
    uint64_t h = ((uint64_t(uint32_t(x)) << 32) | uint32_t(y)) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
}

// Distinct points numbered in the order first added: an open-addressing table (linear probing,
// at most half full) holding each point next to its number, so that a lookup costs O(1) expected
// and touches one slot. Walls are met roughly in spatial order, so the points a wall needs were
// mostly added or looked up shortly before and are still in the cache.
struct PointIndex {
    struct Slot {
        int32_t x = 0, y = 0;
        int32_t id = -1;  // -1: empty
    };
    std::vector<Slot> slots;
    uint64_t mask = 0;
    int32_t count = 0;

    // Room for `capacity` distinct points.
    explicit PointIndex(size_t capacity) {
        size_t size = 16;
        while (size < capacity * 2) size *= 2;
        slots.assign(size, Slot{});
        mask = size - 1;
    }
    int32_t add(int32_t x, int32_t y) {
        for (uint64_t i = pointHash(x, y) & mask;; i = (i + 1) & mask) {
            Slot& s = slots[size_t(i)];
            if (s.id < 0) {
                s = Slot{x, y, count++};
                return s.id;
            }
            if (s.x == x && s.y == y) return s.id;
        }
    }
};

// A wall's edge by its two end points, for counting walls that lie along the same line.
struct Edge {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const Edge& o) const {
        return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2;
    }
};
struct EdgeHash {
    size_t operator()(const Edge& e) const {
        return size_t(pointHash(e.x1, e.y1) ^ (pointHash(e.x2, e.y2) * 0x9E3779B97F4A7C15ull));
    }
};
using EdgeCounts = std::unordered_map<Edge, int, EdgeHash>;

// The edge of wall w (its start to the start of its pt2); false without a valid pt2 or length.
bool wallEdge(const SectorMap& map, int w, Edge& edge) {
    const Wall& a = map.walls[size_t(w)];
    if (a.pt2 < 0 || a.pt2 >= wallCount(map)) return false;
    const Wall& b = map.walls[size_t(a.pt2)];
    edge = {a.x, a.y, b.x, b.y};
    return a.x != b.x || a.y != b.y;
}

// A sector the loop analysis leaves out (too few walls, no outer loop, loops a wall link leaves
// open), or a closed one lost in scaling, has no floor, ceiling or walls, as one the conversion
// drops: the walls of its neighbours that faced it must stay one-sided, so that they get slabs
// and what it closed stays closed. Relinking by end points alone would join two neighbours that
// each faced one of its walls (a door of two walls, or of no width, on the line where they
// meet). `dropped` counts, per edge, the walls the loop analysis saw; those the cleaned map
// still has are taken off here, and a linked wall lying along one of the rest the other way is
// unlinked, with its partner.
void unlinkFacingDropped(SectorMap& out, EdgeCounts& dropped) {
    for (int w = 0; w < wallCount(out); ++w) {
        Edge e;
        if (wallEdge(out, w, e)) {
            auto it = dropped.find(e);
            if (it != dropped.end()) --it->second;
        }
    }
    for (auto it = dropped.begin(); it != dropped.end();) {
        if (it->second <= 0) it = dropped.erase(it);
        else ++it;
    }
    if (dropped.empty()) return;
    int unlinked = 0;
    for (int w = 0; w < wallCount(out); ++w) {
        Wall& wall = out.walls[size_t(w)];
        Edge e;
        if (wall.nextWall < 0 || !wallEdge(out, w, e)) continue;
        if (dropped.count(Edge{e.x2, e.y2, e.x1, e.y1}) == 0) continue;
        if (wall.nextWall < wallCount(out)) {
            Wall& across = out.walls[size_t(wall.nextWall)];
            if (across.nextWall == w) {
                across.nextWall = across.nextSector = -1;
                ++unlinked;
            }
        }
        wall.nextWall = wall.nextSector = -1;
        ++unlinked;
    }
    if (unlinked > 0) logPrint(2, "%i wall(s) faced a sector left out: one-sided", unlinked);
}

void reportCount(const char* plain, const char* bracket, int now, int before) {
    const int d = now - before;
    if (d == 0)
        logPrint(0, plain, now);
    else if (d > 0)
        logPrint(0, std::string(bracket) + "+%i)", now, d);
    else
        logPrint(0, std::string(bracket) + "%i)", now, d);
}

}  // namespace

void linkWallRecords(std::vector<LinkWall>& walls, const std::vector<LinkSector>& sectors, int mode) {
    const int64_t numWalls = int64_t(walls.size());
    if (sectors.empty() || walls.empty()) return;

    auto range = [&](const LinkSector& s, int64_t& begin, int64_t& end) {
        begin = std::max<int64_t>(0, s.wallPtr);
        end = std::min<int64_t>(numWalls, int64_t(s.wallPtr) + std::max<int32_t>(0, s.wallNum));
        if (end < begin) end = begin;
    };
    auto hasEnd = [&](int64_t w) { return walls[size_t(w)].pt2 >= 0 && walls[size_t(w)].pt2 < numWalls; };

    // Number the start points; a wall's end point is the number of its pt2's start point.
    PointIndex points(walls.size());
    std::vector<int32_t> pointOf(walls.size());
    for (size_t w = 0; w < walls.size(); ++w) pointOf[w] = points.add(walls[w].x, walls[w].y);
    auto endOf = [&](int64_t w) { return pointOf[size_t(walls[size_t(w)].pt2)]; };

    // The candidates (sector k, wall l) in the order the full search meets them, grouped by
    // their start point (a stable counting sort), each group kept in that order. A twin of
    // wall j is a candidate of the group of j's end point whose end point is j's start point.
    struct Candidate {
        int32_t sector;
        int32_t wall;
        int32_t end;  // end point of the wall
    };
    const size_t numPoints = size_t(points.count);
    std::vector<int32_t> groupStart(numPoints + 1, 0);
    size_t numCandidates = 0;
    for (size_t k = 0; k < sectors.size(); ++k) {
        int64_t begin, end;
        range(sectors[k], begin, end);
        for (int64_t l = begin; l < end; ++l) {
            if (!hasEnd(l)) continue;
            ++groupStart[size_t(pointOf[size_t(l)]) + 1];
            ++numCandidates;
        }
    }
    for (size_t g = 0; g < numPoints; ++g) groupStart[g + 1] += groupStart[g];
    std::vector<Candidate> grouped(numCandidates);
    // First entry of each group that may still be unmarked: it fills the groups here, then
    // passes over marked entries at the front (marks never clear within a pass).
    std::vector<int32_t> head(groupStart.begin(), groupStart.end() - 1);
    for (size_t k = 0; k < sectors.size(); ++k) {
        int64_t begin, end;
        range(sectors[k], begin, end);
        for (int64_t l = begin; l < end; ++l) {
            if (!hasEnd(l)) continue;
            grouped[size_t(head[size_t(pointOf[size_t(l)])]++)] = {int32_t(k), int32_t(l), endOf(l)};
        }
    }
    std::copy(groupStart.begin(), groupStart.end() - 1, head.begin());
    std::vector<bool> marked(walls.size(), false);

    for (size_t i = 0; i < sectors.size(); ++i) {
        int64_t begin, end;
        range(sectors[i], begin, end);
        const LinkSector& si = sectors[i];
        for (int64_t j = begin; j < end; ++j) {
            if (marked[size_t(j)] || !hasEnd(j)) continue;
            const int32_t from = pointOf[size_t(j)];
            const size_t g = size_t(endOf(j));
            int32_t& h = head[g];
            while (h < groupStart[g + 1] && marked[size_t(grouped[size_t(h)].wall)]) ++h;
            for (int32_t c = h; c < groupStart[g + 1]; ++c) {
                const Candidate cand = grouped[size_t(c)];
                if (cand.end != from || cand.wall == j || marked[size_t(cand.wall)]) continue;
                if (mode == 1) {
                    const LinkSector& sk = sectors[size_t(cand.sector)];
                    if (sk.floorZ <= si.ceilingZ || si.floorZ <= sk.ceilingZ) continue;
                }
                LinkWall& wj = walls[size_t(j)];
                LinkWall& wl = walls[size_t(cand.wall)];
                wl.nextWall = int32_t(j);
                wl.nextSector = int32_t(i);
                wj.nextWall = cand.wall;
                wj.nextSector = cand.sector;
                marked[size_t(j)] = true;
                marked[size_t(cand.wall)] = true;
                break;
            }
        }
    }
}

void linkOppositeWalls(SectorMap& map, int mode) {
    const int numWalls = wallCount(map);
    const int numSectors = sectorCount(map);
    if (numWalls == 0 || numSectors == 0) return;
    std::vector<LinkWall> walls(static_cast<size_t>(numWalls));
    for (int w = 0; w < numWalls; ++w) {
        const Wall& src = map.walls[size_t(w)];
        walls[size_t(w)] = {src.x, src.y, src.pt2, src.nextWall, src.nextSector};
    }
    std::vector<LinkSector> sectors(static_cast<size_t>(numSectors));
    for (int s = 0; s < numSectors; ++s) {
        const Sector& src = map.sectors[size_t(s)];
        sectors[size_t(s)] = {src.wallPtr, src.wallNum, src.ceiling.z, src.floor.z};
    }
    linkWallRecords(walls, sectors, mode);
    for (int w = 0; w < numWalls; ++w) {
        map.walls[size_t(w)].nextWall = int16_t(walls[size_t(w)].nextWall);
        map.walls[size_t(w)].nextSector = int16_t(walls[size_t(w)].nextSector);
    }
}

void sectorSize(const SectorMap& map, int sector, double& width, double& height) {
    if (sector < 0 || sector >= sectorCount(map)) return;
    const Sector& s = map.sectors[size_t(sector)];
    if (s.wallNum < 2 || s.wallPtr < 0 || int(s.wallPtr) + int(s.wallNum) > wallCount(map)) return;
    const Wall& w0 = map.walls[size_t(s.wallPtr)];
    int32_t minX = w0.x, maxX = w0.x, minY = w0.y, maxY = w0.y;
    for (int w = s.wallPtr + 1; w < s.wallPtr + s.wallNum; ++w) {
        const Wall& wall = map.walls[size_t(w)];
        minX = std::min(minX, wall.x);
        maxX = std::max(maxX, wall.x);
        minY = std::min(minY, wall.y);
        maxY = std::max(maxY, wall.y);
    }
    width = double(maxX) - double(minX);
    height = double(maxY) - double(minY);
}

void bridgeClean(SectorMap& map) {
    logPrint(0, "[[bridgeClean]]");
    if (map.numSectors == 0 || map.numWalls == 0) {
        logPrint(0, "//");
        return;
    }
    if (map.numSectors > kModelLimit || map.numWalls > kModelLimit) {
        logPrint(-2, "The map has %i sectors and %i walls; the sector model holds at most %i of each.",
                 map.numSectors, map.numWalls, kModelLimit);
        mapClear(map);
        logPrint(0, "//");
        return;
    }

    SectorMap out;
    const int numSectors = sectorCount(map);
    // Every wall the loop analysis sees, once, by its edge (see unlinkFacingDropped).
    EdgeCounts dropped;
    std::vector<bool> counted(size_t(wallCount(map)), false);
    auto countWalls = [&](int s) {
        const Sector& sector = map.sectors[size_t(s)];
        const int first = std::max<int>(0, sector.wallPtr);
        const int end = std::min<int>(wallCount(map), sector.wallPtr + std::max<int>(0, sector.wallNum));
        for (int w = first; w < end; ++w) {
            Edge e;
            if (counted[size_t(w)] || !wallEdge(map, w, e)) continue;
            counted[size_t(w)] = true;
            ++dropped[e];
        }
    };
    for (int s = 0; s < numSectors; ++s) {
        // A sector of fewer than 2 walls gets no size; it is then left to the loop analysis,
        // which reports it as discarded.
        double width = 1.0, height = 1.0;
        sectorSize(map, s, width, height);
        // A sector of two walls has no area whatever its size; it is left to the loop analysis
        // too. Neighbours that meet across a sector lost in scaling are joined where it was open
        // and stay apart, with slabs, where it was closed (a door, its ceiling on its floor).
        const Sector& sector = map.sectors[size_t(s)];
        if ((width == 0.0 || height == 0.0) && sector.wallNum >= 3) {
            logPrint(1, "Sector[%i] lost in scaling.", s);
            if (sector.ceiling.z >= sector.floor.z) countWalls(s);
            continue;
        }
        countWalls(s);
        SectorLoops loops = setSectorLoops(map, s);
        const int entries =
            std::min<int>(loops.numLoops - loops.numLeftOut, int(loops.order.size()));
        // Sectors whose wall ranges overlap are each copied whole, so the result can outgrow
        // the model's 16-bit links; a sector that would not fit is left out.
        size_t newWalls = 0, newSectors = 0;
        for (int k = 0; k < entries; ++k) {
            const Loop& loop = loops.loops[size_t(loops.order[size_t(k)])];
            newWalls += loop.walls.size();
            newSectors += loop.isOuter ? 1 : 0;
        }
        if (out.walls.size() + newWalls > size_t(kModelLimit) ||
            out.sectors.size() + newSectors > size_t(kModelLimit)) {
            logPrint(-3, "Sector[%i] left out: the cleaned map would exceed %i walls or sectors.",
                     s, kModelLimit);
            continue;
        }
        for (int k = 0; k < entries; ++k) {
            const int index = loops.order[size_t(k)];
            logPrint(2, "Entry %i of %i; loop[%i]", k, entries - 1, index);
            const Loop& loop = loops.loops[size_t(index)];
            if (loop.isOuter) {
                Sector sector;
                sector.ceiling = map.sectors[size_t(s)].ceiling;
                sector.floor = map.sectors[size_t(s)].floor;
                sector.wallPtr = int16_t(out.walls.size());
                sector.wallNum = 0;
                std::memcpy(sector.pivot, loops.pivot, sizeof sector.pivot);
                sector.light = map.sectors[size_t(s)].light;
                sector.mover = map.sectors[size_t(s)].mover;
                logPrint(2, "Pivot (%i, %i) to (%i, %i)", sector.pivot[0], sector.pivot[1],
                         sector.pivot[2], sector.pivot[3]);
                out.sectors.push_back(sector);
            } else if (out.sectors.empty()) {
                continue;  // a hole always follows its outer loop; never reached
            }
            const size_t base = out.walls.size();
            const size_t n = loop.walls.size();
            for (size_t j = 0; j < n; ++j) {
                const Wall& src = map.walls[loop.walls[j]];
                Wall wall;
                wall.x = src.x;
                wall.y = src.y;
                wall.main = src.main;
                wall.middle = src.middle;
                wall.lower = src.lower;
                wall.pt2 = int16_t(base + (j + 1) % n);
                wall.nextWall = -1;
                wall.nextSector = -1;
                out.walls.push_back(wall);
            }
            out.sectors.back().wallNum = int16_t(out.sectors.back().wallNum + int(n));
        }
    }
    out.numSectors = int32_t(out.sectors.size());
    out.numWalls = int32_t(out.walls.size());

    out.masks = map.masks;
    out.numMasks = map.numMasks;
    out.entities = map.entities;
    out.numEntities = map.numEntities;
    out.mappings = std::move(map.mappings);  // the kept surfaces still name them
    out.worldKeys = map.worldKeys;
    out.movers = map.movers;
    listCopy(out.names, map.names);
    out.mapVersion = map.mapVersion;
    out.paletteName = map.paletteName;
    out.startX = map.startX;
    out.startY = map.startY;

    linkOppositeWalls(out, 1);
    linkOppositeWalls(out, 0);
    unlinkFacingDropped(out, dropped);

    reportCount(" numSectors: %i", " numSectors: %i (", out.numSectors, map.numSectors);
    reportCount("   numWalls: %i", "   numWalls: %i (", out.numWalls, map.numWalls);
    logPrint(0, "   numMasks: %i", out.numMasks);
    logPrint(0, "numEntities: %i//", out.numEntities);

    mapClear(map);
    map = std::move(out);
}
