#include "sectors/transform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "support/geometry.h"
#include "sectors/sectormap.h"

namespace {

// Model units per output unit: 16 plan units, 256 height units.
constexpr double kPlanFactor = 0.0625;
constexpr double kHeightFactor = 0.00390625;

// a + d without overflowing the 32-bit coordinate: a map spanning the whole int range cannot be
// centred exactly, and the edge points then stay at the range's limits.
int32_t addClamped(int32_t a, int32_t d) {
    const int64_t v = int64_t(a) + int64_t(d);
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

double scaleDouble(double v, double k) {
    return double(roundHalfAway(v * k));
}

}  // namespace

void scaleMap(SectorMap& map, const MapScale& scale) {
    if (map.numWalls == 0 || map.numSectors == 0) return;
    const double kxy = scale.x * kPlanFactor;
    const double kz = scale.y * kHeightFactor;

    for (Wall& w : map.walls) {
        w.x = roundHalfAway(w.x * kxy);
        w.y = roundHalfAway(w.y * kxy);
    }
    for (Sector& s : map.sectors) {
        for (Plane* p : {&s.floor, &s.ceiling}) {
            p->z = roundHalfAway(p->z * kz);
            // Build slope (slope/256 height units per plan unit) to output height units per
            // output plan unit.
            p->slope = ((p->slope / 256.0) / scale.x) * kxy * (scale.y / scale.x);
            // A plane's own hinge is kept unrounded: its second point is no wall corner in
            // general, and rounding it would turn the plane.
            for (double& v : p->hinge) v *= kxy;
        }
        for (int32_t& v : s.pivot) v = roundHalfAway(v * kxy);
    }
    for (Mask& m : map.masks) {
        m.x1 = scaleDouble(m.x1, kxy);
        m.y1 = scaleDouble(m.y1, kxy);
        m.x2 = scaleDouble(m.x2, kxy);
        m.y2 = scaleDouble(m.y2, kxy);
        m.zTop = roundHalfAway(m.zTop * kz);
        m.zBottom = roundHalfAway(m.zBottom * kz);
        m.thickness *= kxy;
    }
    for (Mover& m : map.movers) {
        m.zTop = roundHalfAway(m.zTop * kz);
        m.zBottom = roundHalfAway(m.zBottom * kz);
    }
    for (TexMapping& m : map.mappings) mappingScale(m, kxy, kz);
    // Entities go straight to the output's axes: y towards the north, z upwards.
    for (Entity& e : map.entities) {
        e.x = scaleDouble(e.x, kxy);
        e.y = scaleDouble(e.y, -kxy);
        e.z = scaleDouble(e.z, -kz);
    }
}

MapScale largestMapScale(const SectorMap& map) {
    const double inf = std::numeric_limits<double>::infinity();
    if (map.numWalls == 0 || map.numSectors == 0) return MapScale{inf, inf};
    // The largest magnitudes in plan and in height, over everything scaleMap rounds.
    double plan = 0.0, height = 0.0;
    auto takePlan = [&plan](double v) { plan = std::max(plan, std::fabs(v)); };
    auto takeHeight = [&height](double v) { height = std::max(height, std::fabs(v)); };
    for (const Wall& w : map.walls) takePlan(w.x), takePlan(w.y);
    for (const Sector& s : map.sectors) {
        takeHeight(s.floor.z);
        takeHeight(s.ceiling.z);
        for (int32_t v : s.pivot) takePlan(v);
        for (const Plane* p : {&s.floor, &s.ceiling})
            if (p->hinged)
                for (double v : p->hinge) takePlan(v);
    }
    for (const Mask& m : map.masks) {
        takePlan(m.x1), takePlan(m.y1), takePlan(m.x2), takePlan(m.y2);
        takeHeight(m.zTop), takeHeight(m.zBottom);
    }
    for (const Mover& m : map.movers) takeHeight(m.zTop), takeHeight(m.zBottom);
    for (const Entity& e : map.entities) takePlan(e.x), takePlan(e.y), takeHeight(e.z);
    // Kept one unit inside the range, so that rounding never reaches the limit.
    const double limit = double(std::numeric_limits<int32_t>::max()) - 1.0;
    return MapScale{plan > 0.0 ? limit / (plan * kPlanFactor) : inf,
                    height > 0.0 ? limit / (height * kHeightFactor) : inf};
}

void mapBounds(const SectorMap& map, Box2* box, Point2* size) {
    const size_t walls = std::min<size_t>(size_t(std::max(0, map.numWalls)), map.walls.size());
    if ((!box && !size) || walls < 2) return;
    double minX = map.walls[0].x, maxX = minX;
    double minY = map.walls[0].y, maxY = minY;
    for (size_t i = 1; i < walls; ++i) {
        minX = std::min(minX, double(map.walls[i].x));
        maxX = std::max(maxX, double(map.walls[i].x));
        minY = std::min(minY, double(map.walls[i].y));
        maxY = std::max(maxY, double(map.walls[i].y));
    }
    if (size) *size = {maxX - minX, maxY - minY};
    if (box) *box = {minX, minY, maxX, maxY};
}

void centreMap(SectorMap& map) {
    if (map.numSectors == 0 || map.numWalls == 0) return;
    Box2 box;
    Point2 size;
    mapBounds(map, &box, &size);
    const int32_t dx = roundHalfAway(-box.x1 - size.x / 2.0);
    const int32_t dy = roundHalfAway(-box.y1 - size.y / 2.0);

    for (Wall& w : map.walls) {
        w.x = addClamped(w.x, dx);
        w.y = addClamped(w.y, dy);
    }
    for (Sector& s : map.sectors) {
        s.pivot[0] = addClamped(s.pivot[0], dx);
        s.pivot[1] = addClamped(s.pivot[1], dy);
        s.pivot[2] = addClamped(s.pivot[2], dx);
        s.pivot[3] = addClamped(s.pivot[3], dy);
        for (Plane* p : {&s.floor, &s.ceiling}) {
            p->hinge[0] += dx, p->hinge[2] += dx;
            p->hinge[1] += dy, p->hinge[3] += dy;
        }
    }
    for (Mask& m : map.masks) {
        m.x1 += dx;
        m.x2 += dx;
        m.y1 += dy;
        m.y2 += dy;
    }
    for (TexMapping& m : map.mappings) mappingMove(m, dx, dy);
    // scaleMap has already turned the entities' y over.
    for (Entity& e : map.entities) {
        e.x += dx;
        e.y -= dy;
    }
}

void flipAxes(SectorMap& map) {
    for (TexMapping& m : map.mappings) mappingFlip(m);
    const size_t areas = std::min<size_t>(size_t(std::max(0, map.numAreas)), map.areas.size());
    for (size_t i = 0; i < areas; ++i) {
        Area& area = map.areas[i];
        for (AreaPlane* plane : {&area.top, &area.bottom}) {
            for (Point3& p : plane->pts) {
                p.y = -p.y;
                p.z = -p.z;
            }
        }
        for (Shape& shape : area.shapes)
            for (Vertex& v : shape.vertices) v.pos.y = -v.pos.y;
    }
}
