#include "convert/brushes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>
#include <numeric>
#include <tuple>
#include <utility>

#include "support/area.h"
#include "convert/clip.h"
#include "support/geometry.h"
#include "convert/sector2area.h"
#include "convert/lights.h"
#include "convert/start.h"
#include "convert/voidfill.h"
#include "convert/triangulate.h"
#include "support/settings.h"
#include "sectors/sectormap.h"
#include "support/log.h"

namespace {

// Walls that the map really holds: the smaller of the count and the array.
int wallCount(const SectorMap& map) {
    return std::clamp(map.numWalls, 0, static_cast<int>(map.walls.size()));
}

int sectorCount(const SectorMap& map) {
    return std::clamp(map.numSectors, 0, static_cast<int>(map.sectors.size()));
}

int maskCount(const SectorMap& map) {
    return std::clamp(map.numMasks, 0, static_cast<int>(map.masks.size()));
}

bool validWall(const SectorMap& map, int wall) { return wall >= 0 && wall < wallCount(map); }

Point2 wallStart(const SectorMap& map, int wall) {
    return Point2{static_cast<double>(map.walls[wall].x), static_cast<double>(map.walls[wall].y)};
}

// For every wall, the lowest-numbered wall whose pt2 is it (-1 when none): the backward links
// of the loops, built once per map so that walking around a corner never rescans the walls.
std::vector<int> previousWalls(const SectorMap& map) {
    const int n = wallCount(map);
    std::vector<int> previous(n, -1);
    for (int w = n - 1; w >= 0; --w) {
        const int next = map.walls[w].pt2;
        if (next >= 0 && next < n) previous[next] = w;
    }
    return previous;
}

int precedingSolidWallWith(const SectorMap& map, const std::vector<int>& previous, int wall) {
    if (!validWall(map, wall)) return -1;
    const int n = wallCount(map);
    int p = previous[wall];
    int steps = 0;
    while (p != -1 && map.walls[p].nextWall != -1) {
        const int across = map.walls[p].nextWall;
        if (!validWall(map, across)) return -1;
        p = previous[across];
        if (++steps >= n) return -1;
    }
    return p;
}

// The extended outer face of a neighbouring wall's slab, against which a mitre is cut. False
// for a neighbour without a face (its end outside the walls, or zero length): no mitre then.
bool neighbourFace(const SectorMap& map, int wall, int thickness, Segment& face) {
    const int end = map.walls[wall].pt2;
    if (!validWall(map, end) || pointsEqual(wallStart(map, wall), wallStart(map, end))) return false;
    face = offsetSegment(wallStart(map, wall), wallStart(map, end), thickness);
    extendSegment(face, 4.0 * thickness);
    return true;
}

// Cross product of (b - a) and (c - a): positive when c lies left of a -> b.
double cross(Point2 a, Point2 b, Point2 c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// True when the outline is a convex polygon whose interior lies strictly left of every edge,
// with every corner finite: the only outlines a builder may hand on as brushes.
bool soundConvexOutline(const std::vector<Vertex>& v) {
    const size_t n = v.size();
    if (n < 3) return false;
    for (const Vertex& corner : v) {
        if (!std::isfinite(corner.pos.x) || !std::isfinite(corner.pos.y)) return false;
    }
    for (size_t i = 0; i < n; ++i) {
        const Point2 a = v[i].pos, b = v[(i + 1) % n].pos, c = v[(i + 2) % n].pos;
        if (!(cross(a, b, c) > 0.0)) return false;
    }
    return true;
}

// True when no corner of the shape turns right and it encloses some area: a convex piece, with
// straight corners allowed.
bool convexPiece(const Shape& shape) {
    const std::vector<Vertex>& v = shape.vertices;
    const size_t n = v.size();
    if (n < 3) return false;
    double twiceArea = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const Point2 a = v[i].pos, b = v[(i + 1) % n].pos, c = v[(i + 2) % n].pos;
        if (cross(a, b, c) < 0.0) return false;
        twiceArea += a.x * b.y - b.x * a.y;
    }
    return twiceArea > 0.0;
}

// Walls that lie on one segment, whichever way they run: a one-sided wall may share its line
// with a two-sided wall of another sector (a zero-width spur of one sector along another's
// outer wall), and its slab is then all that closes that sector's opening there.
struct SharedSegments {
    std::vector<int> sectorOf;                             // per wall, -1 outside every sector
    std::map<std::array<int32_t, 4>, std::vector<int>> walls;  // by end points, smaller first
    // The walls of the converted sectors by the cells of a plan grid their boxes touch, and each
    // sector's heights: what a slab must keep out of (cutSlab).
    // Walls whose boxes span more cells than kMostCells are kept apart and always looked at.
    std::map<std::pair<int64_t, int64_t>, std::vector<int>> cells;
    std::vector<int> bigWalls;
    std::vector<HeightRange> ranges;
    // Per sector, the heights its slabs span (top, bottom; top < bottom, heights downwards; none
    // for a sector without open space): see slabReach.
    std::vector<std::pair<double, double>> reach;
};

// A wall or a slab spanning more cells than this is not looked up cell by cell.
constexpr int64_t kMostCells = 1024;

// Plan units per cell of SharedSegments::cells.
constexpr double kWallCell = 64.0;

int64_t wallCell(double v) { return static_cast<int64_t>(std::floor(v / kWallCell)); }

// The part of the convex outline `v` (interior left of its edges) where side(p) <= 0, side
// being affine. Kept edges keep their surfaces; the edge along the cut has none.
template <typename Side>
std::vector<Vertex> clipOutline(const std::vector<Vertex>& v, Side side) {
    std::vector<Vertex> out;
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i) {
        const Vertex& cur = v[i];
        const Vertex& next = v[(i + 1) % n];
        const double sc = side(cur.pos), sn = side(next.pos);
        if (sc <= 0.0) out.push_back(cur);
        if ((sc <= 0.0) != (sn <= 0.0)) {
            const double t = sc / (sc - sn);
            const Point2 hit{cur.pos.x + t * (next.pos.x - cur.pos.x), cur.pos.y + t * (next.pos.y - cur.pos.y)};
            out.push_back(Vertex{hit, sc <= 0.0 ? Surface{} : cur.side});
        }
    }
    // A cut through a corner gives that corner twice: the zero-length edge goes, the next
    // corner keeps the surface of the edge that follows it.
    std::vector<Vertex> kept;
    for (size_t i = 0; i < out.size(); ++i) {
        const Point2 p = out[i].pos, q = out[(i + 1) % out.size()].pos;
        if (out.size() > 1 && std::hypot(q.x - p.x, q.y - p.y) <= 1e-9) continue;
        kept.push_back(out[i]);
    }
    return kept;
}

// The part of segment p -> q strictly inside the convex outline (by more than a hair), as the
// parameters [t0, t1] along it; false when none.
bool segmentInside(const std::vector<Vertex>& v, Point2 p, Point2 q, double& t0, double& t1) {
    t0 = 0.0;
    t1 = 1.0;
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i) {
        const Point2 a = v[i].pos, b = v[(i + 1) % n].pos;
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (!(len > 0.0)) continue;
        // Distance left of a->b along the segment: f(t) = f0 + t * (f1 - f0), wanted > hair.
        const double hair = 1e-6;
        const double f0 = cross(a, b, p) / len - hair, f1 = cross(a, b, q) / len - hair;
        if (f0 <= 0.0 && f1 <= 0.0) return false;
        if (f0 <= 0.0) t0 = std::max(t0, f0 / (f0 - f1));
        else if (f1 <= 0.0) t1 = std::min(t1, f0 / (f0 - f1));
        if (!(t0 < t1)) return false;
    }
    return t1 - t0 > 1e-9;
}

// Walls that meet at a corner narrower than this (degrees, the angle between them) cut each
// other's slabs only along each other's lines, never by thinning, and such a cut slab stands
// whole in the depth of the floor and ceiling brushes: it thins to a sliver at the corner, which
// a map compiler may lose (a fan of needles with wedges of about half a degree between them
// leaked down beside the floor there). At a tip, the slabs are carried past it (addWallSlab).
constexpr double kNarrowCorner = 0.75;

// True when walls w and e are neighbours in one loop meeting at a corner narrower than
// kNarrowCorner.
bool narrowCorner(const SectorMap& map, int w, int e) {
    int from = -1, to = -1;  // `from` ends where `to` starts
    if (map.walls[e].pt2 == w) from = e, to = w;
    else if (map.walls[w].pt2 == e) from = w, to = e;
    else return false;
    const Point2 corner = wallStart(map, to);
    const Point2 back = wallStart(map, from), ahead = wallStart(map, map.walls[to].pt2);
    const double angle = std::fabs(std::remainder(
        std::atan2(back.y - corner.y, back.x - corner.x) - std::atan2(ahead.y - corner.y, ahead.x - corner.x),
        2.0 * geomPi));
    return angle * degreesPerRadian < kNarrowCorner;
}

// The walls whose boxes may meet `box`, each once: those of the cells it spans and the big
// walls; every wall when the box spans too many cells.
std::vector<int> nearWalls(const SharedSegments& shared, const Box2& box) {
    std::vector<int> out;
    if (!std::isfinite(box.x1 + box.y1 + box.x2 + box.y2)) return out;
    const int64_t i0 = wallCell(box.x1), i1 = wallCell(box.x2), j0 = wallCell(box.y1), j1 = wallCell(box.y2);
    if ((i1 - i0 + 1) * (j1 - j0 + 1) > kMostCells) {
        for (int w = 0; w < static_cast<int>(shared.sectorOf.size()); ++w)
            if (shared.sectorOf[w] >= 0) out.push_back(w);
        return out;
    }
    for (int64_t i = i0; i <= i1; ++i) {
        for (int64_t j = j0; j <= j1; ++j) {
            const auto found = shared.cells.find({i, j});
            if (found != shared.cells.end()) out.insert(out.end(), found->second.begin(), found->second.end());
        }
    }
    out.insert(out.end(), shared.bigWalls.begin(), shared.bigWalls.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Cuts the slab outline of wall a -> b (the slab lies right of it) so that it does not enter
// the open space of a sector (its own or another) whose heights meet the slab's (top to bottom, downwards):
// where such a sector's edge runs through the slab, the slab keeps the side of that edge's line
// away from the sector's interior (left of its edges) when that side holds the whole wall;
// otherwise the slab is thinned to the edge's nearest approach to the wall's line. The wall's
// own face is always kept, so the sector stays closed. cutTop and cutBottom receive the heights
// (within top to bottom) of the open space the slab was cut for; cutTop >= cutBottom when none.
// With `linesOnly`, only the cuts along an edge's line for a part reaching more than 0.6 of a
// wall thickness past it are made (no thinning), and cutTop and cutBottom span the heights of those edges' sectors
// alone.
// A line a slab was cut along: the slab keeps where nx x + ny y + c <= 0 ((nx, ny) a unit vector).
struct CutLine {
    double nx = 0.0, ny = 0.0, c = 0.0;
    double at(Point2 x) const { return nx * x.x + ny * x.y + c; }
};

// The line p -> q as a cut keeping its right side, where cross(p, q, x) <= 0.
CutLine cutLineOf(Point2 p, Point2 q) {
    const double len = std::hypot(q.x - p.x, q.y - p.y);
    if (!(len > 0.0)) return CutLine{};
    const double nx = -(q.y - p.y) / len, ny = (q.x - p.x) / len;
    return CutLine{nx, ny, -(nx * p.x + ny * p.y)};
}

// The corners of a cut slab go onto whole units when the map is written, and one rounded past
// its cut line stands in the open space the cut kept it out of, before that sector's wall face
// (freedoom1 E4M1: a slab cut 2.7 units thick along the wall of the room behind reached 0.4 past
// that wall once rounded). Each corner on a cut line (not the wall's own ends) goes to the
// nearest whole-unit point that stays within every cut and right of the wall; the outline is
// kept as it was when that leaves it not convex.
void snapCutCorners(std::vector<Vertex>& outline, Point2 a, Point2 b, const std::vector<CutLine>& cuts) {
    if (cuts.empty()) return;
    const CutLine wallLine = cutLineOf(a, b);  // the slab's side of the wall
    std::vector<Vertex> snapped = outline;
    bool moved = false;
    for (Vertex& corner : snapped) {
        const Point2 c = corner.pos;
        if (pointsEqual(c, a) || pointsEqual(c, b)) continue;
        bool onCut = false;
        for (const CutLine& cut : cuts) onCut = onCut || std::fabs(cut.at(c)) < 1e-6;
        if (!onCut) continue;
        bool found = false;
        Point2 best = c;
        double bestDistance = 0.0;
        for (const double x : {std::floor(c.x), std::ceil(c.x)})
            for (const double y : {std::floor(c.y), std::ceil(c.y)}) {
                const Point2 q{x, y};
                bool inside = wallLine.at(q) <= 1e-9;
                for (const CutLine& cut : cuts) inside = inside && cut.at(q) <= 1e-9;
                const double d = std::hypot(q.x - c.x, q.y - c.y);
                if (inside && (!found || d < bestDistance)) found = true, best = q, bestDistance = d;
            }
        if (found && !pointsEqual(best, c)) corner.pos = best, moved = true;
    }
    if (moved && soundConvexOutline(snapped)) outline = std::move(snapped);
}

void cutSlab(const SectorMap& map, const SharedSegments& shared, int wall, Point2 a, Point2 b, double top,
             double bottom, std::vector<Vertex>& outline, double& cutTop, double& cutBottom,
             bool linesOnly = false, bool* narrowCut = nullptr, std::vector<CutLine>* cuts = nullptr) {
    cutTop = bottom, cutBottom = top;  // no cut yet
    auto cutBy = [&](const HeightRange& r) {
        cutTop = std::min(cutTop, std::max(top, double(r.ceilMin)));
        cutBottom = std::max(cutBottom, std::min(bottom, double(r.floorMax)));
    };
    if (shared.cells.empty() && shared.bigWalls.empty()) return;
    const double wallLength = std::hypot(b.x - a.x, b.y - a.y);
    if (!(wallLength > 0.0)) return;
    std::vector<int> seen;
    // The heights of every sector whose edge runs through the whole slab: the cut must hold
    // wherever any of them is open, even where an earlier cut took the part it crossed.
    if (!linesOnly) {
        Box2 box{1e300, 1e300, -1e300, -1e300};
        for (const Vertex& c : outline) {
            box.x1 = std::min(box.x1, c.pos.x), box.y1 = std::min(box.y1, c.pos.y);
            box.x2 = std::max(box.x2, c.pos.x), box.y2 = std::max(box.y2, c.pos.y);
        }
        double t0 = 0.0, t1 = 0.0;
        for (int e : nearWalls(shared, box)) {
            const int other = shared.sectorOf[e];
            if (e == wall || other < 0) continue;
            const HeightRange& r = shared.ranges[other];
            if (!r.valid || r.ceilMin >= r.floorMax || !(r.ceilMin < bottom && r.floorMax > top)) continue;
            if (segmentInside(outline, wallStart(map, e), wallStart(map, map.walls[e].pt2), t0, t1)) cutBy(r);
        }
    }
    for (int round = 0; round < 64; ++round) {
        Box2 box{1e300, 1e300, -1e300, -1e300};
        for (const Vertex& c : outline) {
            box.x1 = std::min(box.x1, c.pos.x), box.y1 = std::min(box.y1, c.pos.y);
            box.x2 = std::max(box.x2, c.pos.x), box.y2 = std::max(box.y2, c.pos.y);
        }
        // Cuts along an edge's line go first: a thinning for an edge that such a cut removes
        // anyway would take more than needed.
        int hitWall = -1, thinWall = -1;
        double t0 = 0.0, t1 = 0.0, thin0 = 0.0, thin1 = 0.0;
        for (int e : nearWalls(shared, box)) {
            // The sector's own walls count too (a slab at a spike's tip reaches round
            // into the sector), all but the slab's own wall.
            const int other = shared.sectorOf[e];
            if (e == wall || other < 0) continue;
            const bool narrow = narrowCorner(map, wall, e);
            if (narrow && linesOnly) continue;
            const HeightRange& r = shared.ranges[other];
            // Only open space counts, and only where it meets the slab's heights.
            if (!r.valid || r.ceilMin >= r.floorMax || !(r.ceilMin < bottom && r.floorMax > top)) continue;
            if (std::find(seen.begin(), seen.end(), e) != seen.end()) continue;
            const Point2 p = wallStart(map, e), q = wallStart(map, map.walls[e].pt2);
            if (!segmentInside(outline, p, q, t0, t1)) continue;
            const double edgeLength = std::hypot(q.x - p.x, q.y - p.y);
            const double tolerance = 1e-9 * std::max(1.0, edgeLength * wallLength);
            if (cross(p, q, a) <= tolerance && cross(p, q, b) <= tolerance) {
                // A filler reaching less than 0.6 of a wall thickness past the edge's line stays
                // whole: such a cut gains little open space, and the slivers it leaves shift
                // the compiler's splits (freedoom2 MAP10 leaked for Quake I with a cut for 2
                // units of reach).
                double reach = 0.0;
                for (const Vertex& c : outline) reach = std::max(reach, cross(p, q, c.pos) / edgeLength);
                if (linesOnly && reach <= 0.6 * gSettings.wallThickness) continue;
                hitWall = e;
                if (narrow && narrowCut) *narrowCut = true;
                break;
            }
            if (narrow) continue;
            if (thinWall == -1 && !linesOnly) thinWall = e, thin0 = t0, thin1 = t1;
        }
        if (hitWall != -1) {
            if (linesOnly) cutBy(shared.ranges[shared.sectorOf[hitWall]]);
            const Point2 p = wallStart(map, hitWall), q = wallStart(map, map.walls[hitWall].pt2);
            outline = clipOutline(outline, [&](Point2 x) { return cross(p, q, x); });
            if (cuts) cuts->push_back(cutLineOf(p, q));
        } else if (thinWall != -1) {
            t0 = thin0, t1 = thin1;
            const Point2 p = wallStart(map, thinWall), q = wallStart(map, map.walls[thinWall].pt2);
            // Distance right of the wall's line of the edge's part inside the slab.
            auto right = [&](Point2 x) { return -cross(a, b, x) / wallLength; };
            const Point2 e0{p.x + t0 * (q.x - p.x), p.y + t0 * (q.y - p.y)};
            const Point2 e1{p.x + t1 * (q.x - p.x), p.y + t1 * (q.y - p.y)};
            const double keep = std::min(right(e0), right(e1));
            outline = clipOutline(outline, [&](Point2 x) { return right(x) - keep; });
            if (cuts) {
                // right(x) - keep <= 0: the wall's line moved `keep` to its right, kept on its left.
                CutLine thin = cutLineOf(b, a);
                thin.c -= keep;
                cuts->push_back(thin);
            }
        } else {
            break;
        }
        seen.push_back(hitWall != -1 ? hitWall : thinWall);
        if (outline.size() < 3) return;
    }
    if (linesOnly) return;
    // No edge runs through the slab, but it may still lie inside a sector whose wall shares its
    // wall's line (two rooms whose walls face each other on one line, the closed door between
    // them left out): the slab is then thinned to one unit, which keeps the wall closed.
    const Point2 probe{(a.x + b.x) / 2 + (b.y - a.y) / wallLength * 0.5, (a.y + b.y) / 2 - (b.x - a.x) / wallLength * 0.5};
    std::vector<int> tried;
    Box2 around{probe.x - 1.0, probe.y - 1.0, probe.x + 1.0, probe.y + 1.0};
    for (const Vertex& c : outline) {
        around.x1 = std::min(around.x1, c.pos.x), around.y1 = std::min(around.y1, c.pos.y);
        around.x2 = std::max(around.x2, c.pos.x), around.y2 = std::max(around.y2, c.pos.y);
    }
    for (int e : nearWalls(shared, around)) {
        const int other = shared.sectorOf[e];
        if (other < 0 || std::find(tried.begin(), tried.end(), other) != tried.end()) continue;
        tried.push_back(other);
        const HeightRange& r = shared.ranges[other];
        if (!r.valid || r.ceilMin >= r.floorMax || !(r.ceilMin < bottom && r.floorMax > top)) continue;
        if (!insideSector(map, other, probe)) continue;
        cutBy(r);
        auto right = [&](Point2 x) { return -cross(a, b, x) / wallLength; };
        outline = clipOutline(outline, [&](Point2 x) { return right(x) - 1.0; });
        return;
    }
}

// True when the slab of wall a -> b starts inside the open plan of another sector (a probe half
// a unit right of the wall's middle): two rooms whose walls face each other on one line. cutSlab
// thins such a slab to one unit over that sector's heights, so it keeps to the heights it must
// close rather than reaching past the map's extremes through the other room.
bool slabInOtherSector(const SectorMap& map, const SharedSegments& shared, int wall) {
    const Point2 a = wallStart(map, wall), b = wallStart(map, map.walls[wall].pt2);
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (!(length > 0.0)) return false;
    const Point2 probe{(a.x + b.x) / 2 + (b.y - a.y) / length * 0.5, (a.y + b.y) / 2 - (b.x - a.x) / length * 0.5};
    std::vector<int> tried;
    for (int e : nearWalls(shared, Box2{probe.x - 1.0, probe.y - 1.0, probe.x + 1.0, probe.y + 1.0})) {
        const int other = shared.sectorOf[e];
        if (other < 0 || std::find(tried.begin(), tried.end(), other) != tried.end()) continue;
        tried.push_back(other);
        const HeightRange& r = shared.ranges[other];
        if (r.valid && r.ceilMin < r.floorMax && insideSector(map, other, probe)) return true;
    }
    return false;
}

std::array<int32_t, 4> segmentKey(const SectorMap& map, int w) {
    const Wall& a = map.walls[w];
    const Wall& b = map.walls[a.pt2];
    std::array<int32_t, 4> key{a.x, a.y, b.x, b.y};
    if (std::make_pair(b.x, b.y) < std::make_pair(a.x, a.y)) key = {b.x, b.y, a.x, a.y};
    return key;
}

// A mitre farther than this many wall thicknesses from the wall's end (two walls meeting at a
// narrow angle) would make both slabs needles along one long mitre line, which map compilers
// cannot close; the slab then ends square instead, overlapping its neighbour.
constexpr double kLongMitre = 2.0;

// How far floor and ceiling brushes reach past the map's lowest floor and highest ceiling (as
// sector2Area builds them).
constexpr double kFlatDepth = 16.0;

// How far the slab of a slanted wall reaches past its heights into the floor and ceiling brushes
// (which are at least 16 units deep).
constexpr double kSlabOverlap = 1.0;

// The depth of the floor and ceiling brushes.
constexpr double kPlaneDepth = 16.0;

// Where a wall's neighbouring solid wall lies round the corner in another sector (the walls
// between them two-sided), the two slabs meet on the mitre line, but the neighbour's slab stands
// only within its sector's heights. Above or below them, where this sector is still open, a
// wedge between this slab's end and the neighbour's wall line stays open and meets this sector's
// open space along the corner: a leak when a wall there is slanted. The wedge is filled in those
// heights (where the neighbour's floor or ceiling brush stands beyond its wall line) by the
// neighbour's slab, carried up or down to this sector's heights. `corner` is the shared end
// point, `along` the neighbour's other end; each height band becomes an area of its own in
// `extra`.
// With `shared`, the slab is kept out of other sectors' open space between heights top and
// bottom (cutSlab).
void addWallSlab(const SectorMap& map, const std::vector<int>& previous, int w, int thickness,
                 Area& area, const SharedSegments* shared = nullptr,
                 std::vector<Area>* extra = nullptr, double top = 0.0, double bottom = 0.0,
                 double closeTop = -HUGE_VAL, double closeBottom = HUGE_VAL);

void addCornerFiller(const SectorMap& map, const std::vector<int>& previous,
                     const SharedSegments* shared, int w, int neighbour, Point2 corner,
                     Point2 along, int thickness, std::vector<Area>* extra) {
    const std::vector<int>* sectorOf = shared ? &shared->sectorOf : nullptr;
    if (!sectorOf || !extra || neighbour < 0 || neighbour >= static_cast<int>(sectorOf->size()))
        return;
    const int own = (*sectorOf)[w], other = (*sectorOf)[neighbour];
    if (own == other || own < 0 || other < 0) return;
    const double length = std::hypot(along.x - corner.x, along.y - corner.y);
    if (isZero(length)) return;
    // Where both walls run along the axes the compiler meets the corner line exactly.
    const Point2 own1 = wallStart(map, w), own2 = wallStart(map, map.walls[w].pt2);
    const bool ownAxial = own1.x == own2.x || own1.y == own2.y;
    if (ownAxial && (along.x == corner.x || along.y == corner.y)) return;

    const HeightRange mine = sectorHeightRange(map, own), theirs = sectorHeightRange(map, other);
    if (!mine.valid || mine.ceilMin >= mine.floorMax) return;
    std::vector<std::pair<double, double>> bands;  // (top, bottom), heights growing downwards
    if (!theirs.valid || theirs.ceilMin >= theirs.floorMax) {
        bands.emplace_back(mine.ceilMin - kSlabOverlap, mine.floorMax + kSlabOverlap);
    } else {
        if (theirs.ceilMin > mine.ceilMin)
            bands.emplace_back(mine.ceilMin - kSlabOverlap, std::min(theirs.ceilMin, mine.floorMax));
        if (theirs.floorMax < mine.floorMax)
            bands.emplace_back(std::max(theirs.floorMax, mine.ceilMin), mine.floorMax + kSlabOverlap);
    }
    if (bands.empty()) return;  // the neighbour's slab reaches every height this one does

    // The neighbour's own slab outline, rounded the same way, so that it meets this slab on the
    // mitre line and the neighbour's floor or ceiling on its wall line without a sliver.
    for (const auto& [top, bottom] : bands) {
        if (!(top < bottom)) continue;
        Area shape;
        // The neighbour's whole slab: cut, it would no longer close the corner (a compiler finds
        // the gap); it stands only at heights the neighbour is closed at.
        addWallSlab(map, previous, neighbour, thickness, shape);
        if (shape.shapes.empty()) continue;
        // The slab's far end may reach round the neighbour's next corner into another sector's
        // open space: there it is cut along the lines of the edges it crosses (thinned, it would
        // no longer fill the wedge), between the heights that sector is open at. Above and below
        // them the whole slab stands, or the cut would open a gap where that sector is closed.
        const std::vector<Vertex>& whole = shape.shapes[0].vertices;
        std::vector<Vertex> cut = whole;
        double cutTop = bottom, cutBottom = top;
        cutSlab(map, *shared, neighbour, wallStart(map, neighbour), wallStart(map, map.walls[neighbour].pt2), top,
                bottom, cut, cutTop, cutBottom, true);
        std::vector<std::pair<double, double>> wholeBands = {{top, bottom}};
        // A cut band no deeper than the overlap into the floor and ceiling brushes lies inside
        // them: the filler stays whole.
        if (cutBottom - cutTop > kSlabOverlap && soundConvexOutline(cut)) {
            // A whole band no deeper than the overlap would stand inside the cut sector's floor
            // or ceiling brush beyond the cut: the cut piece takes it.
            if (cutTop - top <= kSlabOverlap) cutTop = top;
            if (bottom - cutBottom <= kSlabOverlap) cutBottom = bottom;
            wholeBands = {{top, cutTop}, {cutBottom, bottom}};
            Area filler;
            addShape(filler, std::move(cut));
            setFlatPlanes(filler, cutTop, cutBottom);
            filler.sector = own;
            extra->push_back(std::move(filler));
        }
        for (const auto& [from, to] : wholeBands) {
            if (!(from < to)) continue;
            Area filler;
            addShape(filler, whole);
            setFlatPlanes(filler, from, to);
            filler.sector = own;
            extra->push_back(std::move(filler));
        }
    }
}

// One wall's slab, mitred at both ends against the slabs of the neighbouring solid walls.
// With `shared` (the sector of every wall), corners against another sector's wall get fillers
// in `extra` where that sector's slab is lower (addCornerFiller).
// A wall's slab before any cut: the wall a -> b, its neighbouring solid walls p and n (-1 when
// none), and the corners c1 and c2 of its outer face, mitred against theirs. `quad` when the
// slab is the plain quadrilateral [c1, c2, b, a] (its end caps do not cross or meet).
struct SlabEnds {
    Point2 a, b, a0, b0, c1, c2;
    int p = -1, n = -1;
    bool quad = false;
    bool onP = false, onN = false;  // the start (end) cap runs along p's (n's) wall line
};

// Where the neighbouring wall from `corner` towards `far` turns onto the slab's side at under a
// right angle, a square end would reach across that wall's line and stand before its face near
// the corner. The end then runs along that wall's line instead, to the slab's outer face line
// (`thickness` right of `corner` -> `along`); false when the wall turns away, is too short to
// reach the outer face, or meets it further than kLongCap thicknesses off (a corner under about
// 6 degrees: a slab ending along such a line is a needle that compilers cannot close).
constexpr double kLongCap = 10.0;
bool capOnNeighbourLine(Point2 corner, Point2 along, Point2 far, double thickness, Point2& cap) {
    const double lu = std::hypot(along.x - corner.x, along.y - corner.y);
    const double le = std::hypot(far.x - corner.x, far.y - corner.y);
    if (!(lu > 0.0) || !(le > 0.0)) return false;
    const Point2 u{(along.x - corner.x) / lu, (along.y - corner.y) / lu};
    const Point2 e{(far.x - corner.x) / le, (far.y - corner.y) / le};
    const double out = u.y * e.x - u.x * e.y;  // e's part right of the wall, towards the slab
    if (!(out > 1e-9) || !(u.x * e.x + u.y * e.y > 0.0)) return false;
    const double reach = thickness / out;
    if (reach > le || reach > kLongCap * thickness) return false;
    cap = Point2{corner.x + e.x * reach, corner.y + e.y * reach};
    return true;
}

// The mitred ends of wall w's slab; false for a wall or end outside the walls and for a
// zero-length wall. With `log`, a missing neighbour is reported.
bool slabEnds(const SectorMap& map, const std::vector<int>& previous, int w, int thickness, bool log,
              SlabEnds& e) {
    if (!validWall(map, w) || !validWall(map, map.walls[w].pt2)) return false;
    const Wall& wall = map.walls[w];
    e.a = wallStart(map, w);
    e.b = wallStart(map, wall.pt2);
    if (pointsEqual(e.a, e.b)) return false;  // a zero-length wall has no face to stand on

    Segment face = offsetSegment(e.a, e.b, thickness);
    e.a0 = face.p1, e.b0 = face.p2;
    extendSegment(face, 4.0 * thickness);

    e.c1 = e.a0, e.c2 = e.b0;
    Point2 hit;
    Segment other;
    e.p = precedingSolidWallWith(map, previous, w);
    if (e.p == -1) {
        if (log) logPrint(-3, "Failed to find wall[%i]'s preceding wall.", w);
    } else if (neighbourFace(map, e.p, thickness, other) && segmentsIntersect(face, other, false, &hit)) {
        e.c1 = hit;
    }
    e.n = followingSolidWall(map, w);
    if (e.n == -1) {
        if (log) logPrint(-3, "Failed to find wall[%i]'s following wall.", w);
    } else if (neighbourFace(map, e.n, thickness, other) && segmentsIntersect(face, other, false, &hit)) {
        e.c2 = hit;
    }

    const double longMitre = kLongMitre * thickness;
    if (std::hypot(e.c1.x - e.a.x, e.c1.y - e.a.y) > longMitre) {
        e.c1 = e.a0;
        // p ends at a: its start is the far end of its line.
        if (validWall(map, e.p))
            e.onP = capOnNeighbourLine(e.a, e.b, wallStart(map, e.p), thickness, e.c1);
    }
    if (std::hypot(e.c2.x - e.b.x, e.c2.y - e.b.y) > longMitre) {
        e.c2 = e.b0;
        if (validWall(map, e.n) && validWall(map, map.walls[e.n].pt2)) {
            // Seen from b the wall runs towards a, so the slab lies to the left: mirror the test.
            Point2 cap;
            const Point2 nEnd = wallStart(map, map.walls[e.n].pt2);
            const Point2 mb{-e.b.x, e.b.y}, ma{-e.a.x, e.a.y}, mn{-nEnd.x, nEnd.y};
            if (capOnNeighbourLine(mb, ma, mn, thickness, cap)) e.c2 = Point2{-cap.x, cap.y}, e.onN = true;
        }
    }
    const bool crossed = segmentsIntersect(makeSegment(e.a, e.c1), makeSegment(e.b, e.c2), false, nullptr);
    const bool close = isZero(std::hypot(e.c1.x - e.c2.x, e.c1.y - e.c2.y));
    e.quad = !crossed && !close;
    return true;
}

// Neighbouring slabs whose outer faces, once their corners are on whole units, meet at a hair of
// an angle (a vertex of one lies past the other's outer plane by more than nothing and at most
// this) are written with one outer plane: a map compiler splitting a brush by a plane keeps it
// whole on one side when it reaches less than 0.1 units past the plane, which loses the slab in
// that sliver (freedoom1 E4M7 leaked by such a pair of nearly collinear walls, 0.09 units).
// Twice the compiler's margin; a wider one changes more slabs than it needs to.
constexpr double kNearPlane = 0.2;

// The most walls one shared outer plane spans.
constexpr int kMostSharedWalls = 8;

Point2 roundedCorner(Point2 p) {
    return Point2{static_cast<double>(roundHalfAway(p.x)), static_cast<double>(roundHalfAway(p.y))};
}

// How far x lies right of the line p -> q (outwards for a slab right of its wall).
double rightOf(Point2 p, Point2 q, Point2 x) {
    const double len = std::hypot(q.x - p.x, q.y - p.y);
    return len > 0.0 ? -cross(p, q, x) / len : 0.0;
}

// True when the slabs of w (ends ew) and of its following solid wall (ends en, filled here),
// whose preceding solid wall is w, are both plain quadrilaterals meeting at one outer corner whose whole-unit outer faces meet at
// a hair of an angle (kNearPlane).
bool nearPlaneJoint(const SectorMap& map, const std::vector<int>& previous, int thickness, int w,
                    const SlabEnds& ew, SlabEnds& en) {
    if (!ew.quad || ew.n == -1 || ew.n == w || !validWall(map, ew.n)) return false;
    if (!slabEnds(map, previous, ew.n, thickness, false, en) || !en.quad || en.p != w) return false;
    if (!pointsEqual(ew.b, en.a) || std::hypot(ew.c2.x - en.c1.x, ew.c2.y - en.c1.y) > 1e-6) return false;
    const Point2 r0 = roundedCorner(ew.c1), s = roundedCorner(ew.c2), r1 = roundedCorner(en.c2);
    if (pointsEqual(r0, s) || pointsEqual(s, r1)) return false;
    const double past = std::max(rightOf(s, r1, r0), rightOf(r0, s, r1));
    return past > 0.0 && past <= kNearPlane;
}

// The whole-unit outer plane (r0 -> r1) that wall w's slab shares with its neighbours, when w
// lies in a run of slabs joined at a hair of an angle (nearPlaneJoint): the run from the outer
// start corner of its first wall to the outer end corner of its last. False when w is in no run,
// when the run is longer than kMostSharedWalls, or when the shared plane would leave some slab
// of the run thinner than half the wall thickness or thicker than one and a half, not convex, or
// reaching over another wall of the run. Every wall of a run finds the same run.
bool sharedOuterPlane(const SectorMap& map, const std::vector<int>& previous, int w, int thickness, Point2& r0,
                      Point2& r1) {
    SlabEnds cur;
    if (!slabEnds(map, previous, w, thickness, false, cur) || !cur.quad) return false;
    // Back to the run's first wall.
    int first = w;
    SlabEnds firstEnds = cur;
    for (int steps = 0;; ++steps) {
        const int p = firstEnds.p;
        if (p == -1 || !validWall(map, p) || p == w) break;
        SlabEnds ep, check;
        if (!slabEnds(map, previous, p, thickness, false, ep) || ep.n != first) break;
        if (!nearPlaneJoint(map, previous, thickness, p, ep, check)) break;
        if (steps + 1 >= kMostSharedWalls) return false;
        first = p, firstEnds = ep;
    }
    // Forward to its last wall.
    std::vector<SlabEnds> run = {firstEnds};
    std::vector<int> walls = {first};
    for (;;) {
        SlabEnds en;
        const SlabEnds& last = run.back();
        if (!nearPlaneJoint(map, previous, thickness, walls.back(), last, en)) break;
        if (std::find(walls.begin(), walls.end(), last.n) != walls.end()) return false;  // a closed loop
        if (static_cast<int>(run.size()) >= kMostSharedWalls) return false;
        walls.push_back(last.n);
        run.push_back(en);
    }
    if (run.size() < 2) return false;
    r0 = roundedCorner(run.front().c1), r1 = roundedCorner(run.back().c2);
    if (pointsEqual(r0, r1)) return false;
    for (const SlabEnds& e : run) {
        for (const Point2 x : {e.a, e.b}) {
            const double depth = -rightOf(r0, r1, x);  // the wall lies left of the outer plane
            if (!(depth >= 0.5 * thickness && depth <= 1.5 * thickness)) return false;
        }
        const std::vector<Vertex> outline = {Vertex{r0, Surface{}}, Vertex{r1, Surface{}}, Vertex{e.b, Surface{}},
                                             Vertex{e.a, Surface{}}};
        if (!soundConvexOutline(outline)) return false;
        for (const SlabEnds& f : run) {
            double t0 = 0.0, t1 = 0.0;
            if (&f != &e && segmentInside(outline, f.a, f.b, t0, t1)) return false;
        }
    }
    return true;
}

void addWallSlab(const SectorMap& map, const std::vector<int>& previous, int w, int thickness,
                 Area& area, const SharedSegments* shared, std::vector<Area>* extra, double top,
                 double bottom, double closeTop, double closeBottom) {
    const Wall& wall = map.walls[w];
    SlabEnds ends;
    if (!slabEnds(map, previous, w, thickness, true, ends)) return;
    const Point2 a = ends.a, b = ends.b, a0 = ends.a0, b0 = ends.b0;
    Point2 c1 = ends.c1, c2 = ends.c2;
    const int p = ends.p, n = ends.n;

    const Segment startCap = makeSegment(a, c1), endCap = makeSegment(b, c2);
    Point2 capHit;
    const bool crossed = segmentsIntersect(startCap, endCap, false, &capHit);
    const bool close = isZero(std::hypot(c1.x - c2.x, c1.y - c2.y));
    Point2 r0, r1;
    const bool sharedPlane = ends.quad && sharedOuterPlane(map, previous, w, thickness, r0, r1);

    std::vector<Vertex> outline;
    // A wall shorter than the slab is thick, between neighbours that turn away from it, has
    // mitres that cross within a hair of it: the triangle they leave closes nothing once on
    // whole units. With the neighbours' slabs cut where they enter open space (cutSlab), its
    // square ends are what closes the gap between them; cutSlab trims them in turn.
    const double wallLength = std::hypot(b.x - a.x, b.y - a.y);
    const bool shallow = crossed && shared && std::fabs(cross(a, b, capHit)) / wallLength < 0.5 * thickness;
    if (sharedPlane) {
        logPrint(3, "wall[%i] shares its outer plane with its neighbours", w);
        outline = {Vertex{r0, Surface{}}, Vertex{r1, Surface{}}, Vertex{b, wall.main}, Vertex{a, Surface{}}};
    } else if (shallow) {
        outline = {Vertex{a0, Surface{}}, Vertex{b0, Surface{}}, Vertex{b, wall.main}, Vertex{a, Surface{}}};
    } else {
        // An end along a neighbour's wall line stands in that wall's face and carries its surface.
        const Surface capA = ends.onP ? map.walls[p].main : Surface{};
        const Surface capB = ends.onN ? map.walls[n].main : Surface{};
        if (crossed || close) {
            if (crossed) c2 = capHit;
            outline = {Vertex{c2, capB}, Vertex{b, wall.main}, Vertex{a, capA}};
        } else {
            outline = {Vertex{c1, Surface{}}, Vertex{c2, capB}, Vertex{b, wall.main}, Vertex{a, capA}};
        }
    }
    if (shared && w < static_cast<int>(shared->sectorOf.size())) {
        // The cut holds only between the heights of the open space it keeps out of; above and
        // below them the whole slab stands, as an area of its own.
        const std::vector<Vertex> whole = outline;
        double cutTop = bottom, cutBottom = top;
        bool narrowCut = false;
        std::vector<CutLine> cuts;
        cutSlab(map, *shared, w, a, b, top, bottom, outline, cutTop, cutBottom, false, &narrowCut, &cuts);
        snapCutCorners(outline, a, b, cuts);
        if (extra && narrowCut && soundConvexOutline(whole)) {
            // Cut along a wall it meets at a narrow corner, the slab thins to nothing there; in
            // the depth of the floor and ceiling brushes it stands whole, so that where a compiler
            // loses the sliver no hole opens down or up beside the floor and ceiling.
            for (const auto& [from, to] : {std::make_pair(top - kPlaneDepth, top), std::make_pair(bottom, bottom + kPlaneDepth)}) {
                Area band;
                addShape(band, whole);
                setFlatPlanes(band, from, to);
                band.sector = shared->sectorOf[w];
                extra->push_back(std::move(band));
            }
        }
        if (extra && cutTop < cutBottom && soundConvexOutline(whole)) {
            for (auto [from, to] : {std::make_pair(top, cutTop), std::make_pair(cutBottom, bottom)}) {
                // Only the heights the slab must close need the whole slab; past them the cut
                // slab fills the void outside the level well enough.
                from = std::max(from, closeTop), to = std::min(to, closeBottom);
                // A band no deeper than the overlap into the floor and ceiling brushes lies
                // inside the cut sector's own floor or ceiling brush.
                if (!(to - from > kSlabOverlap)) continue;
                Area band;
                addShape(band, whole);
                setFlatPlanes(band, from, to);
                band.sector = shared->sectorOf[w];
                extra->push_back(std::move(band));
            }
        }
    }
    // Mitres of walls that meet at odd angles can fold a slab over; such a slab is left out
    // rather than written inside out.
    if (!soundConvexOutline(outline)) {
        logPrint(3, "wall[%i] gives no sound slab", w);
        return;
    }
    addShape(area, std::move(outline));
    // At a tip (the wall and its neighbour in the loop meeting at a narrow corner, the sector
    // between them) the two square ends meet only at the tip itself, where the sector is thinner
    // than a compiler's precision: a box a wall thickness long carries each slab past the tip.
    const Point2 u{(b.x - a.x) / wallLength, (b.y - a.y) / wallLength};
    const double t = thickness;
    auto addTipBox = [&](Point2 p0, Point2 p1, Point2 q0, Point2 q1) {
        std::vector<Vertex> box = {Vertex{q0, Surface{}}, Vertex{q1, Surface{}}, Vertex{p1, Surface{}},
                                   Vertex{p0, Surface{}}};
        if (soundConvexOutline(box)) addShape(area, std::move(box));
    };
    const int after = wall.pt2, before = previous[w];
    if (validWall(map, map.walls[after].pt2) && map.walls[after].nextWall == -1 && narrowCorner(map, w, after) &&
        cross(a, b, wallStart(map, map.walls[after].pt2)) > 0.0)
        addTipBox(b, Point2{b.x + t * u.x, b.y + t * u.y}, b0, Point2{b0.x + t * u.x, b0.y + t * u.y});
    if (validWall(map, before) && map.walls[before].nextWall == -1 && narrowCorner(map, before, w) &&
        cross(wallStart(map, before), a, b) > 0.0)
        addTipBox(Point2{a.x - t * u.x, a.y - t * u.y}, a, Point2{a0.x - t * u.x, a0.y - t * u.y}, a0);
    // The filler only where the cap stays outside the neighbour's wall line (a square end at a
    // narrow corner already overlaps the neighbour's side).
    if (p != -1 && p != previous[w] && cross(wallStart(map, p), a, c1) < 0.0)
        addCornerFiller(map, previous, shared, w, p, a, wallStart(map, p), thickness, extra);
    if (n != -1 && n != wall.pt2 && validWall(map, map.walls[n].pt2)) {
        const Point2 nEnd = wallStart(map, map.walls[n].pt2);
        if (cross(b, nEnd, c2) < 0.0)
            addCornerFiller(map, previous, shared, w, n, b, nEnd, thickness, extra);
    }
}

// Per sector, the heights its wall slabs span: from past the map's highest ceiling to past its
// lowest floor, as far as the floor and ceiling brushes reach (sector2Area), so that the level is
// closed by one plane under it, one over it and the slabs' outer faces around it. A map compiler
// then meets a few large faces outside the level instead of each sector's own heights, which is
// what makes its clipping hulls costly. A slab stops short of the open space of any sector lying
// wholly over or under its own (a room over a room) whose box meets its sector's box; the open
// space of a sector it meets at overlapping heights is kept out by cutSlab. {0, 0} for a skipped
// sector or one without open space.
std::vector<std::pair<double, double>> slabReach(const SectorMap& map,
                                                 const std::vector<int16_t>& sectorSkip) {
    const int count = sectorCount(map);
    const PlanIndex plan = planIndex(map);
    std::vector<std::pair<double, double>> reach(size_t(count), {0.0, 0.0});
    if (!plan.extremes) return reach;
    auto open = [&](int s) {
        const HeightRange& r = plan.ranges[s];
        return r.valid && r.ceilMin < r.floorMax && !(s < int(sectorSkip.size()) && sectorSkip[s] != 0);
    };
    const double margin = std::max(gSettings.wallThickness, 0) + 1.0;
    for (int s = 0; s < count; ++s) {
        if (!open(s)) continue;
        const HeightRange& r = plan.ranges[s];
        reach[s] = {std::min(double(r.ceilMin), double(plan.highest) - kFlatDepth),
                    std::max(double(r.floorMax), double(plan.lowest) + kFlatDepth)};
    }
    // Sectors by the left side of their boxes: each pair whose boxes meet is looked at once.
    std::vector<int> order;
    for (int s = 0; s < count; ++s)
        if (open(s) && std::isfinite(plan.boxes[s].x1 + plan.boxes[s].x2 + plan.boxes[s].y1 + plan.boxes[s].y2))
            order.push_back(s);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return plan.boxes[a].x1 < plan.boxes[b].x1; });
    auto limit = [&](int s, int t) {
        const HeightRange &mine = plan.ranges[s], &theirs = plan.ranges[t];
        if (theirs.floorMax <= mine.ceilMin) reach[s].first = std::max(reach[s].first, double(theirs.floorMax));
        if (theirs.ceilMin >= mine.floorMax) reach[s].second = std::min(reach[s].second, double(theirs.ceilMin));
    };
    for (size_t i = 0; i < order.size(); ++i) {
        const Box2& a = plan.boxes[order[i]];
        for (size_t j = i + 1; j < order.size(); ++j) {
            const Box2& b = plan.boxes[order[j]];
            if (b.x1 > a.x2 + margin) break;
            if (b.y1 > a.y2 + margin || a.y1 > b.y2 + margin) continue;
            limit(order[i], order[j]);
            limit(order[j], order[i]);
        }
    }
    return reach;
}

SharedSegments sharedSegments(const SectorMap& map, const std::vector<int16_t>& sectorSkip) {
    SharedSegments shared;
    shared.sectorOf.assign(wallCount(map), -1);
    for (int s = 0; s < sectorCount(map); ++s) {
        if (s < static_cast<int>(sectorSkip.size()) && sectorSkip[s] != 0) continue;
        const Sector& sector = map.sectors[s];
        for (int w = std::max<int>(sector.wallPtr, 0);
             w < sector.wallPtr + sector.wallNum && w < wallCount(map); ++w)
            shared.sectorOf[w] = s;
    }
    for (int w = 0; w < wallCount(map); ++w) {
        if (shared.sectorOf[w] == -1 || !validWall(map, map.walls[w].pt2)) continue;
        shared.walls[segmentKey(map, w)].push_back(w);
        const Point2 a = wallStart(map, w), b = wallStart(map, map.walls[w].pt2);
        if (!std::isfinite(a.x + a.y + b.x + b.y)) continue;
        const int64_t i0 = wallCell(std::min(a.x, b.x)), i1 = wallCell(std::max(a.x, b.x));
        const int64_t j0 = wallCell(std::min(a.y, b.y)), j1 = wallCell(std::max(a.y, b.y));
        if ((i1 - i0 + 1) * (j1 - j0 + 1) > kMostCells) {
            shared.bigWalls.push_back(w);
            continue;
        }
        for (int64_t i = i0; i <= i1; ++i)
            for (int64_t j = j0; j <= j1; ++j) shared.cells[{i, j}].push_back(w);
    }
    shared.ranges.resize(sectorCount(map));
    for (int s = 0; s < sectorCount(map); ++s) shared.ranges[s] = sectorHeightRange(map, s);
    shared.reach = slabReach(map, sectorSkip);
    return shared;
}

// The height range a one-sided wall's slab must close: its own sector's, widened to that of
// every other sector with a wall on the same segment.
HeightRange slabRange(const SectorMap& map, const SharedSegments* shared, int w, HeightRange range) {
    if (!shared) return range;
    const auto found = shared->walls.find(segmentKey(map, w));
    if (found == shared->walls.end()) return range;
    for (int other : found->second) {
        const int s = shared->sectorOf[other];
        if (other == w || s == shared->sectorOf[w]) continue;
        const HeightRange r = sectorHeightRange(map, s);
        if (!r.valid || r.ceilMin >= r.floorMax) continue;
        range.ceilMin = std::min(range.ceilMin, r.ceilMin);
        range.floorMax = std::max(range.floorMax, r.floorMax);
    }
    return range;
}

bool buildWallBrushesWith(const SectorMap& map, const std::vector<int>& previous, int s,
                          Area& area, const SharedSegments* shared = nullptr,
                          std::vector<Area>* taller = nullptr) {
    if (s < 0 || s >= sectorCount(map)) return false;
    const int thickness = gSettings.wallThickness;
    if (thickness <= 0) return false;
    const HeightRange range = sectorHeightRange(map, s);
    if (!range.valid || range.ceilMin >= range.floorMax) return false;

    // The heights the sector's slabs span (slabReach): its own, or past the map's extremes.
    double top = range.ceilMin, bottom = range.floorMax;
    if (taller && shared && s < static_cast<int>(shared->reach.size()) &&
        shared->reach[s].first < shared->reach[s].second) {
        top = std::min(top, shared->reach[s].first);
        bottom = std::max(bottom, shared->reach[s].second);
    }
    const Sector& sector = map.sectors[s];
    const int first = sector.wallPtr, last = sector.wallPtr + sector.wallNum;
    for (int w = std::max(first, 0); w < last && w < wallCount(map); ++w) {
        if (map.walls[w].nextWall != -1 || !validWall(map, map.walls[w].pt2)) continue;
        if (!taller) {
            addWallSlab(map, previous, w, thickness, area, shared, taller, range.ceilMin,
                        range.floorMax);
            continue;
        }
        const HeightRange need = slabRange(map, shared, w, range);
        const Point2 a = wallStart(map, w), b = wallStart(map, map.walls[w].pt2);
        const bool slanted = a.x != b.x && a.y != b.y;
        // The heights the slab closes. A slab reaching past the sector's own heights gets an area
        // of its own. So does the slab of a slanted wall: it reaches kSlabOverlap into the floor
        // and ceiling brushes, since a compiler can open a sliver along the slanted line where the
        // slab's top only meets the ceiling's edge (and its bottom the floor's).
        const bool plain = !slanted && need.ceilMin == range.ceilMin && need.floorMax == range.floorMax;
        const double over = slanted ? kSlabOverlap : 0.0;
        const double closeTop = need.ceilMin - over, closeBottom = need.floorMax + over;
        Area own;
        addWallSlab(map, previous, w, thickness, own, shared, taller, closeTop, closeBottom);
        if (own.shapes.empty()) continue;
        // Past those heights, to the sector's reach, the slab goes on as cutSlab lets it (not
        // where it stands in another room's plan): one brush when its outline stays the same.
        Area up, down;
        // Slabs of slanted walls keep to the heights they close: carried past the floor and
        // ceiling brushes, their mitred ends let the Quake I compiler find a leak (freedoom2
        // MAP10). So do slabs sharing their segment with another wall (a spur along an outer
        // wall), which close that wall's sector too.
        const auto onSegment = shared->walls.find(segmentKey(map, w));
        const bool alone = onSegment == shared->walls.end() || onSegment->second.size() < 2;
        const bool reaches = (top < closeTop || bottom > closeBottom) && alone && !slanted &&
                             !slabInOtherSector(map, *shared, w);
        if (reaches && top < closeTop) addWallSlab(map, previous, w, thickness, up, shared, nullptr, top, closeTop);
        if (reaches && bottom > closeBottom)
            addWallSlab(map, previous, w, thickness, down, shared, nullptr, closeBottom, bottom);
        auto sameOutline = [&](const Area& other) {
            if (other.shapes.size() != 1) return false;
            const std::vector<Vertex>& x = own.shapes[0].vertices;
            const std::vector<Vertex>& y = other.shapes[0].vertices;
            if (x.size() != y.size()) return false;
            for (size_t k = 0; k < x.size(); ++k)
                if (!pointsEqual(x[k].pos, y[k].pos)) return false;
            return true;
        };
        const bool joinUp = reaches && top < closeTop && sameOutline(up);
        const bool joinDown = reaches && bottom > closeBottom && sameOutline(down);
        const double ownTop = joinUp ? top : closeTop, ownBottom = joinDown ? bottom : closeBottom;
        if (ownTop == top && ownBottom == bottom) {
            addShape(area, std::move(own.shapes[0].vertices));
        } else if (plain && ownTop == range.ceilMin && ownBottom == range.floorMax && top == range.ceilMin &&
                   bottom == range.floorMax) {
            addShape(area, std::move(own.shapes[0].vertices));
        } else {
            setFlatPlanes(own, ownTop, ownBottom);
            own.sector = s;
            taller->push_back(std::move(own));
        }
        for (auto [part, from, to] : {std::make_tuple(&up, top, closeTop), std::make_tuple(&down, closeBottom, bottom)}) {
            if ((part == &up ? joinUp : joinDown) || part->shapes.empty()) continue;
            setFlatPlanes(*part, from, to);
            part->sector = s;
            taller->push_back(std::move(*part));
        }
    }
    if (area.shapes.empty()) return false;
    setFlatPlanes(area, top, bottom);
    area.sector = s;
    return true;
}

// A sector left out of the conversion (no area, or one that could not be cut) has no floor,
// ceiling or walls: the walls of its neighbours that faced it become one-sided, so that they
// get slabs and the level stays closed.
void unlinkSkippedSectors(SectorMap& map, const std::vector<int16_t>& sectorSkip) {
    const int sectors = std::min(sectorCount(map), static_cast<int>(sectorSkip.size()));
    for (int w = 0; w < wallCount(map); ++w) {
        Wall& wall = map.walls[w];
        if (wall.nextSector < 0 || wall.nextSector >= sectors || sectorSkip[wall.nextSector] == 0)
            continue;
        if (validWall(map, wall.nextWall)) {
            Wall& across = map.walls[wall.nextWall];
            if (across.nextWall == w) across.nextWall = across.nextSector = -1;
        }
        wall.nextWall = wall.nextSector = -1;
    }
}

// Shapes that can become brushes (the clipper may leave emptied ones behind).
int brushCount(const Area& area) {
    int count = 0;
    for (const Shape& shape : area.shapes) count += shape.vertices.size() >= 3 ? 1 : 0;
    return count;
}

// ---- Faces along several source walls ----
//
// Clipping and cleaning drop the corners between collinear walls, so one side face of a floor or
// ceiling brush may stand for several source walls that show different textures or placements.
// Such a shape is split at those corners, by chords to one of its other corners, so that each
// source wall's part gets a face of its own.

// The surface a floor (mode 0) or ceiling (mode 1) brush shows along wall w, as loopPolygon
// gives it: the facing wall's lower or main part.
Surface facingSurface(const SectorMap& map, int w, int mode) {
    const Wall& wall = map.walls[w];
    if (wall.nextSector == -1 || !validWall(map, wall.nextWall)) return Surface{};
    const Wall& other = map.walls[wall.nextWall];
    return mode == 0 ? other.lower : other.main;
}

// True when the two surfaces look the same on a face: the same texture placed the same way.
// Surfaces placed by their plain fields (no mapping on either) count as the same: only a source
// placement is worth a face of its own.
bool sameLook(const SectorMap& map, const Surface& a, const Surface& b) {
    const TexMapping* ma = mapMapping(map, a);
    const TexMapping* mb = mapMapping(map, b);
    if (!ma && !mb) return true;
    if (a.texture != b.texture || a.flags != b.flags) return false;
    if (a.texture == -1) return true;
    if (!ma || !mb) return false;
    for (int i = 0; i < 4; ++i)
        if (std::fabs(ma->s[i] - mb->s[i]) > 1e-9 || std::fabs(ma->t[i] - mb->t[i]) > 1e-9) return false;
    return true;
}

// The sine of the corner at b between a -> b and b -> c, 0 for a zero-length edge.
double cornerSine(Point2 a, Point2 b, Point2 c) {
    const double lengths = std::hypot(b.x - a.x, b.y - a.y) * std::hypot(c.x - b.x, c.y - b.y);
    return lengths > 0.0 ? std::fabs(cross(a, b, c)) / lengths : 0.0;
}

// A split whose pieces would have a corner thinner than this (about 14 degrees) is not made: long
// thin wedges are what map compilers fail to close, and the face then stays whole instead.
constexpr double kThinnestSplitCorner = 0.25;

Point2 wholeUnits(Point2 p) { return Point2{std::round(p.x), std::round(p.y)}; }

// True when every corner of the outline turns left, also once the writer has put its corners on
// whole units (a piece it would reshape could open a gap to its neighbours), and the corners the
// split made (the first and the last of the outline) by a clear angle. The other corners are the
// shape's own, as thin as they were.
bool soundPiece(const std::vector<Vertex>& v) {
    const size_t n = v.size();
    if (n < 3) return false;
    for (size_t i = 0; i < n; ++i) {
        const size_t corner = (i + 1) % n;
        const bool made = corner == 0 || corner == n - 1;
        for (const bool rounded : {false, true}) {
            Point2 a = v[i].pos, b = v[corner].pos, c = v[(i + 2) % n].pos;
            if (rounded) a = wholeUnits(a), b = wholeUnits(b), c = wholeUnits(c);
            if (!(cross(a, b, c) > 0.0)) return false;
            if (made && cornerSine(a, b, c) < kThinnestSplitCorner) return false;
        }
    }
    return true;
}

// A source wall of the sector, from its start to its end, with the surface a face along it shows.
struct WallSpan {
    Point2 a, b;
    Surface surface;
};

// The wall that covers the stretch just past `p` in direction (dx, dy) (a unit vector), on the
// line of that direction: its index in `spans`, or -1 when none does. Walls run either way along
// a face, so the covering wall is found from both of its ends.
int coveringWall(const std::vector<WallSpan>& spans, Point2 p, double dx, double dy) {
    const Point2 probe{p.x + dx * 0.25, p.y + dy * 0.25};
    for (size_t k = 0; k < spans.size(); ++k) {
        const WallSpan& w = spans[k];
        const double length = std::hypot(w.b.x - w.a.x, w.b.y - w.a.y);
        if (!(length > 0.0)) continue;
        // Along the direction's line, and containing the probe.
        if (std::fabs((w.b.x - w.a.x) * dy - (w.b.y - w.a.y) * dx) > 1e-6 * length) continue;
        if (std::fabs(cross(w.a, w.b, p)) > 1e-6 * length) continue;
        const double along = ((probe.x - w.a.x) * (w.b.x - w.a.x) + (probe.y - w.a.y) * (w.b.y - w.a.y)) / length;
        if (along > 0.0 && along < length) return static_cast<int>(k);
    }
    return -1;
}

// True when no wall of `spans` comes within `clearance` of `p`.
bool clearOfWalls(const std::vector<WallSpan>& spans, Point2 p, double clearance) {
    for (const WallSpan& w : spans) {
        const double wx = w.b.x - w.a.x, wy = w.b.y - w.a.y;
        const double length2 = wx * wx + wy * wy;
        const double t =
            length2 > 0.0 ? std::clamp(((p.x - w.a.x) * wx + (p.y - w.a.y) * wy) / length2, 0.0, 1.0) : 0.0;
        if (std::hypot(w.a.x + wx * t - p.x, w.a.y + wy * t - p.y) < clearance) return false;
    }
    return true;
}

// A chord's end on edge k (v[k] -> v[k + 1]) near the point at fraction tk along it.
struct ChordEnd {
    Point2 at;
    bool outside = false;  // just outside the edge (see chordEnds)
};

// The chord ends on edge k near fraction tk: the whole-unit points strictly inside the edge next
// to it; and, on an edge between two pieces of this sector's plane (no wall along it), the
// whole-unit points next to it just outside the edge, clear of every wall: both pieces then
// reach under a unit into the neighbouring piece of the same plane, so they still close up on it,
// and a chord can end where it should however few whole-unit points the edge holds (a thin wedge
// has none near the foot of a square chord).
std::vector<ChordEnd> chordEnds(const std::vector<Vertex>& v, int k, double tk, const std::vector<WallSpan>& spans) {
    std::vector<ChordEnd> ends;
    const int n = static_cast<int>(v.size());
    const Point2 p = v[k].pos, q = v[(k + 1) % n].pos;
    const long long dx = std::llround(q.x - p.x), dy = std::llround(q.y - p.y);
    const long long g = std::gcd(std::llabs(dx), std::llabs(dy));
    const long long m0 = std::llround(tk * double(g));
    for (long long m = m0 - 1; m <= m0 + 1; ++m) {
        if (m < 1 || m > g - 1) continue;
        ends.push_back(ChordEnd{Point2{p.x + double(dx / g * m), p.y + double(dy / g * m)}, false});
    }
    const double kLength = std::hypot(q.x - p.x, q.y - p.y);
    if (!(tk * kLength > 1.0 && (1.0 - tk) * kLength > 1.0)) return ends;
    const Point2 foot{p.x + (q.x - p.x) * tk, p.y + (q.y - p.y) * tk};
    const double ku = (q.x - p.x) / kLength, kv = (q.y - p.y) / kLength;
    if (coveringWall(spans, foot, ku, kv) != -1 || coveringWall(spans, foot, -ku, -kv) != -1) return ends;
    for (double fx = std::floor(foot.x) - 1.0; fx <= std::ceil(foot.x) + 1.0; fx += 1.0)
        for (double fy = std::floor(foot.y) - 1.0; fy <= std::ceil(foot.y) + 1.0; fy += 1.0) {
            const Point2 end{fx, fy};
            const double outside = -cross(p, q, end) / kLength;  // distance right of p -> q
            if (!(outside > 0.0) || outside > 1.0 || std::hypot(fx - foot.x, fy - foot.y) > 1.5) continue;
            // No wall between the foot and the point (a wall crossing that short line passes
            // within 0.375 of one of its ends or its middle).
            const Point2 middle{(foot.x + fx) / 2.0, (foot.y + fy) / 2.0};
            if (!clearOfWalls(spans, foot, 0.5) || !clearOfWalls(spans, middle, 0.5) || !clearOfWalls(spans, end, 0.5))
                continue;
            ends.push_back(ChordEnd{end, true});
        }
    return ends;
}

// The surface edge k of `v` shows past point `end`: its own, unless another wall covers it there.
Surface surfaceAt(const std::vector<Vertex>& v, const std::vector<WallSpan>& spans, int k, Point2 end) {
    const int n = static_cast<int>(v.size());
    const Point2 p = v[k].pos, q = v[(k + 1) % n].pos;
    const double len = std::hypot(q.x - p.x, q.y - p.y);
    const double dx = (q.x - p.x) / len, dy = (q.y - p.y) / len;
    const int there = coveringWall(spans, end, dx, dy);
    if (there == -1 || there == coveringWall(spans, p, dx, dy)) return v[k].side;
    return spans[size_t(there)].surface;
}

// A cut near the end of a long thin shape, on its short edge i (freedoom2 MAP16 line 1061: two
// walls 16 units long on the 32-unit end of a sliver 512 long), has no chord from it that leaves
// pieces without thin corners. The shape is then first cut across, by a chord about parallel to
// edge i at one to four times its length from it, so that the piece holding edge i is short
// enough to be split at the cut.
bool splitAcross(const std::vector<Vertex>& v, int i, const std::vector<WallSpan>& spans, std::vector<Shape>& pieces) {
    const int n = static_cast<int>(v.size());
    const Point2 a = v[i].pos, b = v[(i + 1) % n].pos;
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (!(length > 0.0)) return false;
    const double nx = -(b.y - a.y) / length, ny = (b.x - a.x) / length;  // into the shape
    auto distance = [&](Point2 p) { return (p.x - a.x) * nx + (p.y - a.y) * ny; };
    for (const double h : {length, 1.5 * length, 2.0 * length, 3.0 * length, 4.0 * length}) {
        // The edges the line at distance h crosses: j on the way out from edge i, k on the way back.
        int j = -1, k = -1;
        double tj = 0.0, tk = 0.0;
        for (int e = (i + 1) % n; e != i; e = (e + 1) % n) {
            const double dp = distance(v[e].pos) - h, dq = distance(v[(e + 1) % n].pos) - h;
            if (dp < 0.0 && dq > 0.0 && j == -1) j = e, tj = dp / (dp - dq);
            if (dp > 0.0 && dq < 0.0 && j != -1 && k == -1) k = e, tk = dp / (dp - dq);
        }
        if (j == -1 || k == -1) continue;
        struct Across {
            double sine;
            ChordEnd from, to;
        };
        std::vector<Across> chords;
        const double ex = (b.x - a.x) / length, ey = (b.y - a.y) / length;
        for (const ChordEnd& from : chordEnds(v, j, tj, spans))
            for (const ChordEnd& to : chordEnds(v, k, tk, spans)) {
                const double cx = to.at.x - from.at.x, cy = to.at.y - from.at.y;
                const double reach = std::hypot(cx, cy);
                if (!(reach > 0.0)) continue;
                chords.push_back(Across{std::fabs(cx * ey - cy * ex) / reach, from, to});
            }
        std::sort(chords.begin(), chords.end(), [](const Across& x, const Across& y) { return x.sine < y.sine; });
        for (const Across& c : chords) {
            // The piece with edge i: from the end on edge k round through edge i to the end on
            // edge j; the other: from the end on edge j round to the end on edge k.
            std::vector<Vertex> near{Vertex{c.to.at, surfaceAt(v, spans, k, c.to.at)}};
            for (int e = (k + 1) % n;; e = (e + 1) % n) {
                near.push_back(v[e]);
                if (e == j) break;
            }
            near.push_back(Vertex{c.from.at, Surface{}});
            std::vector<Vertex> far{Vertex{c.from.at, surfaceAt(v, spans, j, c.from.at)}};
            for (int e = (j + 1) % n;; e = (e + 1) % n) {
                far.push_back(v[e]);
                if (e == k) break;
            }
            far.push_back(Vertex{c.to.at, Surface{}});
            if (!soundPiece(near) || !soundPiece(far)) continue;
            pieces.push_back(Shape{std::move(near)});
            pieces.push_back(Shape{std::move(far)});
            return true;
        }
    }
    return false;
}

// True when p lies on the wall's segment (within a millionth of its length of its line).
bool onSpan(const WallSpan& w, Point2 p) {
    const double length = std::hypot(w.b.x - w.a.x, w.b.y - w.a.y);
    if (!(length > 0.0) || std::fabs(cross(w.a, w.b, p)) > 1e-6 * length * length) return false;
    const double along = ((p.x - w.a.x) * (w.b.x - w.a.x) + (p.y - w.a.y) * (w.b.y - w.a.y)) / length;
    return along >= -1e-6 && along <= length + 1e-6;
}

// Splits `shape` at the first of its edges along which source walls of the sector change their
// look (`spans`: the sector's walls with the surface each shows); the pieces go to `pieces`, or
// nothing when no edge needs a split or the split would give a thin corner.
bool splitShapeOnce(const SectorMap& map, const Shape& shape, const std::vector<WallSpan>& spans,
                    std::vector<Shape>& pieces) {
    const std::vector<Vertex>& v = shape.vertices;
    const int n = static_cast<int>(v.size());
    // Only a shape on whole units is split: the writer then keeps every piece as it is, and the
    // pieces close up on each other and on their neighbours exactly.
    for (const Vertex& corner : v)
        if (!pointsEqual(corner.pos, wholeUnits(corner.pos)) || corner.pos.x != std::round(corner.pos.x) ||
            corner.pos.y != std::round(corner.pos.y))
            return false;
    for (int i = 0; i < n; ++i) {
        const Point2 a = v[i].pos, b = v[(i + 1) % n].pos;
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (!(length > 0.0)) continue;
        const double ux = (b.x - a.x) / length, uy = (b.y - a.y) / length;
        // The wall ends strictly inside the edge, on its line, ordered along it.
        std::vector<std::pair<double, Point2>> inside;
        const double minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x);
        const double minY = std::min(a.y, b.y), maxY = std::max(a.y, b.y);
        for (const WallSpan& w : spans)
            for (const Point2 p : {w.a, w.b}) {
                if (p.x < minX || p.x > maxX || p.y < minY || p.y > maxY) continue;
                if (std::fabs(cross(a, b, p)) > 1e-6 * length) continue;
                const double along = ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / length;
                if (along <= 1e-6 || along >= length - 1e-6) continue;
                inside.emplace_back(along, p);
            }
        if (inside.empty()) continue;
        // The cut corners must stay on the edge once its ends are on whole units, or the pieces'
        // outline would no longer meet the neighbouring brushes along it.
        const Point2 ra = wholeUnits(a), rb = wholeUnits(b);
        bool straight = true;
        for (const auto& [along, corner] : inside)
            straight = straight && cross(ra, rb, wholeUnits(corner)) == 0.0;
        if (!straight) continue;
        std::sort(inside.begin(), inside.end(),
                  [](const auto& x, const auto& y) { return x.first < y.first; });
        // Keep the corners where the look changes: the wall covering the edge past each corner
        // gives the look there.
        std::vector<Vertex> cuts;
        Surface current = v[i].side;
        for (const auto& [along, corner] : inside) {
            if (!cuts.empty() && pointsEqual(cuts.back().pos, corner)) continue;
            const int w = coveringWall(spans, corner, ux, uy);
            if (w == -1 || sameLook(map, current, spans[size_t(w)].surface)) continue;
            cuts.push_back(Vertex{corner, spans[size_t(w)].surface});
            current = spans[size_t(w)].surface;
        }
        if (cuts.empty()) continue;

        // One chord from the first cut across the shape, as square to the edge as the whole-unit
        // points allow: to another corner, or to a whole-unit point on another edge (which stays
        // on that edge exactly, so the pieces still meet the brushes along it). Square chords
        // give pieces without thin wedges however close the cuts lie; the pieces are split again
        // at the remaining cuts.
        const Point2 cut = cuts.front().pos;
        const double ex = (b.x - a.x) / length, ey = (b.y - a.y) / length;
        struct Candidate {
            double score = 0.0;
            int edge = -1;   // the other end lies on edge `edge`: at its start corner when `onCorner`
            bool onCorner = false;
            Point2 end;
        };
        std::vector<Candidate> candidates, outsideCandidates;
        auto consider = [&](int edge, bool onCorner, Point2 end, bool outside = false) {
            const double height = (end.x - cut.x) * -ey + (end.y - cut.y) * ex;
            const double reach = std::hypot(end.x - cut.x, end.y - cut.y);
            if (!(height > 1e-6) || !(reach > 0.0)) return;
            (outside ? outsideCandidates : candidates).push_back(Candidate{height / reach, edge, onCorner, end});
        };
        for (int k = 0; k < n; ++k) {
            if (k != i && k != (i + 1) % n) consider(k, true, v[k].pos);
            if (k == i) continue;
            // Where the line through the cut along the edge's normal (-ey, ex) meets edge k.
            const Point2 p = v[k].pos, q = v[(k + 1) % n].pos;
            const double cx = cut.x - p.x, cy = cut.y - p.y;
            const double dirX = -ey, dirY = ex;
            const double cross1 = (q.x - p.x) * dirY - (q.y - p.y) * dirX;
            if (std::fabs(cross1) < 1e-12) continue;
            const double tk = (cx * dirY - cy * dirX) / cross1;  // fraction along p -> q
            for (const ChordEnd& end : chordEnds(v, k, tk, spans)) consider(k, false, end.at, end.outside);
        }
        auto squarest = [](const Candidate& x, const Candidate& y) { return x.score > y.score; };
        std::sort(candidates.begin(), candidates.end(), squarest);
        // The points just outside an edge come last: only where no exact end gives sound pieces.
        std::sort(outsideCandidates.begin(), outsideCandidates.end(), squarest);
        candidates.insert(candidates.end(), outsideCandidates.begin(), outsideCandidates.end());
        for (const Candidate& c : candidates) {
            // First piece: the cut, along edge i to its end, round to the chord's other end.
            std::vector<Vertex> first{cuts.front()};
            for (int k = (i + 1) % n;; k = (k + 1) % n) {
                if (c.onCorner && k == c.edge) break;
                first.push_back(v[k]);
                if (!c.onCorner && k == c.edge) break;
            }
            first.push_back(Vertex{c.end, Surface{}});
            // Second piece: the chord's other end round to edge i's start, then to the cut.
            std::vector<Vertex> second{
                Vertex{c.end, c.onCorner ? v[c.edge].side : surfaceAt(v, spans, c.edge, c.end)}};
            for (int k = (c.edge + 1) % n;; k = (k + 1) % n) {
                second.push_back(v[k]);
                if (k == i) break;
            }
            second.push_back(Vertex{cut, Surface{}});
            if (!soundPiece(first) || !soundPiece(second)) continue;
            pieces.push_back(Shape{std::move(first)});
            pieces.push_back(Shape{std::move(second)});
            return true;
        }
        return splitAcross(v, i, spans, pieces);
    }
    return false;
}

// Splits the floor or ceiling shapes of sector s wherever one face would stand for collinear
// walls of different looks.
void splitAtWallChanges(const SectorMap& map, int s, Area& area, int mode) {
    if (s < 0 || s >= sectorCount(map)) return;
    const Sector& sector = map.sectors[s];
    // Every wall, with the look it shows: a cut where a wall end lies inside a face and the look
    // changes there.
    std::vector<WallSpan> spans;
    bool mapped = false;
    for (int w = std::max<int>(sector.wallPtr, 0); w < sector.wallPtr + sector.wallNum && w < wallCount(map); ++w) {
        const int next = map.walls[w].pt2;
        if (!validWall(map, next)) continue;
        spans.push_back(WallSpan{wallStart(map, w), wallStart(map, next), facingSurface(map, w, mode)});
        mapped = mapped || spans.back().surface.mapping != -1;
    }
    if (!mapped) return;  // plain placements never ask for a cut
    // A stack in reverse order, so that shapes (and each shape's pieces) keep their order.
    std::vector<Shape> todo(std::make_move_iterator(area.shapes.rbegin()),
                            std::make_move_iterator(area.shapes.rend()));
    std::vector<Shape> done;
    // Each split leaves pieces with fewer cut corners; the bound guards against broken input.
    for (size_t guard = 0; !todo.empty() && guard < 100000; ++guard) {
        Shape shape = std::move(todo.back());
        todo.pop_back();
        std::vector<Shape> pieces;
        if (shape.vertices.size() >= 3 && splitShapeOnce(map, shape, spans, pieces)) {
            for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece)
                todo.push_back(std::move(*piece));
        } else {
            done.push_back(std::move(shape));
        }
    }
    for (auto shape = todo.rbegin(); shape != todo.rend(); ++shape) done.push_back(std::move(*shape));
    // An edge that lies wholly on one wall shows that wall's look, also where cleaning had dropped
    // the corner at its end and handed it a collinear neighbour's (a sector whose hole touches its
    // outline there: freedoom2 MAP11 linedef 2954).
    for (Shape& shape : done) {
        const size_t n = shape.vertices.size();
        for (size_t k = 0; k < n; ++k) {
            const Point2 a = shape.vertices[k].pos, b = shape.vertices[(k + 1) % n].pos;
            int only = -1, count = 0;
            for (size_t w = 0; w < spans.size() && count < 2; ++w)
                if (onSpan(spans[w], a) && onSpan(spans[w], b)) only = int(w), ++count;
            if (count == 1 && !sameLook(map, shape.vertices[k].side, spans[size_t(only)].surface))
                shape.vertices[k].side = spans[size_t(only)].surface;
        }
    }
    area.shapes = std::move(done);
}

// True for a surface whose texture is named like a sky ("sky1"): Quake I gives a face of such a
// name sky contents, and a brush one contents from all its faces.
bool skyNamedSurface(const SectorMap& map, const Surface& surf) {
    const char* name = surf.texture < 0 ? nullptr : mapName(map, surf.texture);
    return name && (name[0] | 0x20) == 's' && name[1] && (name[1] | 0x20) == 'k' && name[2] && (name[2] | 0x20) == 'y';
}

// Quake I gives a brush one contents from the names of all its faces, sky contents from a name
// like "sky1". A floor or ceiling brush whose side shows such a name beside its flat, or a wall
// beside its sky, is cut at a height where that side face is hidden:
// - floor (mode 0): a lower named like a sky, seen from a sector whose ceiling lies below this
//   floor (freedoom2 MAP01 line 1029), is drawn only up to that ceiling; the floor brushes are
//   cut at the highest such ceiling;
// - sky ceiling (mode 1): a named upper seen from a sector whose floor lies above this ceiling
//   (freedoom2 MAP10 line 2964) is drawn only from that floor up; the ceiling brushes are cut at
//   the lowest such floor.
// `area` keeps the part at the plane, whose faces on those walls are hidden; `far` gets the part
// beyond the cut, which shows those faces and not the plane (no shapes when nothing is cut).
// Flat planes only; movers, whose brushes move past such heights, are left whole.
constexpr double kThinnestFanCorner = 0.1;  // sine of the thinnest corner of a fan's piece (about 6 degrees)

void splitAtHiddenSkyEdges(const SectorMap& map, int s, Area& area, int mode, Area& far) {
    far = Area{};
    if (s < 0 || s >= sectorCount(map) || area.shapes.empty() || map.sectors[size_t(s)].mover >= 0) return;
    if (mode == 1 && !(area.bottom.surf.flags & SurfaceSky)) return;
    const Sector& sector = map.sectors[size_t(s)];
    const bool quake1 = (gSettings.flags & FlagQuake1) != 0;
    const double top = area.top.pts[0].z, bottom = area.bottom.pts[0].z;  // model heights, downwards
    for (const AreaPlane* plane : {&area.top, &area.bottom})
        for (const Point3& p : plane->pts)
            if (p.z != plane->pts[0].z) return;
    double cut = mode == 0 ? bottom : top;
    std::vector<Surface> hidden;
    for (int w = std::max<int>(sector.wallPtr, 0); w < sector.wallPtr + sector.wallNum && w < wallCount(map); ++w) {
        const Surface facing = facingSurface(map, w, mode);
            if (mode == 0 ? !skyNamedSurface(map, facing) : (facing.texture < 0 || skyNamedSurface(map, facing))) continue;
        const int across = map.walls[size_t(w)].nextSector;
        if (across < 0 || across >= sectorCount(map)) continue;
        const Sector& other = map.sectors[size_t(across)];
        // (A face seen right up to the plane stays on the part at the plane, as before.)
        if (other.ceiling.slope != 0.0 || other.floor.slope != 0.0) continue;
        if (mode == 0) {
            // The ceiling across lies below this floor and above its own floor.
            const double z = other.ceiling.z;
            if (!(z > top) || !(z < other.floor.z)) continue;
            cut = std::min(cut, z);
        } else {
            // The floor across lies above this ceiling and below its own ceiling. Where it does
            // not, the upper is seen right down to the sky (a lift across that goes down, say):
            // Quake I then cuts one unit above the sky, so that only that unit of the upper
            // shows the sky rather than all of it.
            double z = other.floor.z;
            if (!(z < bottom) || !(z > other.ceiling.z)) {
                if (!quake1 || !(other.ceiling.z < bottom - 1.0)) continue;
                z = bottom - 1.0;
            }
            cut = std::max(cut, z);
        }
        hidden.push_back(facing);
    }
    if (hidden.empty() || !(cut > top) || !(cut < bottom)) return;
    far = area;
    AreaPlane& farCut = mode == 0 ? far.top : far.bottom;
    AreaPlane& nearCut = mode == 0 ? area.bottom : area.top;
    for (AreaPlane* plane : {&farCut, &nearCut}) {
        for (Point3& p : plane->pts) p.z = cut;
        plane->surf = Surface{};
    }
    // Next to the plane, the faces of those walls are hidden.
    for (Shape& shape : area.shapes)
        for (Vertex& v : shape.vertices)
            for (const Surface& h : hidden)
                if (v.side.texture == h.texture && v.side.mapping == h.mapping) v.side = Surface{};
    // Beyond it, a piece that shows other named faces besides the sky-named ones is cut into a fan
    // round a whole-unit point inside it, one piece per side, so that every side face has a brush
    // of its own (its top and bottom are hidden).
    std::vector<Shape> pieces;
    for (Shape& shape : far.shapes) {
        const std::vector<Vertex>& v = shape.vertices;
        bool sky = false, other = false, whole = true;
        for (const Vertex& corner : v) {
            whole = whole && corner.pos.x == std::round(corner.pos.x) && corner.pos.y == std::round(corner.pos.y);
            sky = sky || skyNamedSurface(map, corner.side);
            other = other || (corner.side.texture >= 0 && !skyNamedSurface(map, corner.side));
        }
        if (sky && other && whole && v.size() >= 3) {
            // The point whose fan has the widest thinnest corner, among whole-unit points on a
            // grid over the piece's box.
            Box2 box;
            shapeBounds(shape, &box, nullptr);
            Point2 best{0.0, 0.0};
            double widest = 0.0;
            constexpr int kSteps = 16;
            for (int gx = 1; gx < kSteps; ++gx)
                for (int gy = 1; gy < kSteps; ++gy) {
                    const Point2 x = wholeUnits(Point2{box.x1 + (box.x2 - box.x1) * gx / kSteps,
                                                       box.y1 + (box.y2 - box.y1) * gy / kSteps});
                    double thinnest = 1.0;
                    for (size_t k = 0; k < v.size() && thinnest > widest; ++k) {
                        const Point2 a = v[k].pos, b = v[(k + 1) % v.size()].pos;
                        if (!(cross(a, b, x) > 0.0)) thinnest = 0.0;
                        thinnest = std::min({thinnest, cornerSine(x, a, b), cornerSine(a, b, x), cornerSine(b, x, a)});
                    }
                    if (thinnest > widest) widest = thinnest, best = x;
                }
            if (widest >= kThinnestFanCorner) {
                for (size_t k = 0; k < v.size(); ++k)
                    pieces.push_back(Shape{{v[k], Vertex{v[(k + 1) % v.size()].pos, Surface{}}, Vertex{best, Surface{}}}});
                continue;
            }
        }
        pieces.push_back(std::move(shape));
    }
    far.shapes = std::move(pieces);
}

void appendArea(SectorMap& map, Area&& area);

// The floor (mode 0) or ceiling (mode 1) pass: one reserved slot per sector.
// `tangled` (grown to one entry per sector) marks the sectors that only the strip fallback could
// cut: their outline crosses or folds on itself, so their walls do not enclose what the strips
// cover, and nothing may stand in them.
int floorOrCeilingPass(SectorMap& map, std::vector<int16_t>& sectorSkip, int mode,
                       std::vector<char>& tangled) {
    const int sectors = sectorCount(map);
    const int base = std::clamp(map.numAreas, 0, static_cast<int>(map.areas.size()));
    map.areas.resize(base + sectors);
    const PlanIndex index = planIndex(map);
    int total = 0;
    std::vector<Area> extra;  // further areas, after the slots
    for (int i = 0; i < sectors; ++i) {
        if (sectorSkip[i] != 0) continue;
        Area& slot = map.areas[base + i];
        // The errors of the usual cut count as warnings when the fallback below converts the
        // whole sector after all, as errors when it does not.
        logHold();
        const int made = sector2Area(map, i, slot, mode, &index);
        bool clipped = made == 0 && areaClip(slot) == 0;
        bool whole = clipped;
        if (!clipped && made != -1) {
            // Hole merging or clipping failed: the sector is cut the other way, so that it is
            // not lost. (-1: too few walls, no area to cut.)
            Area pieces;
            bool complete = false;
            const int count = sectorAreaPieces(map, i, pieces, mode, complete, &index);
            if (!complete) {
                // Part of it could not be cut: vertical strips cover all of it instead.
                Area strips;
                const int strip = sectorTrapezoids(map, i, strips, mode, &index);
                if (strip > 0) {
                    if (tangled.size() < size_t(sectors)) tangled.resize(size_t(sectors), 0);
                    tangled[size_t(i)] = 1;
                    logRelease(-3);
                    logPrint(-3, "Sector[%i]: %s cut into %i trapezoids", i, mode == 0 ? "floor" : "ceiling", strip);
                    slot = std::move(strips);
                    total += brushCount(slot);
                    continue;
                }
            }
            whole = count > 0 && complete;
            logRelease(whole ? -3 : -2);
            if (count > 0) {
                logPrint(-3, complete ? "Sector[%i]: %s cut into %i convex pieces by triangulation"
                                      : "Sector[%i]: %s cut into %i convex pieces by triangulation, "
                                        "part of it left out",
                         i, mode == 0 ? "floor" : "ceiling", count);
                slot = std::move(pieces);
                clipped = true;
            }
        }
        logRelease(whole ? -3 : -2);  // (nothing left when released above)
        if (clipped) {
            splitAtWallChanges(map, i, slot, mode);
            total += brushCount(slot);
            Area far;
            splitAtHiddenSkyEdges(map, i, slot, mode, far);
            if (!far.shapes.empty()) {
                total += brushCount(far);
                extra.push_back(std::move(far));
            }
        } else if (made != 0) {
            sectorSkip[i] = 1;
        } else {
            if (mode == 0) logPrint(0, "Failed to convert sector[%i]", i);
            sectorSkip[i] = 1;
            // Clipping stops at the shape it cannot cut, so pieces split off before it may not
            // have been cut yet. The convex ones stay; the others could only be written as
            // broken brushes.
            for (Shape& shape : slot.shapes) {
                if (!convexPiece(shape)) shape.vertices.clear();
            }
        }
    }
    map.numAreas = base + sectors;
    for (Area& area : extra) appendArea(map, std::move(area));
    return total;
}

void appendArea(SectorMap& map, Area&& area) {
    map.areas.resize(std::clamp(map.numAreas, 0, static_cast<int>(map.areas.size())));
    map.areas.push_back(std::move(area));
    map.numAreas = static_cast<int>(map.areas.size());
}

// The brushes of the movers: for each sector that names one, a copy of the convex pieces of its
// floor (lifts) or ceiling (doors) from the passes that start at `firstFloor` and `firstCeiling`
// (-1 when skipped), between the mover's heights, with its top and bottom surfaces and the
// pieces' side surfaces. The copies go to the mover's entity.
int moverPass(SectorMap& map, const std::vector<int16_t>& sectorSkip, int firstFloor, int firstCeiling) {
    const bool quake1 = (gSettings.flags & FlagQuake1) != 0;
    const int sectors = sectorCount(map);
    const int entities = std::clamp(map.numEntities, 0, static_cast<int>(map.entities.size()));
    int total = 0;
    for (int i = 0; i < sectors; ++i) {
        const int32_t m = map.sectors[size_t(i)].mover;
        if (m < 0 || size_t(m) >= map.movers.size() || (size_t(i) < sectorSkip.size() && sectorSkip[size_t(i)] != 0))
            continue;
        const Mover& mover = map.movers[size_t(m)];
        if (mover.entity < 0 || mover.entity >= entities || !(mover.zTop < mover.zBottom)) continue;
        const int first = mover.floor ? firstFloor : firstCeiling;
        if (first < 0 || first + i >= static_cast<int>(map.areas.size())) continue;
        Area area;
        area.shapes = map.areas[size_t(first + i)].shapes;
        setFlatPlanes(area, mover.zTop, mover.zBottom);
        area.top.surf = mover.top;
        area.bottom.surf = mover.bottom;
        area.sector = i;
        area.entity = mover.entity;
        // Quake I gives a brush one contents from all its face names: a mover whose face is the
        // sky (a door under a sky ceiling) and whose sides show walls keeps one unit at the sky,
        // all sky, and the rest, with the walls, above (below) it in the same entity.
        // A door's face is its bottom, a lift's its top.
        const bool skyBottom = !mover.floor;
        bool walls = false;
        for (const Shape& shape : area.shapes)
            for (const Vertex& v : shape.vertices) walls |= v.side.texture >= 0 && !skyNamedSurface(map, v.side);
        const Surface& face = mover.floor ? mover.top : mover.bottom;
        if (quake1 && walls && (face.flags & SurfaceSky) && mover.zBottom - mover.zTop > 2) {
            Area sky = area;
            const double cut = skyBottom ? mover.zBottom - 1.0 : mover.zTop + 1.0;
            AreaPlane& skyCut = skyBottom ? sky.top : sky.bottom;
            AreaPlane& restCut = skyBottom ? area.bottom : area.top;
            for (AreaPlane* plane : {&skyCut, &restCut}) {
                for (Point3& p : plane->pts) p.z = cut;
                plane->surf = Surface{};
            }
            // The rest's far face (a door's top, a lift's bottom) stays hidden in the world
            // wherever the mover goes; the sky there would make the whole rest sky.
            Surface& back = skyBottom ? area.top.surf : area.bottom.surf;
            if (back.flags & SurfaceSky) back = Surface{};
            total += brushCount(sky);
            appendArea(map, std::move(sky));
        }
        total += brushCount(area);
        if (!area.shapes.empty()) appendArea(map, std::move(area));
    }
    return total;
}

}  // namespace

int followingSolidWall(const SectorMap& map, int wall) {
    if (!validWall(map, wall)) return -1;
    const int n = wallCount(map);
    int r = map.walls[wall].pt2;
    int steps = 0;
    while (validWall(map, r) && map.walls[r].nextWall != -1) {
        const int across = map.walls[r].nextWall;
        if (!validWall(map, across)) return -1;
        r = map.walls[across].pt2;
        if (++steps >= n) return -1;
    }
    return validWall(map, r) ? r : -1;
}

int precedingSolidWall(const SectorMap& map, int wall) {
    return precedingSolidWallWith(map, previousWalls(map), wall);
}

bool buildWallBrushes(const SectorMap& map, int sector, Area& area) {
    return buildWallBrushesWith(map, previousWalls(map), sector, area);
}

namespace {

// Beyond this many masks a slab keeps its full thickness: each looks at every other mask.
constexpr int kRoomMasks = 4096;

// A plain mask: its slab's side and thickness are this module's to choose.
bool plainMask(const Mask& m) { return m.entity < 0 && !(m.thickness > 0.0); }

// The side a plain mask's slab reaches to: sign +1 right of its line (the default), -1 left; at
// each end (0 at x1,y1) the narrowest wedge, in radians, that the masks meeting it there make
// with it on that side (more than a full turn when none does); and the thickness that leaves
// each of those masks in view from a tenth of its length from the corner on (see buildMaskBrush).
struct MaskSlabSide {
    double sign = 1.0;
    double wedge[2] = {7.0, 7.0};
    double room = 1e30;
};

// At each end the masks that meet mask k there (a closed loop of grates, two masks in a narrow
// V) make a wedge on either side; a slab on the side of a wedge under 180 degrees reaches over
// the other mask's face near the corner and hides it, so the slab takes the side whose narrowest
// wedge is the wider (outwards of a convex loop, away from a mask meeting it at a sharp angle).
MaskSlabSide maskSlabSide(const SectorMap& map, int k) {
    MaskSlabSide out;
    const Mask& m = map.masks[k];
    const int n = maskCount(map);
    if (!plainMask(m) || n > kRoomMasks) return out;
    const double dx = m.x2 - m.x1, dy = m.y2 - m.y1, length = std::hypot(dx, dy);
    if (!(length > 0.0)) return out;
    const double ux = dx / length, uy = dy / length;
    const double rx = uy, ry = -ux;  // the right of the line, where the slab goes by default
    const double eps = 1e-6 * (1.0 + length);
    double right[2] = {7.0, 7.0}, left[2] = {7.0, 7.0};
    double roomRight = 1e30, roomLeft = 1e30;
    for (int j = 0; j < n; ++j) {
        const Mask& o = map.masks[j];
        // Only masks whose openings overlap in height meet this one.
        if (j == k || !plainMask(o) || o.zTop >= m.zBottom || m.zTop >= o.zBottom) continue;
        for (int end = 0; end < 2; ++end) {
            const double ex = end == 0 ? m.x1 : m.x2, ey = end == 0 ? m.y1 : m.y2;
            // The mask's own ray from this end, and the other's ray from the shared point.
            const double sx = end == 0 ? ux : -ux, sy = end == 0 ? uy : -uy;
            double fx, fy;
            if (std::fabs(o.x1 - ex) <= eps && std::fabs(o.y1 - ey) <= eps) fx = o.x2 - ex, fy = o.y2 - ey;
            else if (std::fabs(o.x2 - ex) <= eps && std::fabs(o.y2 - ey) <= eps) fx = o.x1 - ex, fy = o.y1 - ey;
            else continue;
            const double flen = std::hypot(fx, fy);
            if (!(flen > eps)) continue;
            fx /= flen, fy /= flen;
            const double wedge = std::acos(std::clamp(sx * fx + sy * fy, -1.0, 1.0));
            const double across = fx * rx + fy * ry;
            // A slab t thick, mitred on the bisector, stands before the other mask's face from
            // the corner to t / tan(wedge / 2) along it.
            const double room = 0.1 * flen * std::tan(std::max(wedge, 1e-6) / 2.0);
            if (across >= -1e-9) right[end] = std::min(right[end], wedge), roomRight = std::min(roomRight, room);
            if (across <= 1e-9) left[end] = std::min(left[end], wedge), roomLeft = std::min(roomLeft, room);
        }
    }
    const bool toLeft = std::min(left[0], left[1]) > std::min(right[0], right[1]);
    out.sign = toLeft ? -1.0 : 1.0;
    for (int end = 0; end < 2; ++end) out.wedge[end] = toLeft ? left[end] : right[end];
    out.room = toLeft ? roomLeft : roomRight;
    return out;
}

// The thickness left to plain mask k's slab when another plain mask stands within twice
// `thickness` of its line, on the side the slab reaches to (`sideSign` as maskSlabSide) and
// alongside it (two masks a few units apart, a grate before a fire): half the least distance
// between them, so that neither slab reaches past the other's face or fills the gap between
// them, where a player stands and sees both. Masks that share an end with
// k (a corner) or cross its line are left to their own slabs.
double roomForMask(const SectorMap& map, int k, double thickness, double sideSign) {
    const Mask& m = map.masks[k];
    const int n = maskCount(map);
    if (!plainMask(m) || n > kRoomMasks) return thickness;
    const double dx = m.x2 - m.x1, dy = m.y2 - m.y1, length = std::hypot(dx, dy);
    if (!(length > 0.0)) return thickness;
    const double ux = dx / length, uy = dy / length;
    // Along the line and towards the slab (to the right of the line's direction, as the slab).
    auto along = [&](double x, double y) { return (x - m.x1) * ux + (y - m.y1) * uy; };
    auto toward = [&](double x, double y) { return sideSign * ((x - m.x1) * uy - (y - m.y1) * ux); };
    double room = thickness;
    for (int j = 0; j < n; ++j) {
        const Mask& o = map.masks[j];
        if (j == k || !plainMask(o)) continue;
        double a0 = along(o.x1, o.y1), a1 = along(o.x2, o.y2);
        double d0 = toward(o.x1, o.y1), d1 = toward(o.x2, o.y2);
        const double eps = 1e-6 * (1.0 + length);
        if (std::fabs(d0) <= eps || std::fabs(d1) <= eps || (d0 > 0.0) != (d1 > 0.0) || d0 < 0.0) continue;
        // The part of o alongside k: its ends clipped to [0, length] along k.
        if (a0 > a1) std::swap(a0, a1), std::swap(d0, d1);
        if (!(a1 - a0 > eps) || a1 <= eps || a0 >= length - eps) continue;
        const double at0 = std::max(a0, 0.0), at1 = std::min(a1, length);
        const double slope = (d1 - d0) / (a1 - a0);
        const double near = std::min(d0 + slope * (at0 - a0), d0 + slope * (at1 - a0));
        room = std::min(room, near / 2.0);
    }
    return room;
}

}  // namespace

bool buildMaskBrush(const SectorMap& map, int k, Area& area) {
    if (k < 0 || k >= maskCount(map)) return false;
    const Mask& mask = map.masks[k];
    // Heights grow downwards: a mask spans an opening only when its top lies above its bottom.
    // Equal heights leave nothing to fill, and a top below the bottom (the two sides share no
    // opening) would give a brush turned inside out.
    if (mask.zTop >= mask.zBottom) return false;
    double thickness = mask.thickness > 0.0 ? mask.thickness : double(gSettings.wallThickness);
    if (!(thickness > 0.0) || !std::isfinite(thickness)) return false;
    const MaskSlabSide slab = maskSlabSide(map, k);
    thickness = roomForMask(map, k, thickness, slab.sign);

    // A slab of even thickness: the mask's line and the same line moved the thickness to the
    // chosen side. An end where another mask meets this one in a wedge on that side is mitred:
    // cut along the wedge's bisector, so that the slab keeps to its own half of the wedge and
    // leaves the other mask's face in view, and the slab is thin enough that it hides no more
    // than a tenth of that mask's length from a viewer before it. The mitres take at most half
    // the line. The slab gets no thinner than one unit (its corners are written on whole units);
    // a line too short for mitres at that keeps square ends.
    const Point2 a{mask.x1, mask.y1}, b{mask.x2, mask.y2};
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    double cut[2] = {0.0, 0.0};  // along the line per unit of thickness, at a and at b
    for (int end = 0; end < 2; ++end)
        if (slab.wedge[end] < geomPi - 1e-9) cut[end] = 1.0 / std::tan(std::max(slab.wedge[end], 1e-6) / 2.0);
    if (cut[0] + cut[1] > 0.0) {
        const double fit = 0.5 * length / (cut[0] + cut[1]);
        if (fit >= 1.0) thickness = std::min(thickness, std::max(1.0, std::min(fit, slab.room)));
        else cut[0] = cut[1] = 0.0;
    }
    const double angle = std::atan2(b.y - a.y, b.x - a.x);
    const Point2 dir{std::cos(angle), std::sin(angle)};
    const Point2 side{dir.y * thickness * slab.sign, -dir.x * thickness * slab.sign};
    const Point2 farA{a.x + side.x + dir.x * thickness * cut[0], a.y + side.y + dir.y * thickness * cut[0]};
    const Point2 farB{b.x + side.x - dir.x * thickness * cut[1], b.y + side.y - dir.y * thickness * cut[1]};
    // The mask's line faces the source's right side and carries its surface; the far face is
    // seen from the left side and carries that side's, and so does a mitred end, which that side
    // sees near the corner (the texture runs on with the same placement). A slab on the left has
    // the line face the left side and the far face the right one; its outline runs from b so
    // that it keeps its winding.
    const Surface& farSurface = slab.sign > 0.0 ? mask.back : mask.surface;
    const Surface capA = cut[0] > 0.0 ? farSurface : Surface{}, capB = cut[1] > 0.0 ? farSurface : Surface{};
    std::vector<Vertex> outline =
        slab.sign > 0.0 ? std::vector<Vertex>{Vertex{a, capA}, Vertex{farA, mask.back}, Vertex{farB, capB},
                                              Vertex{b, mask.surface}}
                        : std::vector<Vertex>{Vertex{b, capB}, Vertex{farB, mask.surface}, Vertex{farA, capA},
                                              Vertex{a, mask.back}};
    // A mask of zero length (or with broken coordinates) has no face to stand on.
    if (!soundConvexOutline(outline)) return false;
    addShape(area, std::move(outline));
    setFlatPlanes(area, mask.zTop, mask.zBottom);
    area.sector = -1;  // a mask belongs to no single sector
    return true;
}

void convertMap(SectorMap& map, std::vector<int16_t>& sectorSkip, int skipWalls, int skipFloors,
                int skipCeilings, int skipMasks) {
    logPrint(0, "[[convertMap]]");
    placeStartsInOpen(map);
    const int sectors = sectorCount(map);
    if (static_cast<int>(sectorSkip.size()) < sectors) sectorSkip.resize(sectors, 0);

    std::vector<char> tangled;  // sectors only the strip fallback could cut
    int firstFloor = -1;
    if (!skipFloors) {
        firstFloor = std::clamp(map.numAreas, 0, static_cast<int>(map.areas.size()));
        const int total = floorOrCeilingPass(map, sectorSkip, 0, tangled);
        logPrint(0, "  Floors: added %i brushes", total);
    }
    int firstCeiling = -1;
    if (!skipCeilings) {
        firstCeiling = std::clamp(map.numAreas, 0, static_cast<int>(map.areas.size()));
        const int total = floorOrCeilingPass(map, sectorSkip, 1, tangled);
        logPrint(0, "Ceilings: added %i brushes", total);
    }
    if (!map.movers.empty()) {
        const int total = moverPass(map, sectorSkip, firstFloor, firstCeiling);
        logPrint(0, "  Movers: added %i brushes", total);
    }
    if (!skipWalls) {
        unlinkSkippedSectors(map, sectorSkip);
        const std::vector<int> previous = previousWalls(map);
        const SharedSegments shared = sharedSegments(map, sectorSkip);
        int total = 0;
        for (int i = 0; i < sectors; ++i) {
            if (sectorSkip[i] != 0) continue;
            Area area;
            std::vector<Area> taller;
            if (buildWallBrushesWith(map, previous, i, area, &shared, &taller)) {
                total += brushCount(area);
                appendArea(map, std::move(area));
            }
            for (Area& slab : taller) {
                total += brushCount(slab);
                appendArea(map, std::move(slab));
            }
        }
        logPrint(0, "   Walls: added %i brushes", total);
        // The void outside the rooms, now that the slabs close them (masks stand inside).
        const int filled = fillVoid(map, sectorSkip, firstFloor);
        logPrint(0, "    Void: added %i brushes", filled);
    }
    if (!skipMasks && map.numMasks != 0) {
        int total = 0;
        // Finding a mask's sectors visits every wall; beyond this many visits in all (tens of
        // thousands of masks and walls, far beyond real levels) masks keep the world's light.
        const bool lightMasks = double(maskCount(map)) * double(std::max(map.numWalls, 0)) <= 2e8;
        // Each mask is a brush entity of its own, so that the compiler neither seals nor blocks
        // sight with it: func_illusionary where the source lets the player through, else
        // func_wall.
        for (int k = 0; k < maskCount(map); ++k) {
            Area area;
            if (buildMaskBrush(map, k, area)) {
                total += brushCount(area);
                // A slab of a trigger or button goes to the entity the bridge made for it.
                const int32_t owner = map.masks[k].entity;
                if (owner >= 0 && owner < std::clamp(map.numEntities, 0, int(map.entities.size())) &&
                    map.entities[size_t(owner)].brushes) {
                    area.entity = owner;
                    appendArea(map, std::move(area));
                    continue;
                }
                Entity entity;
                entity.brushes = true;
                entity.classname =
                    mapAddName(map, map.masks[k].passable ? "func_illusionary" : "func_wall");
                // Lit like the sectors it stands between (the source draws it in their light).
                if (const float light = lightMasks ? maskBrightness(map, map.masks[k]) : -1.0f; light >= 0.0f)
                    entity.keys.push_back(
                        {"_minlight", minimumLightValue(light, (gSettings.flags & FlagQuake1) != 0)});
                map.entities.resize(std::clamp(map.numEntities, 0, int(map.entities.size())));
                area.entity = int32_t(map.entities.size());
                map.entities.push_back(entity);
                map.numEntities = int32_t(map.entities.size());
                appendArea(map, std::move(area));
            }
        }
        logPrint(0, "   Masks: added %i brushes", total);
    }
    // Every brush of a sector takes its brightness, so this comes after the last brush pass.
    lightSectors(map);
    logPrint(0, "//");
}
