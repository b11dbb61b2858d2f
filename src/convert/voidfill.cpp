#include "convert/voidfill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "convert/sector2area.h"
#include "sectors/sectormap.h"
#include "support/area.h"
#include "support/log.h"

namespace {

// Side of a grid cell in plan units, doubled until the grid has at most kMostCells cells. Finer
// cells follow the walls closer but give the compiler more planes to split by (16 and 32 cost
// more than they save; 128 did best on the heavy Freedoom levels).
constexpr double kCell = 128.0;
constexpr int64_t kMostCells = 4'000'000;
// No filler box comes closer than this to a wall, so none shares a plane with a wall's face or
// a slab's, and the compiler's cut of the slabs along slanted walls stays as it was without the
// boxes (at 1 unit freedoom2 MAP26 no longer sealed for Quake I: a sliver opened between a slanted
// slab and a sky ceiling).
constexpr double kWallGap = 16.0;
// The grid reaches this far past the outermost walls, over the slabs outside them.
constexpr double kPad = 2 * kCell;
// Past this many cell visits in marking the walls, or in indexing the floor pieces (broken
// coordinates, not real levels), the plan is left unfilled.
constexpr int64_t kMostMarks = 100'000'000;
// The caps under and over the sectors' plan are this thick; the boxes beside the rooms stop
// kCapGap short of them.
constexpr double kCap = 16.0;
constexpr double kCapGap = 16.0;
// Heights within this of each other count as one (model units).
constexpr double kHeightSlack = 0.5;
// Plan pieces that overlap by less than this are only touching.
constexpr double kTouch = 0.25;

int sectorCount(const SectorMap& map) {
    return std::clamp(map.numSectors, 0, static_cast<int>(map.sectors.size()));
}
int wallCount(const SectorMap& map) { return std::clamp(map.numWalls, 0, static_cast<int>(map.walls.size())); }

// The walls of sector s whose index and end lie inside the walls, as [first, last).
bool sectorWalls(const SectorMap& map, int s, int& first, int& last) {
    const Sector& sec = map.sectors[size_t(s)];
    first = sec.wallPtr;
    last = sec.wallPtr + sec.wallNum;
    return first >= 0 && sec.wallNum > 0 && last <= wallCount(map);
}

bool validEdge(const SectorMap& map, int w, Point2& a, Point2& b) {
    const Wall& wall = map.walls[size_t(w)];
    if (wall.pt2 < 0 || wall.pt2 >= wallCount(map)) return false;
    a = Point2{double(wall.x), double(wall.y)};
    b = Point2{double(map.walls[size_t(wall.pt2)].x), double(map.walls[size_t(wall.pt2)].y)};
    return true;
}

struct Grid {
    double x0 = 0, y0 = 0, cell = kCell;
    int64_t cols = 0, rows = 0;
    std::vector<char> state;  // 0 untouched, 1 near a wall, 2 outside every sector
    // The column or row holding a coordinate, the border ones for coordinates past the grid.
    int64_t col(double x) const { return int64_t(std::clamp(std::floor((x - x0) / cell), 0.0, double(cols - 1))); }
    int64_t row(double y) const { return int64_t(std::clamp(std::floor((y - y0) / cell), 0.0, double(rows - 1))); }
};

// Marks every cell that the segment a-b, thickened by kWallGap, reaches (a superset: per column,
// the rows between the segment's lowest and highest point over the column's widened span).
bool markSegment(Grid& g, Point2 a, Point2 b, int64_t& marks) {
    if (a.x > b.x) std::swap(a, b);
    const int64_t c0 = g.col(a.x - kWallGap), c1 = g.col(b.x + kWallGap);
    const double dx = b.x - a.x;
    for (int64_t c = c0; c <= c1; ++c) {
        const double left = g.x0 + double(c) * g.cell - kWallGap, right = left + g.cell + 2 * kWallGap;
        const double u0 = std::clamp(left, a.x, b.x), u1 = std::clamp(right, a.x, b.x);
        double y0 = a.y, y1 = b.y;
        if (dx > 0) {
            y0 = a.y + (b.y - a.y) * (u0 - a.x) / dx;
            y1 = a.y + (b.y - a.y) * (u1 - a.x) / dx;
        }
        const int64_t r0 = g.row(std::min(y0, y1) - kWallGap), r1 = g.row(std::max(y0, y1) + kWallGap);
        marks += r1 - r0 + 1;
        if (marks > kMostMarks) return false;
        for (int64_t r = r0; r <= r1; ++r) g.state[size_t(r * g.cols + c)] = 1;
    }
    return true;
}

double dot(Point2 a, Point2 b) { return a.x * b.x + a.y * b.y; }

// True when the convex shapes' interiors overlap by more than kTouch: no edge normal of either
// separates them.
bool interiorsOverlap(const Shape& p, const Shape& q) {
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<Vertex>& v = pass == 0 ? p.vertices : q.vertices;
        for (size_t i = 0; i < v.size(); ++i) {
            const Point2 a = v[i].pos, b = v[(i + 1) % v.size()].pos;
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            if (!(len > 0)) continue;
            const Point2 n{(b.y - a.y) / len, (a.x - b.x) / len};
            double pMin = INFINITY, pMax = -INFINITY, qMin = INFINITY, qMax = -INFINITY;
            for (const Vertex& x : p.vertices) {
                const double d = dot(n, x.pos);
                pMin = std::min(pMin, d), pMax = std::max(pMax, d);
            }
            for (const Vertex& x : q.vertices) {
                const double d = dot(n, x.pos);
                qMin = std::min(qMin, d), qMax = std::max(qMax, d);
            }
            if (pMax - qMin <= kTouch || qMax - pMin <= kTouch) return false;
        }
    }
    return true;
}

Box2 boundsOf(const Shape& s) {
    Box2 b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const Vertex& v : s.vertices) {
        b.x1 = std::min(b.x1, v.pos.x), b.y1 = std::min(b.y1, v.pos.y);
        b.x2 = std::max(b.x2, v.pos.x), b.y2 = std::max(b.y2, v.pos.y);
    }
    return b;
}

// The floor pieces of every sector by the cells of a coarse grid their boxes touch, with each
// sector's heights: what a filler piece must stay out of.
struct PieceIndex {
    struct Piece {
        const Shape* shape;
        Box2 box;
        int sector;
    };
    std::vector<Piece> pieces;
    std::vector<std::vector<int>> cells;
    Grid grid;
    std::vector<HeightRange> ranges;
};

void cellRange(const Grid& g, Box2 b, int64_t& c0, int64_t& c1, int64_t& r0, int64_t& r1) {
    c0 = g.col(b.x1), c1 = g.col(b.x2), r0 = g.row(b.y1), r1 = g.row(b.y2);
}

// True when `shape`, between heights zTop < zBottom, overlaps the open space of a sector.
bool intrudes(const PieceIndex& index, const Shape& shape, double zTop, double zBottom) {
    const Box2 box = boundsOf(shape);
    int64_t c0, c1, r0, r1;
    cellRange(index.grid, box, c0, c1, r0, r1);
    for (int64_t r = r0; r <= r1; ++r) {
        for (int64_t c = c0; c <= c1; ++c) {
            for (int k : index.cells[size_t(r * index.grid.cols + c)]) {
                const PieceIndex::Piece& piece = index.pieces[size_t(k)];
                const HeightRange& h = index.ranges[size_t(piece.sector)];
                if (!h.valid) continue;
                // Open from the highest ceiling point to the lowest floor point (heights grow
                // downwards).
                if (std::max(zTop, double(h.ceilMin)) >= std::min(zBottom, double(h.floorMax)) - kHeightSlack)
                    continue;
                if (piece.box.x2 - box.x1 <= kTouch || box.x2 - piece.box.x1 <= kTouch ||
                    piece.box.y2 - box.y1 <= kTouch || box.y2 - piece.box.y1 <= kTouch)
                    continue;
                if (interiorsOverlap(shape, *piece.shape)) return true;
            }
        }
    }
    return false;
}

bool flatHeight(const AreaPlane& plane, double& z) {
    z = plane.pts[0].z;
    return std::isfinite(z) && plane.pts[1].z == z && plane.pts[2].z == z;
}

// Appends `area` when it kept a shape; returns its brushes.
int appendFiller(SectorMap& map, Area&& area) {
    if (area.shapes.empty()) return 0;
    const int count = static_cast<int>(area.shapes.size());
    map.areas.resize(std::clamp(map.numAreas, 0, static_cast<int>(map.areas.size())));
    map.areas.push_back(std::move(area));
    map.numAreas = static_cast<int>(map.areas.size());
    return count;
}

// The cells of state `want` on `g` as boxes of whole cells, each as large as a greedy scan makes
// it: a run along a row, extended down the rows while the same run is free; the cells taken get
// state `taken`.
std::vector<Box2> cellBoxes(Grid& g, char want, char taken) {
    std::vector<Box2> boxes;
    for (int64_t r = 0; r < g.rows; ++r) {
        for (int64_t c = 0; c < g.cols; ++c) {
            if (g.state[size_t(r * g.cols + c)] != want) continue;
            int64_t c1 = c;
            while (c1 + 1 < g.cols && g.state[size_t(r * g.cols + c1 + 1)] == want) ++c1;
            int64_t r1 = r;
            for (;;) {
                if (r1 + 1 >= g.rows) break;
                bool free = true;
                for (int64_t k = c; k <= c1 && free; ++k) free = g.state[size_t((r1 + 1) * g.cols + k)] == want;
                if (!free) break;
                ++r1;
            }
            for (int64_t rr = r; rr <= r1; ++rr)
                for (int64_t k = c; k <= c1; ++k) g.state[size_t(rr * g.cols + k)] = taken;
            boxes.push_back(Box2{g.x0 + double(c) * g.cell, g.y0 + double(r) * g.cell,
                                 g.x0 + double(c1 + 1) * g.cell, g.y0 + double(r1 + 1) * g.cell});
            c = c1;
        }
    }
    return boxes;
}

}  // namespace

int fillVoid(SectorMap& map, const std::vector<int16_t>& sectorSkip, int firstFloor) {
    const int sectors = sectorCount(map);
    const int areas = std::clamp(map.numAreas, 0, static_cast<int>(map.areas.size()));
    if (sectors == 0 || firstFloor < 0 || firstFloor + sectors > areas) return 0;
    auto skipped = [&](int s) { return size_t(s) < sectorSkip.size() && sectorSkip[size_t(s)] != 0; };

    // The level's plan box (every sector's walls, converted or not) and heights (the extremes
    // of the world's flat planes: the floor and ceiling brushes' backs).
    Box2 plan{INFINITY, INFINITY, -INFINITY, -INFINITY};
    PieceIndex index;
    index.ranges.resize(size_t(sectors));
    double zTop = INFINITY, zBottom = -INFINITY;
    for (int s = 0; s < sectors; ++s) {
        int first = 0, last = 0;
        if (!sectorWalls(map, s, first, last)) continue;
        for (int w = first; w < last; ++w) {
            const Wall& wall = map.walls[size_t(w)];
            plan.x1 = std::min(plan.x1, double(wall.x)), plan.y1 = std::min(plan.y1, double(wall.y));
            plan.x2 = std::max(plan.x2, double(wall.x)), plan.y2 = std::max(plan.y2, double(wall.y));
        }
        if (skipped(s)) continue;
        index.ranges[size_t(s)] = sectorHeightRange(map, s);
    }
    for (int a = 0; a < areas; ++a) {
        const Area& area = map.areas[size_t(a)];
        if (area.entity != -1 || area.shapes.empty()) continue;
        double z = 0;
        if (flatHeight(area.top, z)) zTop = std::min(zTop, z), zBottom = std::max(zBottom, z);
        if (flatHeight(area.bottom, z)) zTop = std::min(zTop, z), zBottom = std::max(zBottom, z);
    }
    if (!(plan.x1 < plan.x2) || !(plan.y1 < plan.y2) || !(zTop < zBottom)) return 0;

    // The floor pieces by cells of 256 units or more.
    index.grid.x0 = plan.x1 - kPad;
    index.grid.y0 = plan.y1 - kPad;
    index.grid.cell = 256.0;
    const double width = plan.x2 - plan.x1 + 2 * kPad, height = plan.y2 - plan.y1 + 2 * kPad;
    while ((width / index.grid.cell + 1) * (height / index.grid.cell + 1) > 1e6) index.grid.cell *= 2;
    index.grid.cols = int64_t(width / index.grid.cell) + 1;
    index.grid.rows = int64_t(height / index.grid.cell) + 1;
    index.cells.resize(size_t(index.grid.cols * index.grid.rows));
    int64_t entries = 0;
    for (int s = 0; s < sectors; ++s) {
        if (skipped(s) || !index.ranges[size_t(s)].valid) continue;
        for (const Shape& shape : map.areas[size_t(firstFloor + s)].shapes) {
            const Box2 box = boundsOf(shape);
            if (shape.vertices.size() < 3 || !std::isfinite(box.x1 + box.y1 + box.x2 + box.y2)) continue;
            const int k = static_cast<int>(index.pieces.size());
            index.pieces.push_back({&shape, box, s});
            int64_t c0, c1, r0, r1;
            cellRange(index.grid, box, c0, c1, r0, r1);
            // Many pieces each over much of the plan (overlapping sectors, not real levels):
            // the check would cost too much, and nothing is filled.
            entries += (c1 - c0 + 1) * (r1 - r0 + 1);
            if (entries > kMostMarks) return 0;
            for (int64_t r = r0; r <= r1; ++r)
                for (int64_t c = c0; c <= c1; ++c) index.cells[size_t(r * index.grid.cols + c)].push_back(k);
        }
    }

    std::vector<Area> fillers;
    int dropped = 0;

    // The plan outside every sector: cells no wall comes near, in regions of such cells that
    // lie outside every sector.
    Grid g;
    g.x0 = plan.x1 - kPad;
    g.y0 = plan.y1 - kPad;
    while ((width / g.cell + 1) * (height / g.cell + 1) > double(kMostCells)) g.cell *= 2;
    g.cols = int64_t(width / g.cell) + 1;
    g.rows = int64_t(height / g.cell) + 1;
    g.state.assign(size_t(g.cols * g.rows), 0);
    bool marked = true;
    int64_t marks = 0;
    for (int s = 0; s < sectors && marked; ++s) {
        int first = 0, last = 0;
        if (!sectorWalls(map, s, first, last)) continue;
        for (int w = first; w < last && marked; ++w) {
            Point2 a, b;
            if (validEdge(map, w, a, b)) marked = markSegment(g, a, b, marks);
        }
    }
    if (marked) {
        // Each region of unmarked cells is crossed by no wall, so it lies wholly inside or
        // wholly outside each sector: one cell's centre tells.
        std::vector<Box2> sectorBoxes(size_t(sectors), Box2{INFINITY, INFINITY, -INFINITY, -INFINITY});
        for (int s = 0; s < sectors; ++s) {
            int first = 0, last = 0;
            if (!sectorWalls(map, s, first, last)) continue;
            Box2& b = sectorBoxes[size_t(s)];
            for (int w = first; w < last; ++w) {
                const Wall& wall = map.walls[size_t(w)];
                b.x1 = std::min(b.x1, double(wall.x)), b.y1 = std::min(b.y1, double(wall.y));
                b.x2 = std::max(b.x2, double(wall.x)), b.y2 = std::max(b.y2, double(wall.y));
            }
        }
        std::vector<int64_t> queue, region;
        for (int64_t start = 0; start < g.cols * g.rows; ++start) {
            if (g.state[size_t(start)] != 0) continue;
            // The region: flood over unmarked cells, marking them 4 (seen) for now.
            region.clear();
            queue.assign(1, start);
            g.state[size_t(start)] = 4;
            while (!queue.empty()) {
                const int64_t cell = queue.back();
                queue.pop_back();
                region.push_back(cell);
                const int64_t r = cell / g.cols, c = cell % g.cols;
                const int64_t next[4] = {c > 0 ? cell - 1 : -1, c + 1 < g.cols ? cell + 1 : -1,
                                         r > 0 ? cell - g.cols : -1, r + 1 < g.rows ? cell + g.cols : -1};
                for (int64_t n : next) {
                    if (n < 0 || g.state[size_t(n)] != 0) continue;
                    g.state[size_t(n)] = 4;
                    queue.push_back(n);
                }
            }
            const Point2 p{g.x0 + (double(start % g.cols) + 0.5) * g.cell,
                           g.y0 + (double(start / g.cols) + 0.5) * g.cell};
            bool inside = false;
            for (int s = 0; s < sectors && !inside; ++s) {
                const Box2& b = sectorBoxes[size_t(s)];
                int first = 0, last = 0;
                inside = p.x > b.x1 && p.x < b.x2 && p.y > b.y1 && p.y < b.y2 && sectorWalls(map, s, first, last) &&
                         insideSector(map, s, p);
            }
            for (int64_t cell : region) g.state[size_t(cell)] = inside ? 5 : 2;
        }
        auto boxShape = [](const Box2& b) {
            Shape shape;
            shape.vertices = {Vertex{{b.x1, b.y1}, Surface{}}, Vertex{{b.x2, b.y1}, Surface{}},
                              Vertex{{b.x2, b.y2}, Surface{}}, Vertex{{b.x1, b.y2}, Surface{}}};
            return shape;
        };
        // The boxes stop kCapGap short of the level's extremes, so that the void left beside the
        // walls reaches the outside under and over them.
        const double boxTop = zTop + kCapGap, boxBottom = zBottom - kCapGap;
        Area outside;
        outside.sector = -1;
        setFlatPlanes(outside, boxTop, boxBottom);
        const std::vector<Box2> free = cellBoxes(g, 2, 3);
        for (const Box2& b : free) {
            if (!(boxBottom - boxTop > kCapGap)) break;
            Shape shape = boxShape(b);
            if (intrudes(index, shape, boxTop, boxBottom)) {
                ++dropped;
                continue;
            }
            outside.shapes.push_back(std::move(shape));
        }
        fillers.push_back(std::move(outside));

        // Caps under and over the plan of the sectors (every cell that is not free), against the
        // back planes of the floor and ceiling brushes: a crack the compiler opens through a
        // column of floor or ceiling brushes (where the tips of many pieces meet) then ends on a
        // cap instead of in the void. The free cells stay uncapped, so the void beside the walls
        // still reaches the outside and a real gap in the walls is still found as a leak.
        for (char& state : g.state) state = state == 3 ? char(3) : char(6);
        Area under, over;
        under.sector = over.sector = -1;
        setFlatPlanes(under, zBottom, zBottom + kCap);
        setFlatPlanes(over, zTop - kCap, zTop);
        for (const Box2& b : cellBoxes(g, 6, 7)) {
            under.shapes.push_back(boxShape(b));
            over.shapes.push_back(boxShape(b));
        }
        fillers.push_back(std::move(under));
        fillers.push_back(std::move(over));
    }

    int total = 0;
    for (Area& area : fillers) total += appendFiller(map, std::move(area));
    if (dropped > 0) logPrint(-3, "Void: %i filler pieces left out where they would enter a sector", dropped);
    return total;
}
