#include "convert/sector2area.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "support/geometry.h"
#include "convert/triangulate.h"
#include "sectors/loops.h"
#include "sectors/sectormap.h"
#include "support/log.h"

namespace {

// Brushes under a floor and over a ceiling reach this many height units past the extreme.
constexpr int planeThickness = 16;
// The far third point of a sloped plane stays within this of the origin (coordinates and height).
constexpr double kFarLimit = 1073741824.0;
// visiblePoint never chooses a vertex farther away than this (plan units).
constexpr double searchRadius = 999999.0;

int sectorCount(const SectorMap& map) {
    return std::max(0, std::min(map.numSectors, static_cast<int32_t>(map.sectors.size())));
}

int wallCount(const SectorMap& map) {
    return std::max(0, std::min(map.numWalls, static_cast<int32_t>(map.walls.size())));
}

bool validSector(const SectorMap& map, int sector) {
    return sector >= 0 && sector < sectorCount(map);
}

// The sector's walls clipped to the wall array: [first, end).
void sectorWalls(const SectorMap& map, int sector, int& first, int& end) {
    const Sector& s = map.sectors[sector];
    first = std::clamp<int>(s.wallPtr, 0, wallCount(map));
    end = std::clamp<int>(s.wallPtr + std::max<int>(s.wallNum, 0), first, wallCount(map));
}

// The plane's hinge as a segment from its second point to its first, as heightAt takes it.
Segment hingeLine(const Sector& s, const Plane& plane) {
    double h[4];
    planeHinge(s, plane, h);
    return makeSegment({h[2], h[3]}, {h[0], h[1]});
}

double distance(Point2 a, Point2 b) {
    double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Hole touches the outline: vertex P lies on an outer edge A->B, tested the cheap way (equal
// quotients along x and y, a 0/0 quotient matching anything, and P within A..B on both axes).
bool onEdgeQuick(Point2 p, Point2 a, Point2 b) {
    double nx = p.x - a.x, dx = b.x - a.x, ny = p.y - a.y, dy = b.y - a.y;
    bool anyX = nx == 0.0 && dx == 0.0, anyY = ny == 0.0 && dy == 0.0;
    bool equal = anyX || anyY || nx / dx == ny / dy;
    return equal && a.x <= p.x && p.x <= b.x && a.y <= p.y && p.y <= b.y;
}

// The corner angle at the plane's second point, in its x/y projection.
double planeCorner(const AreaPlane& plane) {
    return angleAt({plane.pts[0].x, plane.pts[0].y}, {plane.pts[1].x, plane.pts[1].y},
                   {plane.pts[2].x, plane.pts[2].y}, 360);
}

Point3 minus(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

double length(const Point3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Sine of the plane's corner at point `i`, between the edges to the other two points.
double cornerSine(const AreaPlane& plane, int i) {
    const Point3 u = minus(plane.pts[(i + 1) % 3], plane.pts[i]);
    const Point3 w = minus(plane.pts[(i + 2) % 3], plane.pts[i]);
    const Point3 n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
    const double lengths = length(u) * length(w);
    return lengths > 0.0 ? length(n) / lengths : 0.0;
}

// A corner this thin at the middle point makes the normal that map compilers take from it,
// (p0 - p1) x (p2 - p1), all but undefined.
constexpr double thinCornerSine = 1e-3;

// Rotates the points cyclically (same plane, same facing) so that the middle one is the widest
// corner, when the middle corner is thin: a short pivot and a far third point leave the two
// edges at the far point all but parallel. Other planes keep their order.
void widenMiddleCorner(AreaPlane& plane) {
    if (cornerSine(plane, 1) >= thinCornerSine) return;
    int widest = 1;
    for (int i : {0, 2}) {
        if (cornerSine(plane, i) > cornerSine(plane, widest)) widest = i;
    }
    // Point `widest` goes to slot 1: rotate left by (widest + 2) % 3.
    std::rotate(plane.pts, plane.pts + (widest + 2) % 3, plane.pts + 3);
}

// The boxes of the segments a-b and c-d are apart: the segments cannot meet. Checked before a
// segment is made, to spare the costly test for the many edges far from a channel or a ray.
// (False for NaN coordinates, which are left to the full test.)
bool boxesApart(Point2 a, Point2 b, Point2 c, Point2 d) {
    return std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(c.x, d.x) < std::min(a.x, b.x) ||
           std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y);
}

// The sector's walls as segments from each start to the start of its pt2 (walls whose pt2 lies
// outside the array are left out), and their box.
std::vector<std::pair<Point2, Point2>> sectorEdges(const SectorMap& map, int sector, Box2& box) {
    std::vector<std::pair<Point2, Point2>> edges;
    box = Box2{1e300, 1e300, -1e300, -1e300};
    int first = 0, end = 0;
    sectorWalls(map, sector, first, end);
    for (int w = first; w < end; ++w) {
        const int next = map.walls[w].pt2;
        if (next < 0 || next >= wallCount(map)) continue;
        const Point2 a{double(map.walls[w].x), double(map.walls[w].y)};
        const Point2 b{double(map.walls[next].x), double(map.walls[next].y)};
        edges.push_back({a, b});
        box.x1 = std::min({box.x1, a.x, b.x}), box.y1 = std::min({box.y1, a.y, b.y});
        box.x2 = std::max({box.x2, a.x, b.x}), box.y2 = std::max({box.y2, a.y, b.y});
    }
    return edges;
}

// p lies strictly inside the edges (odd crossings, off every edge).
bool strictlyInside(const std::vector<std::pair<Point2, Point2>>& edges, Point2 p) {
    bool in = false;
    for (const auto& [a, b] : edges) {
        if (pointOnSegment(p, a, b)) return false;
        if ((a.y > p.y) != (b.y > p.y) && a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y) > p.x) in = !in;
    }
    return in;
}

// The open plans of two sectors overlap (more than along shared edges): two edges cross inside
// both, or a point just inside one edge of either lies strictly inside the other. Only edges
// within the other's box can do either.
bool plansOverlap(const std::vector<std::pair<Point2, Point2>>& s, const Box2& sBox,
                  const std::vector<std::pair<Point2, Point2>>& t, const Box2& tBox) {
    auto within = [](Point2 a, Point2 b, const Box2& box) {
        return !(std::max(a.x, b.x) < box.x1 || std::min(a.x, b.x) > box.x2 || std::max(a.y, b.y) < box.y1 ||
                 std::min(a.y, b.y) > box.y2);
    };
    std::vector<std::pair<Point2, Point2>> nearT, nearS;
    for (const auto& e : s)
        if (within(e.first, e.second, tBox)) nearT.push_back(e);
    for (const auto& e : t)
        if (within(e.first, e.second, sBox)) nearS.push_back(e);
    for (const auto& [a, b] : nearT) {
        for (const auto& [c, d] : nearS) {
            if (boxesApart(a, b, c, d)) continue;
            // A proper crossing: the end points of each strictly on both sides of the other.
            const double c1 = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            const double c2 = (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x);
            const double c3 = (d.x - c.x) * (a.y - c.y) - (d.y - c.y) * (a.x - c.x);
            const double c4 = (d.x - c.x) * (b.y - c.y) - (d.y - c.y) * (b.x - c.x);
            if (((c1 > 0 && c2 < 0) || (c1 < 0 && c2 > 0)) && ((c3 > 0 && c4 < 0) || (c3 < 0 && c4 > 0)))
                return true;
        }
    }
    // Interior lies left of every edge: a point a hair to the left of each edge's middle.
    auto probes = [](const std::vector<std::pair<Point2, Point2>>& edges,
                     const std::vector<std::pair<Point2, Point2>>& other, const Box2& box) {
        for (const auto& [a, b] : edges) {
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            if (!(len > 0.0)) continue;
            const double hair = std::min(0.01, len / 4);
            const Point2 p{(a.x + b.x) / 2 - (b.y - a.y) / len * hair, (a.y + b.y) / 2 + (b.x - a.x) / len * hair};
            if (p.x <= box.x1 || p.x >= box.x2 || p.y <= box.y1 || p.y >= box.y2) continue;
            if (strictlyInside(other, p)) return true;
        }
        return false;
    };
    return probes(nearT, t, tBox) || probes(nearS, s, sBox);
}

// How far a floor's (mode 0) or ceiling's (mode 1) back plane may reach: to the highest ceiling
// point of a sector that lies wholly under this one's floor (or the lowest floor point of one
// wholly over its ceiling) where their plans overlap: a room over a room, as Build allows.
// `reach` is left as it is when no such sector overlaps.
void limitByOverlaps(const SectorMap& map, int sector, bool floor, const PlanIndex& index, double& reach) {
    const int count = std::min({sectorCount(map), int(index.boxes.size()), int(index.ranges.size())});
    if (sector >= count) return;
    const HeightRange& own = index.ranges[sector];
    const Box2& box = index.boxes[sector];
    std::vector<std::pair<Point2, Point2>> mine;
    for (int t = 0; t < count; ++t) {
        if (t == sector) continue;
        const HeightRange& other = index.ranges[t];
        if (!other.valid) continue;
        const bool apart = floor ? other.ceilMin >= own.floorMax : other.floorMax <= own.ceilMin;
        if (!apart) continue;
        const double bound = floor ? other.ceilMin : other.floorMax;
        if (floor ? !(bound < reach) : !(bound > reach)) continue;
        const Box2& tb = index.boxes[t];
        if (!(tb.x1 < box.x2 && box.x1 < tb.x2 && tb.y1 < box.y2 && box.y1 < tb.y2)) continue;
        Box2 unused;
        if (mine.empty()) mine = sectorEdges(map, sector, unused);
        const std::vector<std::pair<Point2, Point2>> theirs = sectorEdges(map, t, unused);
        if (mine.empty() || theirs.empty()) continue;
        if (plansOverlap(mine, box, theirs, tb)) reach = bound;
    }
}

// A round hole (a pillar of many corners) is cut out of the floor or ceiling by a diagonal from
// each of its corners, and with a neighbouring hole in front of it those diagonals meet in a fan
// of slivers at one corner of the neighbour, a few degrees or less apart: map compilers leave an
// empty column where such slivers meet. Where what lies inside the hole is solid at the brush's
// heights, the hole is cut out along chords through every few of its corners instead, which
// needs few, wide diagonals; the brush then reaches into the hole only where it is solid anyway.
constexpr size_t kCoarseCorners = 48;     // holes with fewer corners are left as they are
constexpr double kCoarseTurnDegrees = 40.0;  // the least turn between two kept corners

// Signed twice the area of the outline (positive counter-clockwise in plan).
double twiceArea(const std::vector<Vertex>& v) {
    double sum = 0.0;
    for (size_t i = 0, n = v.size(); i < n; ++i)
        sum += v[i].pos.x * v[(i + 1) % n].pos.y - v[(i + 1) % n].pos.x * v[i].pos.y;
    return sum;
}

// True when everything inside the hole loop is solid at the heights of sector's floor (mode 0)
// or ceiling (mode 1) brush: the loop's walls all face the void or all face one sector, and that
// sector and every sector with a wall inside the loop have their floor above this floor
// everywhere (their ceiling below this ceiling), so that the brush's faces there are hidden in
// their brushes; what no sector covers is the void.
bool holeSolidInside(const SectorMap& map, int sector, const Loop& loop, const std::vector<Vertex>& hole,
                     int mode, const PlanIndex* index) {
    const int walls = wallCount(map);
    int facing = -2;
    for (uint16_t w : loop.walls) {
        if (w >= walls) return false;
        const int next = map.walls[w].nextSector;
        if (facing != -2 && next != facing) return false;
        facing = next;
    }
    auto range = [&](int s) {
        return index && size_t(s) < index->ranges.size() ? index->ranges[size_t(s)] : sectorHeightRange(map, s);
    };
    const HeightRange own = range(sector);
    if (!own.valid) return false;
    // Heights grow downwards.
    auto solidAtOwnHeights = [&](int s) {
        const HeightRange other = range(s);
        return other.valid && (mode == 0 ? other.floorMax < own.floorMin : other.ceilMin > own.ceilMax);
    };
    if (facing == sector || (facing >= 0 && (!validSector(map, facing) || !solidAtOwnHeights(facing))))
        return false;
    std::vector<std::pair<Point2, Point2>> edges;
    Box2 box{1e300, 1e300, -1e300, -1e300};
    for (size_t i = 0; i < hole.size(); ++i) {
        const Point2 a = hole[i].pos, b = hole[(i + 1) % hole.size()].pos;
        edges.push_back({a, b});
        box.x1 = std::min(box.x1, a.x), box.y1 = std::min(box.y1, a.y);
        box.x2 = std::max(box.x2, a.x), box.y2 = std::max(box.y2, a.y);
    }
    for (int s = 0; s < sectorCount(map); ++s) {
        if (s == facing) continue;
        int first = 0, end = 0;
        sectorWalls(map, s, first, end);
        for (int w = first; w < end; ++w) {
            const Point2 p{double(map.walls[w].x), double(map.walls[w].y)};
            if (p.x <= box.x1 || p.x >= box.x2 || p.y <= box.y1 || p.y >= box.y2) continue;
            if (!strictlyInside(edges, p)) continue;
            if (s == sector || !solidAtOwnHeights(s)) return false;
            break;
        }
    }
    return true;
}

// The hole through every few of its corners (see kCoarseTurnDegrees) when it is a round loop of
// many corners whose inside is solid (holeSolidInside): each dropped corner lies strictly beyond
// the chord that replaces it, so the chords run inside the hole (the small dents that whole-unit
// corners give a round outline stay inside too), and the kept corners make a convex loop. The
// new edges show no surface, being hidden in that solid. Left as it is otherwise.
void coarsenHole(const SectorMap& map, int sector, const Loop& loop, std::vector<Vertex>& hole, int mode,
                 const PlanIndex* index) {
    const size_t n = hole.size();
    if (n < kCoarseCorners || loop.walls.size() != n) return;
    const double area = twiceArea(hole);
    if (!(std::fabs(area) > 0.0)) return;
    const double way = area > 0 ? 1.0 : -1.0;  // the sign of the loop's turns
    auto cross = [](Point2 a, Point2 b, Point2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
    // The turn at each corner in degrees, counted the way the loop runs.
    std::vector<double> turn(n);
    double total = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const Point2 a = hole[(i + n - 1) % n].pos, b = hole[i].pos, c = hole[(i + 1) % n].pos;
        const double dot = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y);
        turn[i] = way * std::atan2(cross(a, b, c), dot) * 180.0 / geomPi;
        total += turn[i];
    }
    // Once around, no more: a loop that winds further or folds back is no round hole.
    if (!(std::fabs(total - 360.0) < 1.0)) return;
    std::vector<size_t> kept = {0};
    double since = 0.0;
    for (size_t i = 1; i < n; ++i) {
        since += turn[i];
        if (since >= kCoarseTurnDegrees) kept.push_back(i), since = 0.0;
    }
    // The last chord closes on corner 0; a stretch too short to turn is joined to the one before.
    if (since + turn[0] < kCoarseTurnDegrees && kept.size() > 3) kept.pop_back();
    if (kept.size() < 3 || kept.size() == n) return;
    for (size_t k = 0; k < kept.size(); ++k) {
        const size_t a = kept[k], b = k + 1 < kept.size() ? kept[k + 1] : n;
        const Point2 pa = hole[a].pos, pb = hole[b % n].pos;
        for (size_t i = a + 1; i < b; ++i)
            if (!(way * cross(pa, pb, hole[i].pos) < 0.0)) return;
        const Point2 pc = hole[(k + 2 < kept.size() ? kept[k + 2] : kept[(k + 2) % kept.size()])].pos;
        if (!(way * cross(pa, pb, pc) > 0.0)) return;
    }
    if (!holeSolidInside(map, sector, loop, hole, mode, index)) return;
    std::vector<Vertex> coarse;
    for (size_t k = 0; k < kept.size(); ++k) {
        Vertex v = hole[kept[k]];
        const size_t next = k + 1 < kept.size() ? kept[k + 1] : n;
        if (next != kept[k] + 1) v.side = Surface{};
        coarse.push_back(v);
    }
    logPrint(3, "Sector[%i]: hole of %i corners cut out through %i of them", sector, int(n), int(coarse.size()));
    hole = std::move(coarse);
}

}  // namespace

int visibleWall(int loop, int vertex, const std::vector<Shape>& polygons, Point2 direction) {
    logPrint(2, "[[visibleWall]]");
    int best = -1;
    if (loop >= 0 && loop < static_cast<int>(polygons.size()) && vertex >= 0 &&
        vertex < static_cast<int>(polygons[loop].vertices.size())) {
        const std::vector<Vertex>& outer = polygons[0].vertices;
        const int n = static_cast<int>(outer.size());
        const Point2 p = polygons[loop].vertices[vertex].pos;

        Box2 box;
        shapeBounds(polygons[0], &box, nullptr);
        double reach = std::sqrt((box.x1 - box.x2) * (box.x1 - box.x2) +
                                 (box.y1 - box.y2) * (box.y1 - box.y2));
        Segment ray = makeSegment(p, {p.x + reach * direction.x, p.y + reach * direction.y});

        double bestDistance = reach;
        for (int j = 0; j < n; ++j) {
            Point2 a = outer[j].pos, b = outer[(j + 1) % n].pos;
            if (!((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) > 0)) continue;
            if (boxesApart(ray.p1, ray.p2, a, b)) continue;
            Segment edge = makeSegment(a, b);
            if (pointsEqual(edge.dir, direction)) continue;
            Point2 hit;
            if (segmentsIntersect(ray, edge, true, &hit)) {
                double d = distance(p, hit);
                if (d <= bestDistance) {
                    best = j;
                    bestDistance = d;
                }
            }
        }

        for (int j = 0; j < n; ++j) {
            if (loop == 0 && (vertex == j || vertex == (j + 1) % n || vertex == (n + j - 1) % n))
                continue;
            if (!pointOnSegment(p, outer[j].pos, outer[(j + 1) % n].pos)) continue;
            if (best == -1) {
                logPrint(2, "Vertex[%i] in loop[%i] is located on top of wall[%i]", vertex, loop, j);
            } else if (j == (n + best - 1) % n) {
                logPrint(2, "Vertex[%i] in loop[%i] is located on pre-wall[%i], using wall[%i] instead",
                         vertex, loop, best, j);
            }
            best = j;
            break;
        }
    }
    if (best == -1) logPrint(-2, "No visible wall from Vertex[%i] (in loop[%i])", vertex, loop);
    logPrint(2, "//");
    return best;
}

int visiblePoint(int loop, int vertex, const std::vector<Shape>& polygons, int loopCount, int wall,
                 int64_t* work) {
    logPrint(2, "[[visiblePoint]]");
    const int n = polygons.empty() ? 0 : static_cast<int>(polygons[0].vertices.size());
    if (wall < 0 || wall >= n) {
        logPrint(2, "No visible wall for vertex[%i] in loop[%i]//", vertex, loop);
        return -1;
    }
    if (loop < 0 || loop >= static_cast<int>(polygons.size()) || vertex < 0 ||
        vertex >= static_cast<int>(polygons[loop].vertices.size())) {
        logPrint(2, "//");
        return -1;
    }
    loopCount = std::clamp(loopCount, 0, static_cast<int>(polygons.size()));

    const std::vector<Vertex>& outer = polygons[0].vertices;
    const int m = static_cast<int>(polygons[loop].vertices.size());
    const Point2 t0 = outer[wall].pos, t1 = outer[(wall + 1) % n].pos;
    const Point2 p = polygons[loop].vertices[vertex].pos;
    const int vNext = (vertex + 1) % m, vPrev = (m + vertex - 1) % m;

    int best = -1;
    double bestLength = searchRadius;
    if (work) *work += n;
    for (int i = 0; i < n; ++i) {
        int c = (wall + i) % n;
        if (loop == 0 && (c == vertex || c == vNext || c == vPrev)) continue;
        Point2 q = outer[c].pos;
        if (!pointInTriangle(q, t0, t1, p)) continue;
        Point2 prevQ = outer[(n + c - 1) % n].pos, nextQ = outer[(c + 1) % n].pos;
        double corner = angleAt(nextQ, q, prevQ, 360);
        double toward = wrapAngle(heading(q, p) - heading(q, prevQ), 360);
        if (!(toward >= corner)) continue;
        Segment channel = makeSegment(p, q);
        // Only a shorter channel can win, so the costly blocking test is left for those.
        if (!(channel.length < bestLength)) continue;
        bool blocked = false;
        for (int k = 0; k < loopCount && !blocked; ++k) {
            const std::vector<Vertex>& poly = polygons[k].vertices;
            const int count = static_cast<int>(poly.size());
            if (work) *work += count;
            for (int e = 0; e < count; ++e) {
                const Point2 a = poly[e].pos, b = poly[(e + 1) % count].pos;
                if (boxesApart(p, q, a, b)) continue;
                if (segmentsIntersect(channel, makeSegment(a, b), false)) {
                    blocked = true;
                    break;
                }
            }
        }
        if (blocked) continue;
        best = c;
        bestLength = channel.length;
    }
    logPrint(2, "//");
    return best;
}

PlanIndex planIndex(const SectorMap& map) {
    PlanIndex index;
    const int count = sectorCount(map);
    index.boxes.resize(count);
    index.ranges.resize(count);
    for (int s = 0; s < count; ++s) {
        sectorEdges(map, s, index.boxes[s]);
        index.ranges[s] = sectorHeightRange(map, s);
        const HeightRange& r = index.ranges[s];
        if (!r.valid) continue;
        index.lowest = index.extremes ? std::max(index.lowest, r.floorMax) : r.floorMax;
        index.highest = index.extremes ? std::min(index.highest, r.ceilMin) : r.ceilMin;
        index.extremes = true;
    }
    return index;
}

bool insideSector(const SectorMap& map, int sector, Point2 p) {
    if (!validSector(map, sector)) return false;
    int first = 0, end = 0;
    sectorWalls(map, sector, first, end);
    bool in = false;
    for (int w = first; w < end; ++w) {
        const int next = map.walls[w].pt2;
        if (next < 0 || next >= wallCount(map)) continue;
        const Point2 a{double(map.walls[w].x), double(map.walls[w].y)};
        const Point2 b{double(map.walls[next].x), double(map.walls[next].y)};
        if (pointOnSegment(p, a, b)) return false;
        if ((a.y > p.y) != (b.y > p.y) && a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y) > p.x) in = !in;
    }
    return in;
}

HeightRange sectorHeightRange(const SectorMap& map, int sector) {
    HeightRange r;
    if (!validSector(map, sector)) return r;
    const Sector& s = map.sectors[sector];
    const Segment floorLine = hingeLine(s, s.floor), ceilingLine = hingeLine(s, s.ceiling);
    r.ceilMin = r.ceilMax = s.ceiling.z;
    r.floorMin = r.floorMax = s.floor.z;
    r.valid = true;
    if (s.floor.slope == 0.0 && s.ceiling.slope == 0.0) return r;
    int first = 0, end = 0;
    sectorWalls(map, sector, first, end);
    for (int w = first; w < end; ++w) {
        Point2 p{double(map.walls[w].x), double(map.walls[w].y)};
        if (s.floor.slope != 0.0) {
            int h = heightAt(floorLine, s.floor.z, s.floor.slope, p);
            if (h > r.floorMax) r.floorMax = h;
            else if (h < r.floorMin) r.floorMin = h;
        }
        if (s.ceiling.slope != 0.0) {
            int h = heightAt(ceilingLine, s.ceiling.z, s.ceiling.slope, p);
            if (h < r.ceilMin) r.ceilMin = h;
            else if (h > r.ceilMax) r.ceilMax = h;
        }
    }
    return r;
}

void buildAreaPlanes(const SectorMap& map, int sector, Area& area, int mode, const PlanIndex* index) {
    if (!validSector(map, sector)) return;
    const Sector& s = map.sectors[sector];
    const bool floor = mode == 0;
    const Plane& plane = floor ? s.floor : s.ceiling;
    const Segment line = hingeLine(s, plane);
    AreaPlane& surfacePlane = floor ? area.top : area.bottom;
    AreaPlane& backPlane = floor ? area.bottom : area.top;
    const int thickness = floor ? planeThickness : -planeThickness;

    int first = 0, end = 0;
    sectorWalls(map, sector, first, end);

    HeightRange own = sectorHeightRange(map, sector);
    int extreme = floor ? own.floorMax : own.ceilMin;
    for (int w = first; w < end; ++w) {
        int next = map.walls[w].nextSector;
        if (next == -1 || !validSector(map, next)) continue;
        HeightRange other = sectorHeightRange(map, next);
        if (floor && other.floorMax > extreme) extreme = other.floorMax;
        if (!floor && other.ceilMin < extreme) extreme = other.ceilMin;
    }

    // The planes pass through the hinge's two points. A hinge that scaling shrank to one point
    // (a first wall shorter than an output unit) would give three collinear points; its second
    // point is then the first wall start elsewhere. Such a hinge has no direction, so the
    // surface is level (heightAt gives z), as sectorHeightRange reports it.
    Point2 p2 = line.p2;
    if (pointsEqual(line.p1, line.p2)) {
        for (int w = first; w < end; ++w) {
            Point2 p{double(map.walls[w].x), double(map.walls[w].y)};
            if (pointsEqual(p, line.p1)) continue;
            p2 = p;
            break;
        }
    }

    // Third point: the first wall start off the hinge's line, judged by its angle seen from p2.
    // Seen from the far end of a long hinge, every start near line.p1 looks in line; then the
    // start farthest from the line is taken (the last wall's start when all lie on it), so the
    // three points span the sector instead of lying all but in line.
    Point2 p3 = p2;
    if (end > first) {
        const Wall& last = map.walls[end - 1];
        p3 = {double(last.x), double(last.y)};
    }
    bool found = false;
    for (int w = first; w < end; ++w) {
        Point2 p{double(map.walls[w].x), double(map.walls[w].y)};
        if (pointsEqual(p, line.p1) || pointsEqual(p, p2)) continue;
        // On the line in either direction: folded by 180, the angle of a start a hair off the
        // line lies near 0, or just under 180 when it lies beyond line.p1.
        const double angle = angleAt(line.p1, p2, p, 180);
        if (isZero(angle) || isZero(180.0 - angle)) continue;
        p3 = p;
        found = true;
        break;
    }
    if (!found) {
        // Twice the area of the triangle (line.p1, p2, p): the distance from the line times its
        // length. Plan coordinates are whole numbers, so 0 means exactly on the line.
        auto offLine = [&](Point2 p) {
            return std::fabs((p2.x - line.p1.x) * (p.y - line.p1.y) -
                             (p2.y - line.p1.y) * (p.x - line.p1.x));
        };
        double farthest = offLine(p3);
        for (int w = first; w < end; ++w) {
            Point2 p{double(map.walls[w].x), double(map.walls[w].y)};
            if (offLine(p) > farthest) farthest = offLine(p), p3 = p;
        }
    }

    // A sloped surface through a hinge of whole length takes its third point on the hinge's
    // normal, far enough that the whole-unit height the file holds there tilts the plane by
    // less than 0.05 units anywhere in the sector, and its height unrounded: a start close to
    // the hinge with a rounded height would tilt the plane by up to half a unit over that
    // short distance.
    double z3 = plane.z;
    if (plane.slope != 0.0) {
        const double d = (line.a * p3.x + line.b * p3.y + line.c) / std::sqrt(line.a * line.a + line.b * line.b);
        if (std::isfinite(d) && std::isfinite(plane.z - plane.slope * d)) z3 = plane.z - plane.slope * d;
    }
    if (plane.slope != 0.0 && !pointsEqual(line.p1, line.p2) && std::isfinite(plane.slope)) {
        const double dx = line.p2.x - line.p1.x, dy = line.p2.y - line.p1.y;
        const double hinge = std::sqrt(dx * dx + dy * dy);
        double reach = 64.0;  // farthest wall start from the hinge's line
        for (int w = first; w < end; ++w) {
            const double d = std::fabs(dx * (map.walls[w].y - line.p1.y) - dy * (map.walls[w].x - line.p1.x)) / hinge;
            if (d > reach) reach = d;
        }
        // k steps of the whole normal (-dy, dx), hinge long each, reach 10 times that far; of
        // the next 256 steps the one whose height lies nearest a whole number is taken.
        const double nearest = std::ceil(10.0 * reach / hinge);
        double bestError = 2.0;
        for (int i = 0; i < 256; ++i) {
            const double k = nearest + i;
            // On whole units (a hinge of its own need not lie on them), the height exact there.
            const Point2 far{std::round(line.p1.x - k * dy), std::round(line.p1.y + k * dx)};
            const double d = (line.a * far.x + line.b * far.y + line.c) / hinge;
            const double z = static_cast<double>(plane.z) - plane.slope * d;
            // Kept well inside the file's 32-bit whole numbers; a sector too near their limits
            // keeps the wall start and its unrounded height.
            if (!(std::fmax(std::fabs(far.x), std::fmax(std::fabs(far.y), std::fabs(z))) < kFarLimit)) break;
            const double error = std::fabs(z - std::round(z));
            if (!(error < bestError)) continue;
            bestError = error;
            p3 = far;
            z3 = z;
        }
    }

    // Heights as doubles: an extreme near the int limits must not overflow with the thickness.
    // Where another sector lies under this floor or over this ceiling in the same plan, the
    // back plane stops at its ceiling or floor; one unit thick at least, to stay a solid.
    // The back plane reaches past the map's lowest floor (or highest ceiling), so that every
    // floor brush ends on one plane and every ceiling brush on another: a map compiler then
    // meets one plane under the level instead of a floor's depth under each sector, which
    // makes its clipping hulls much cheaper.
    const PlanIndex measured = index ? PlanIndex{} : planIndex(map);
    const PlanIndex& plan = index ? *index : measured;
    double backZ = static_cast<double>(extreme) + thickness;
    if (plan.extremes) backZ = static_cast<double>(floor ? plan.lowest : plan.highest) + thickness;
    if (floor) backZ = std::max(backZ, double(extreme) + thickness);
    else backZ = std::min(backZ, double(extreme) + thickness);
    limitByOverlaps(map, sector, floor, plan, backZ);
    if (floor) backZ = std::max(backZ, double(own.floorMax) + 1.0);
    else backZ = std::min(backZ, double(own.ceilMin) - 1.0);
    backPlane.pts[0] = {line.p1.x, line.p1.y, backZ};
    backPlane.pts[1] = {p2.x, p2.y, backZ};
    backPlane.pts[2] = {p3.x, p3.y, backZ};
    surfacePlane.pts[0] = {line.p1.x, line.p1.y, double(plane.z)};
    surfacePlane.pts[1] = {p2.x, p2.y, double(plane.z)};
    surfacePlane.pts[2] = {p3.x, p3.y, z3};

    // The top plane's points run counter-clockwise, the bottom plane's clockwise (y up).
    if (planeCorner(area.top) > 180) std::swap(area.top.pts[1], area.top.pts[2]);
    if (planeCorner(area.bottom) < 180) std::swap(area.bottom.pts[1], area.bottom.pts[2]);
    widenMiddleCorner(area.top);
    widenMiddleCorner(area.bottom);
}

int sector2Area(const SectorMap& map, int sector, Area& area, int mode, const PlanIndex* index) {
    logPrint(2, "[[sector2Area]]");
    if (!validSector(map, sector)) {
        logPrint(2, "//");
        return 0;
    }

    std::vector<Shape> polygons;
    {
        SectorLoops record;
        loopIsolate(map, sector, record);
        polygons.reserve(record.loops.size());
        for (const Loop& loop : record.loops) {
            polygons.push_back(Shape{loopPolygon(map, loop, mode)});
            if (polygons.size() > 1) coarsenHole(map, sector, loop, polygons.back().vertices, mode, index);
        }
        loopsClear(record);
    }
    // A sector without walls still has an (empty) outline, so index 0 always exists.
    if (polygons.empty()) polygons.emplace_back();
    const int loopCount = static_cast<int>(polygons.size());

    int result = 0;
    for (int i = 1; i < loopCount; ++i) {
        logPrint(3, "Merging loop[" + std::to_string(i) + "] to outer loop");
        const std::vector<Vertex>& hole = polygons[i].vertices;
        // A loop whose walls all lay outside the wall array has nothing to merge.
        if (hole.empty()) continue;
        std::vector<Vertex>& outer = polygons[0].vertices;
        const int n = static_cast<int>(outer.size());
        const Point2 p = hole[0].pos;

        int connect = -1;
        for (int j = 0; j < n; ++j) {
            if (onEdgeQuick(p, outer[j].pos, outer[(j + 1) % n].pos)) {
                logPrint(2, "Loop[%i] in sector[%i] overlaps with outerLoop", i, sector);
                connect = j;
                break;
            }
        }
        if (connect == -1) {
            int w = visibleWall(i, 0, polygons, {1, 0});
            connect = visiblePoint(i, 0, polygons, loopCount, w);
            if (connect == -1) {
                logPrint(-2, "Failed to merge innerLoop[%i] in sector[%i]", i, sector);
                result = 1;
                break;
            }
        }

        const int m = static_cast<int>(hole.size());
        logPrint(3, "Connecting innerloop[%i] to outerloop starting at %i", i, connect);
        logPrint(3, "Innerloop   : %i vertices", n);
        logPrint(3, "First split : %i vertices", connect + 1);
        logPrint(3, "Second split: %i vertices", n - connect - 1);
        logPrint(3, "Insert      : %i vertices", m);

        // Outline up to the connecting vertex, around the hole and back to its first vertex,
        // then the connecting vertex again and the rest of the outline.
        std::vector<Vertex> merged;
        merged.reserve(static_cast<size_t>(n) + m + 2);
        merged.insert(merged.end(), outer.begin(), outer.begin() + connect + 1);
        merged.insert(merged.end(), hole.begin(), hole.end());
        merged.push_back(hole[0]);
        merged.insert(merged.end(), outer.begin() + connect, outer.end());
        outer = std::move(merged);
    }

    if (result == 0) {
        logPrint(3, "Cleaning area for sector[%i]", sector);
        if (!cleanShape(polygons[0])) {
            logPrint(-3, "Sector[%i] doesn't have enough walls to process", sector);
            result = -1;
        } else {
            logPrint(3, "Copying outer loop");
            area.shapes.assign(1, polygons[0]);
            area.sector = sector;
            buildAreaPlanes(map, sector, area, mode, index);
            const Plane& plane = mode == 0 ? map.sectors[sector].floor : map.sectors[sector].ceiling;
            area.top.surf = mode == 0 ? plane.surface : Surface{};
            area.bottom.surf = mode == 0 ? Surface{} : plane.surface;
        }
    }

    logPrint(2, "//");
    return result;
}

int sectorAreaPieces(const SectorMap& map, int sector, Area& area, int mode, bool& complete,
                     const PlanIndex* index) {
    complete = false;
    if (!validSector(map, sector)) return 0;
    std::vector<Shape> loops;
    SectorLoops record;
    loopIsolate(map, sector, record);
    for (const Loop& loop : record.loops) loops.push_back(Shape{loopPolygon(map, loop, mode)});
    loopsClear(record);
    std::vector<Shape> pieces = convexPieces(loops, &complete);
    if (pieces.empty()) return 0;
    area.shapes = std::move(pieces);
    area.sector = sector;
    buildAreaPlanes(map, sector, area, mode, index);
    const Plane& plane = mode == 0 ? map.sectors[sector].floor : map.sectors[sector].ceiling;
    area.top.surf = mode == 0 ? plane.surface : Surface{};
    area.bottom.surf = mode == 0 ? Surface{} : plane.surface;
    return static_cast<int>(area.shapes.size());
}

int sectorTrapezoids(const SectorMap& map, int sector, Area& area, int mode, const PlanIndex* index) {
    if (!validSector(map, sector)) return 0;
    struct Edge {
        Point2 a, b;  // a.x < b.x
        Surface side;
    };
    std::vector<Edge> edges;
    std::vector<double> xs;
    {
        SectorLoops record;
        loopIsolate(map, sector, record);
        for (const Loop& loop : record.loops) {
            const std::vector<Vertex> v = loopPolygon(map, loop, mode);
            for (size_t i = 0; i < v.size(); ++i) {
                const Point2 a = v[i].pos, b = v[(i + 1) % v.size()].pos;
                if (!std::isfinite(a.x + a.y + b.x + b.y)) return 0;
                xs.push_back(a.x);
                if (a.x == b.x) continue;  // vertical edges bound no strip
                edges.push_back(a.x < b.x ? Edge{a, b, v[i].side} : Edge{b, a, v[i].side});
            }
        }
    }
    // A last resort for the odd real sector, bounded so that a huge or tangled outline cannot
    // turn it into minutes of work and millions of slivers: at most 1024 edges, and at most four
    // breaks (corners and crossings) per edge.
    constexpr size_t kMostEdges = 1024;
    if (edges.empty() || edges.size() > kMostEdges) return 0;
    // Crossings of two edges are breaks too, so that the edges keep their order within a strip.
    for (size_t i = 0; i < edges.size(); ++i) {
        for (size_t j = i + 1; j < edges.size(); ++j) {
            const Edge& e = edges[i];
            const Edge& f = edges[j];
            if (boxesApart(e.a, e.b, f.a, f.b)) continue;
            Point2 hit;
            if (segmentsIntersect(makeSegment(e.a, e.b), makeSegment(f.a, f.b), false, &hit)) xs.push_back(hit.x);
        }
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    if (xs.size() > 4 * edges.size() + 16) return 0;
    auto yAt = [](const Edge& e, double x) {
        if (x <= e.a.x) return e.a.y;
        if (x >= e.b.x) return e.b.y;
        return e.a.y + (x - e.a.x) * (e.b.y - e.a.y) / (e.b.x - e.a.x);
    };

    std::vector<Shape> pieces;
    for (size_t k = 0; k + 1 < xs.size(); ++k) {
        const double x0 = xs[k], x1 = xs[k + 1], mid = (x0 + x1) / 2;
        std::vector<const Edge*> span;
        for (const Edge& e : edges)
            if (e.a.x <= x0 && e.b.x >= x1) span.push_back(&e);
        std::sort(span.begin(), span.end(), [&](const Edge* l, const Edge* r) { return yAt(*l, mid) < yAt(*r, mid); });
        // Even-odd: the strip is inside between the first and second edge, the third and fourth...
        for (size_t i = 0; i + 1 < span.size(); i += 2) {
            const Edge& low = *span[i];
            const Edge& high = *span[i + 1];
            // Interior left of every edge (x right, y up): along the lower edge eastwards, up,
            // along the upper edge westwards, down.
            Shape piece;
            piece.vertices = {Vertex{{x0, yAt(low, x0)}, low.side}, Vertex{{x1, yAt(low, x1)}, Surface{}},
                              Vertex{{x1, yAt(high, x1)}, high.side}, Vertex{{x0, yAt(high, x0)}, Surface{}}};
            if (cleanShape(piece)) pieces.push_back(std::move(piece));
        }
    }
    if (pieces.empty()) return 0;
    area.shapes = std::move(pieces);
    area.sector = sector;
    buildAreaPlanes(map, sector, area, mode, index);
    const Plane& plane = mode == 0 ? map.sectors[sector].floor : map.sectors[sector].ceiling;
    area.top.surf = mode == 0 ? plane.surface : Surface{};
    area.bottom.surf = mode == 0 ? Surface{} : plane.surface;
    return static_cast<int>(area.shapes.size());
}

void setFlatPlanes(Area& area, double zTop, double zBottom) {
    area.top.pts[0] = Point3{1, -1, zTop};
    area.top.pts[1] = Point3{1, 0, zTop};
    area.top.pts[2] = Point3{0, 0, zTop};
    area.top.surf = Surface{};
    area.bottom.pts[0] = Point3{0, 0, zBottom};
    area.bottom.pts[1] = Point3{1, 0, zBottom};
    area.bottom.pts[2] = Point3{0, -1, zBottom};
    area.bottom.surf = Surface{};
}
