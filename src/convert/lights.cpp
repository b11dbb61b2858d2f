#include "convert/lights.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "convert/start.h"
#include "sectors/sectormap.h"
#include "support/geometry.h"
#include "support/log.h"
#include "support/settings.h"

namespace {

constexpr double kGrid = 48.0;        // spacing of the lights over a floor
constexpr double kMostAcross = 64.0;  // grid lines across one floor piece at most
constexpr double kInside = 8.0;       // least distance of a grid light from a piece's edges
constexpr double kReach = 48.0;       // a floor point farther than this from every light gets one
constexpr double kLowestRoom = 16.0;  // no light in a room lower than this
constexpr double kHighest = 24.0;     // a light is at most this high above the floor
// The mean floor light wanted for a fully bright sector, and the distance at which a light fades
// out: short, so that a room's light stays in the room, as a sector's does in its source.
constexpr double kTarget = 110.0;
constexpr double kFade = 64.0;
constexpr double kMostValue = 1000.0;  // a light's value at most
constexpr double kSample = 16.0;       // spacing of the floor samples that set the value
// Brightness goes in squared: a source's darker sectors look darker than their number says.
constexpr double kGamma = 2.3;
constexpr float kDimmest = 1.0f / 16.0f;

// Signed distance of p from the convex outline's nearest edge (positive inside: interior left
// of every edge); negative infinity for an empty outline.
double insideBy(const Shape& shape, Point2 p) {
    const size_t n = shape.vertices.size();
    if (n < 3) return -INFINITY;
    double least = INFINITY;
    for (size_t i = 0; i < n; ++i) {
        const Point2 a = shape.vertices[i].pos, b = shape.vertices[(i + 1) % n].pos;
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (!(len > 0)) continue;
        const double c = ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / len;
        least = std::min(least, c);
    }
    return least;
}

Point2 centreOf(const Shape& shape) {
    Point2 c{0, 0};
    for (const Vertex& v : shape.vertices) c.x += v.pos.x, c.y += v.pos.y;
    const double n = double(shape.vertices.size());
    return {c.x / n, c.y / n};
}

struct SectorLights {
    const SectorMap& map;
    int sector;
    Segment hinge;
    std::vector<Point2> placed;
    std::vector<double> above;     // each light's height over the floor
    std::vector<size_t> entities;  // each light's entity

    // Adds a light above p when the room there is high enough; false when it is not. Its value
    // is set by finish().
    bool add(SectorMap& out, Point2 p) {
        const Sector& s = map.sectors[size_t(sector)];
        double floor = heightAt(hinge, s.floor.z, s.floor.slope, p);
        // A lift's light stands over its raised floor, where the level starts it.
        if (s.mover >= 0 && size_t(s.mover) < map.movers.size() && map.movers[size_t(s.mover)].floor)
            floor = std::min(floor, double(map.movers[size_t(s.mover)].zTop));
        const double ceiling = heightAt(hinge, s.ceiling.z, s.ceiling.slope, p);
        const double room = floor - ceiling;  // model heights grow downwards
        if (!(room >= kLowestRoom)) return false;
        const double up = std::min(room / 2.0, kHighest);
        Entity e;
        e.x = p.x;
        e.y = -p.y;
        e.z = -(floor - up);
        e.classname = mapAddName(out, "light");
        entities.push_back(out.entities.size());
        out.entities.push_back(std::move(e));
        placed.push_back(p);
        above.push_back(up);
        return true;
    }

    bool covered(Point2 p) const {
        for (const Point2& q : placed)
            if (std::hypot(q.x - p.x, q.y - p.y) <= kReach) return true;
        return false;
    }

    // The light a floor point gets from the sector's lights at value 1 each, as the light tool
    // computes it without shadows: linear fade over kFade units, half of it scaled by the cosine
    // of the incidence.
    double gathered(Point2 p) const {
        double sum = 0.0;
        for (size_t i = 0; i < placed.size(); ++i) {
            const double d = std::hypot(std::hypot(placed[i].x - p.x, placed[i].y - p.y), above[i]);
            if (d >= kFade) continue;
            const double cosine = d > 0.0 ? above[i] / d : 1.0;
            sum += (1.0 - d / kFade) * (0.5 + 0.5 * cosine);
        }
        return sum;
    }

    // Gives every light the same value, chosen so that the mean light over the sector's floor
    // (sampled on a grid over its pieces) is kTarget x brightness^kGamma: a narrow sector, which
    // holds fewer lights per floor unit, is then as bright as a wide one of the same brightness.
    void finish(SectorMap& out, const std::vector<Shape>& shapes) {
        if (placed.empty()) return;
        double total = 0.0;
        int samples = 0;
        for (const Shape& shape : shapes) {
            if (shape.vertices.size() < 3) continue;
            Box2 box;
            Point2 size;
            shapeBounds(shape, &box, &size);
            if (!std::isfinite(size.x) || !std::isfinite(size.y)) continue;
            const double step = std::max(kSample, std::max(size.x, size.y) / kMostAcross);
            bool any = false;
            for (double x = box.x1 + step / 2; x < box.x2; x += step)
                for (double y = box.y1 + step / 2; y < box.y2; y += step)
                    if (insideBy(shape, {x, y}) >= 0.0) total += gathered({x, y}), ++samples, any = true;
            if (!any) total += gathered(centreOf(shape)), ++samples;
        }
        const double b = std::clamp(double(map.sectors[size_t(sector)].light), 0.0, 1.0);
        const double mean = samples > 0 ? total / samples : 0.0;
        const double wanted = kTarget * std::pow(b, kGamma);
        const int value = int(std::lround(std::clamp(mean > 0.0 ? wanted / mean : wanted, 1.0, kMostValue)));
        for (size_t e : entities) {
            out.entities[e].keys.push_back({"light", std::to_string(value)});
            // "wait" scales the linear fade: the light reaches kFade units whatever its value.
            out.entities[e].keys.push_back({"wait", numberForm(std::round(1000.0 * value / kFade) / 1000.0)});
        }
    }
};

bool hasKey(const SectorMap& map, const char* key) {
    for (const EntityKey& k : map.worldKeys)
        if (k.key == key) return true;
    return false;
}

void setWorldKey(SectorMap& map, const char* key, const std::string& value) {
    if (!hasKey(map, key)) map.worldKeys.push_back({key, value});
}

// Whether the sector's walls enclose its floor: every loop closes within the sector's walls and
// no two of its walls cross. A loop left open or an outline that crosses itself leaves space
// that its wall slabs do not close, where a light would reach the void. Sectors of more than
// 2048 walls are not searched for crossings and count as not enclosed.
bool wallsEnclose(const SectorMap& map, const Sector& sector) {
    const int first = sector.wallPtr, count = sector.wallNum;
    const int walls = std::clamp(map.numWalls, 0, int(map.walls.size()));
    if (first < 0 || count < 3 || first + count > walls || count > 2048) return false;
    std::vector<Segment> edges;
    edges.reserve(size_t(count));
    for (int w = first; w < first + count; ++w) {
        const Wall& wall = map.walls[size_t(w)];
        if (wall.pt2 < first || wall.pt2 >= first + count) return false;  // the loop leaves it
        const Wall& end = map.walls[size_t(wall.pt2)];
        edges.push_back(makeSegment({double(wall.x), double(wall.y)}, {double(end.x), double(end.y)}));
    }
    for (size_t i = 0; i < edges.size(); ++i)
        for (size_t j = i + 1; j < edges.size(); ++j)
            if (segmentsIntersect(edges[i], edges[j], false)) return false;
    return true;
}

// The sectors joined to `from` through two-sided walls, `from` included; every sector when
// `from` is -1 (a map without a start). A part of the level that nothing joins to the start
// (a fragment the clean-up cut off) may not be closed, and nobody gets there.
std::vector<char> joinedSectors(const SectorMap& map, int from) {
    const int sectors = std::clamp(map.numSectors, 0, int(map.sectors.size()));
    const int walls = std::clamp(map.numWalls, 0, int(map.walls.size()));
    std::vector<char> joined(size_t(sectors), from < 0 ? 1 : 0);
    if (from < 0 || from >= sectors) return joined;
    std::vector<int> todo{from};
    joined[size_t(from)] = 1;
    while (!todo.empty()) {
        const Sector& sector = map.sectors[size_t(todo.back())];
        todo.pop_back();
        for (int w = sector.wallPtr; w >= 0 && w < sector.wallPtr + sector.wallNum && w < walls; ++w) {
            const int next = map.walls[size_t(w)].nextSector;
            if (next < 0 || next >= sectors || joined[size_t(next)]) continue;
            joined[size_t(next)] = 1;
            todo.push_back(next);
        }
    }
    return joined;
}

}  // namespace

int placeSectorLights(SectorMap& map, int firstFloor, const std::vector<int16_t>* sectorSkip) {
    const int sectors = std::clamp(map.numSectors, 0, int(map.sectors.size()));
    const int areas = std::clamp(map.numAreas, 0, int(map.areas.size()));
    int total = 0;
    float brightestSky = -1.0f;
    const std::vector<char> joined = joinedSectors(map, startSector(map));
    for (int s = 0; s < sectors; ++s) {
        const Sector& sector = map.sectors[size_t(s)];
        if (sector.ceiling.sky) brightestSky = std::max(brightestSky, sector.light);
        if (!(sector.light >= kDimmest)) continue;
        // A sector that failed to convert may have lost part of its floor or ceiling: a light
        // there could stand in the void.
        if (sectorSkip && size_t(s) < sectorSkip->size() && (*sectorSkip)[size_t(s)] != 0) continue;
        if (!joined[size_t(s)] || !wallsEnclose(map, sector)) continue;
        const int a = firstFloor + s;
        if (firstFloor < 0 || a >= areas) continue;
        const std::vector<Shape> shapes = map.areas[size_t(a)].shapes;  // appending moves nothing, but keep a copy
        SectorLights lights{map,
                            s,
                            makeSegment({double(sector.pivot[2]), double(sector.pivot[3])},
                                        {double(sector.pivot[0]), double(sector.pivot[1])}),
                            {}, {}, {}};
        // The grid over the sector's floor pieces.
        for (const Shape& shape : shapes) {
            Box2 box;
            Point2 size;
            if (shape.vertices.size() < 3) continue;
            shapeBounds(shape, &box, &size);
            if (!std::isfinite(size.x) || !std::isfinite(size.y)) continue;
            // At most kMostAcross grid lines each way: a vast floor (a huge -MapScale) gets a
            // wider grid rather than millions of lights.
            const double grid = std::max(kGrid, std::max(size.x, size.y) / kMostAcross);
            for (double gx = (std::floor(box.x1 / grid) + 0.5) * grid; gx <= box.x2; gx += grid)
                for (double gy = (std::floor(box.y1 / grid) + 0.5) * grid; gy <= box.y2; gy += grid)
                    if (insideBy(shape, {gx, gy}) >= kInside) lights.add(map, {gx, gy});
        }
        // Corners and centres still out of reach: a light halfway between them and the piece's
        // centre (inside, since the piece is convex).
        for (const Shape& shape : shapes) {
            if (shape.vertices.size() < 3) continue;
            const Point2 c = centreOf(shape);
            if (!lights.covered(c)) lights.add(map, c);
            for (const Vertex& v : shape.vertices) {
                if (lights.covered(v.pos)) continue;
                lights.add(map, {(v.pos.x + c.x) / 2.0, (v.pos.y + c.y) / 2.0});
            }
        }
        lights.finish(map, shapes);
        total += int(lights.placed.size());
    }
    map.numEntities = int32_t(map.entities.size());
    // The light tool reads _minlight on the lightmap's scale in Quake I and as a fraction of
    // full light in Quake II; both values keep the darkest rooms faintly visible.
    setWorldKey(map, "_minlight", (gSettings.flags & FlagQuake1) ? "12" : "0.1");
    if (brightestSky >= 0.0f) {
        // The sector lights already light the sky sectors as their source does; a strong sun on
        // top would drown their differences, so it only adds a little daylight.
        const double sun = 25.0 * std::clamp(double(brightestSky), 0.0, 1.0);
        setWorldKey(map, "_sunlight", std::to_string(int(std::lround(sun))));
        setWorldKey(map, "_sun_mangle", "45 -60 0");
    }
    logPrint(0, "  Lights: placed %i", total);
    return total;
}
