#include "convert/lights.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sectors/sectormap.h"
#include "support/log.h"
#include "support/settings.h"

namespace {

// The least minimum light, as a fraction of full light: sectors of unknown brightness and
// areas of no sector get it from the world, and a sector darker than it gets it too, so that
// the darkest rooms stay faintly visible.
constexpr double kLeast = 0.1;

bool hasKey(const std::vector<EntityKey>& keys, const char* key) {
    for (const EntityKey& k : keys)
        if (k.key == key) return true;
    return false;
}

void setWorldKey(SectorMap& map, const char* key, const std::string& value) {
    if (!hasKey(map.worldKeys, key)) map.worldKeys.push_back({key, value});
}

}  // namespace

std::string minimumLightValue(double brightness, bool quake1) {
    const double b = std::isfinite(brightness) ? std::clamp(brightness, kLeast, 1.0) : kLeast;
    if (quake1) return std::to_string(int(std::lround(255.0 * b)));
    // Three decimals, trailing zeros dropped ("0.565", "0.5", "1"), made from whole numbers so
    // that no locale changes the point.
    const long thousandths = std::lround(1000.0 * b);
    std::string text = std::to_string(thousandths / 1000);
    if (long rest = thousandths % 1000; rest != 0) {
        std::string digits = std::to_string(1000 + rest).substr(1);
        while (digits.back() == '0') digits.pop_back();
        text += "." + digits;
    }
    return text;
}

int lightSectors(SectorMap& map) {
    const bool quake1 = (gSettings.flags & FlagQuake1) != 0;
    const int sectors = std::clamp(map.numSectors, 0, int(map.sectors.size()));
    const int areas = std::clamp(map.numAreas, 0, int(map.areas.size()));
    map.entities.resize(size_t(std::clamp(map.numEntities, 0, int(map.entities.size()))));
    const int before = int(map.entities.size());

    // The brightest lit sector of each brush entity there before, for its own _minlight.
    std::vector<float> entityLight(size_t(before), -1.0f);
    float brightestSky = -1.0f;
    for (int s = 0; s < sectors; ++s)
        if (map.sectors[size_t(s)].ceiling.sky) brightestSky = std::max(brightestSky, map.sectors[size_t(s)].light);
    // One group per run of world areas (in their order) with one value: the compiler merges the
    // groups into the world in file order, so the world's brushes keep the order they had, on
    // which the compiler's result can depend where brushes meet.
    int groups = 0;
    int32_t current = -1;  // the group of the run under way
    std::string currentValue;
    for (int a = 0; a < areas; ++a) {
        Area& area = map.areas[size_t(a)];
        if (area.shapes.empty()) continue;
        const bool known = area.sector >= 0 && area.sector < sectors;
        const float light = known ? map.sectors[size_t(area.sector)].light : -1.0f;
        if (area.entity >= 0 && area.entity < before) {
            if (light >= 0.0f) entityLight[size_t(area.entity)] = std::max(entityLight[size_t(area.entity)], light);
            continue;
        }
        // Areas of unknown brightness take the world's value, which keeps them in the run.
        const std::string value = minimumLightValue(light >= 0.0f ? double(light) : kLeast, quake1);
        if (current < 0 || value != currentValue) {
            Entity group;
            group.brushes = true;
            group.classname = mapAddName(map, "func_group");
            group.keys.push_back({"_minlight", value});
            current = int32_t(map.entities.size());
            currentValue = value;
            map.entities.push_back(std::move(group));
            ++groups;
        }
        area.entity = current;
    }
    for (int e = 0; e < before; ++e) {
        Entity& entity = map.entities[size_t(e)];
        if (entity.brushes && entityLight[size_t(e)] >= 0.0f && !hasKey(entity.keys, "_minlight"))
            entity.keys.push_back({"_minlight", minimumLightValue(entityLight[size_t(e)], quake1)});
    }
    map.numEntities = int32_t(map.entities.size());

    setWorldKey(map, "_minlight", minimumLightValue(kLeast, quake1));
    if (brightestSky >= 0.0f) {
        // The groups already light the sky sectors as their source does; the sun only adds a
        // little daylight where a sky sector's own light is lower.
        const double sun = 25.0 * std::clamp(double(brightestSky), 0.0, 1.0);
        setWorldKey(map, "_sunlight", std::to_string(int(std::lround(sun))));
        setWorldKey(map, "_sun_mangle", "45 -60 0");
    }
    logPrint(0, "  Lights: %i brush groups", groups);
    return groups;
}

float maskBrightness(const SectorMap& map, const Mask& mask) {
    const int sectors = std::clamp(map.numSectors, 0, int(map.sectors.size()));
    const int walls = std::clamp(map.numWalls, 0, int(map.walls.size()));
    const double mx = (mask.x1 + mask.x2) / 2.0, my = (mask.y1 + mask.y2) / 2.0;
    const double dx = mask.x2 - mask.x1, dy = mask.y2 - mask.y1;
    const double length = std::hypot(dx, dy);
    if (!(length > 0.0) || !std::isfinite(length)) return -1.0f;
    float brightest = -1.0f;
    for (int s = 0; s < sectors; ++s) {
        const Sector& sector = map.sectors[size_t(s)];
        for (int w = std::max(0, int(sector.wallPtr)); w < sector.wallPtr + sector.wallNum && w < walls; ++w) {
            const Wall& wall = map.walls[size_t(w)];
            if (wall.pt2 < 0 || wall.pt2 >= walls) continue;
            const Wall& end = map.walls[size_t(wall.pt2)];
            const double ax = wall.x, ay = wall.y, ex = double(end.x) - ax, ey = double(end.y) - ay;
            const double wallLength = std::hypot(ex, ey);
            if (!(wallLength > 0.0)) continue;
            // Along the mask, and the mask's midpoint on the wall.
            if (std::fabs(ex * dy - ey * dx) > 1e-6 * wallLength * length) continue;
            if (std::fabs(ex * (my - ay) - ey * (mx - ax)) > 0.5 * wallLength) continue;
            const double along = (ex * (mx - ax) + ey * (my - ay)) / wallLength;
            if (along < -0.5 || along > wallLength + 0.5) continue;
            brightest = std::max(brightest, sector.light);
            if (wall.nextSector >= 0 && wall.nextSector < sectors)
                brightest = std::max(brightest, map.sectors[size_t(wall.nextSector)].light);
        }
    }
    if (brightest >= 0.0f) return brightest;
    // No wall holds it (the clean-up joined the sectors on its two sides): the sector around its
    // midpoint, by the crossings of a ray to the east with the sector's walls.
    for (int s = 0; s < sectors; ++s) {
        const Sector& sector = map.sectors[size_t(s)];
        bool inside = false;
        for (int w = std::max(0, int(sector.wallPtr)); w < sector.wallPtr + sector.wallNum && w < walls; ++w) {
            const Wall& wall = map.walls[size_t(w)];
            if (wall.pt2 < 0 || wall.pt2 >= walls) continue;
            const Wall& end = map.walls[size_t(wall.pt2)];
            if ((wall.y > my) == (end.y > my)) continue;
            if (wall.x + (my - wall.y) * double(end.x - wall.x) / double(end.y - wall.y) > mx) inside = !inside;
        }
        if (inside) brightest = std::max(brightest, sector.light);
    }
    return brightest;
}
