#include "sectors/buildbridge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "maps/buildmap.h"
#include "sectors/sectormap.h"
#include "sectors/things.h"
#include "support/log.h"
#include "support/settings.h"
#include "support/texname.h"
#include "support/texsizes.h"

namespace {

// Bits of BuildSector ceilingStat/floorStat and BuildWall cstat used here.
constexpr unsigned kStatParallax = 1;  // the plane shows the sky picture
constexpr unsigned kStatSloped = 2;
constexpr unsigned kStatDoubleSmooshiness = 8;  // texture drawn at half scale
constexpr unsigned kStatSwapXY = 4;
constexpr unsigned kStatFlipX = 0x10;
constexpr unsigned kStatFlipY = 0x20;
constexpr unsigned kStatRelative = 0x40;       // aligned to the sector's first wall
constexpr unsigned kWallSwapBottom = 2;         // lower part takes the other side's tile
constexpr unsigned kWallAlignBottom = 4;
constexpr unsigned kWallFlipX = 8;
constexpr unsigned kWallMasked = 0x10;
constexpr unsigned kWallBlocking = 0x01;
constexpr unsigned kWallOneWay = 0x20;
constexpr unsigned kWallFlipY = 0x100;

// Records the map really holds: the header counts and the arrays agree after a successful read,
// but the bridge never indexes past either.
int sectorCount(const BuildMap& map) {
    return std::max(0, std::min(int(map.numSectors), int(map.sectors.size())));
}
int wallCount(const BuildMap& map) {
    return std::max(0, std::min(int(map.numWalls), int(map.walls.size())));
}

int32_t tileName(SectorMap& out, int picnum) {
    return mapAddName(out, std::to_string(picnum));
}

Plane makePlane(SectorMap& out, int32_t z, uint16_t stat, int16_t heinum, int16_t picnum) {
    Plane plane;
    plane.z = z;
    plane.slope = (stat & kStatSloped) ? double(heinum) : 0.0;
    plane.sky = (stat & kStatParallax) != 0;
    // A parallaxed plane shows its tile as the sky: Quake II's sky flag says so on the face, and
    // Quake I's compiler knows sky only by a name starting with "sky".
    if (plane.sky) plane.surface.flags = SurfaceSky;
    const double scale = (stat & kStatDoubleSmooshiness) ? 0.5 : 1.0;
    plane.surface.scaleX = scale;
    plane.surface.scaleY = scale;
    const std::string tile = std::to_string(picnum);
    plane.surface.texture =
        mapAddName(out, plane.sky && (gSettings.flags & FlagQuake1) ? skyTextureName(tile) : tile);
    return plane;
}

// ---- Placement as the Build engine draws it ----
//
// Walls: the tile spans xrepeat x 8 texels from the wall's start point to its end, shifted by
// xpanning texels (an x-flipped wall runs the other way from its end); vertically one texel is
// 2048 / yrepeat height units below a reference height, shifted by ypanning / 256 of the tile's
// height rounded up to a power of two (a y-flipped wall negates the whole). The reference is the
// sector's ceiling for a one-sided wall (its floor with align-bottom), the next sector's ceiling
// for an upper part (the own ceiling with align-bottom), and the next sector's floor for a lower
// part (the own ceiling with align-bottom); a lower part with the swap bit takes the other wall's
// tile, panning, align-bottom and y-flip.
//
// Floors and ceilings: one texel per 16 plan units (8 with double smooshiness), s along x and t
// against y; relative alignment measures s along the sector's first wall from its start and t
// across it (on a slope, along the slope), then swap x/y exchanges s and t, the flips negate
// them, and the panning moves them by x/y panning / 256 of the tile's size rounded down to a
// power of two.

// The largest power of two not above `size` (at least 2), and the smallest not below it.
double pow2Below(uint32_t size) {
    uint32_t p = 2;
    while (p * 2 <= size && p < (1u << 15)) p *= 2;
    return double(p);
}
double pow2Above(uint32_t size) {
    uint32_t p = 1;
    while (p < size && p < (1u << 15)) p *= 2;
    return double(p);
}

// The size of tile `picnum`, warning once for a tile without one.
bool tileSize(TextureSizes* sizes, int picnum, TextureSize& size) {
    return textureSizeFind(sizes, std::to_string(picnum), size);
}

// What one wall part is drawn with.
struct WallPart {
    const BuildWall* wall = nullptr;   // the wall the part belongs to (repeats, x-flip, direction)
    const BuildWall* look = nullptr;   // the wall giving tile, panning, align-bottom and y-flip
    const BuildWall* end = nullptr;    // the wall's end point
    int32_t zRef = 0;
    int picnum = -1;                   // the tile drawn, when not look's picnum (a mask's)
};

// The mapping of one wall part, or -1 without a size for its tile, on a wall of no length, or
// with a repeat of 0 (Build draws nothing sensible there).
int32_t wallMapping(SectorMap& out, const WallPart& part, TextureSizes* sizes) {
    const BuildWall& w = *part.wall;
    const BuildWall& look = *part.look;
    TextureSize size;
    const int picnum = part.picnum >= 0 ? part.picnum : look.picnum;
    if (!sizes || w.xRepeat == 0 || w.yRepeat == 0 || !tileSize(sizes, picnum, size))
        return -1;
    const double dx = double(part.end->x) - w.x, dy = double(part.end->y) - w.y;
    const double length2 = dx * dx + dy * dy;
    if (!(length2 > 0.0)) return -1;
    TexMapping m;
    const double across = 8.0 * w.xRepeat;  // texels over the whole wall
    double rateX = dx / length2 * across, rateY = dy / length2 * across;
    double base = -(w.x * rateX + w.y * rateY);
    if (w.cstat & kWallFlipX) {
        rateX = -rateX, rateY = -rateY;
        base = across - base;
    }
    m.s[0] = rateX;
    m.s[1] = rateY;
    m.s[3] = base + look.xPanning;
    const double down = w.yRepeat / 2048.0;
    const double sign = (look.cstat & kWallFlipY) ? -1.0 : 1.0;
    m.t[2] = sign * down;
    m.t[3] = sign * (-double(part.zRef) * down + look.yPanning * pow2Above(size.height) / 256.0);
    m.width = size.width;
    m.height = size.height;
    return mapAddMapping(out, m);
}

// The mapping of a sector's floor or ceiling, or -1 without a tile size or for relative
// alignment to a first wall of no length.
int32_t planeMapping(SectorMap& out, const BuildMap& map, const BuildSector& sector, bool floor,
                     TextureSizes* sizes) {
    const uint16_t stat = floor ? sector.floorStat : sector.ceilingStat;
    const int picnum = floor ? sector.floorPicnum : sector.ceilingPicnum;
    TextureSize size;
    if (!sizes || !tileSize(sizes, picnum, size)) return -1;
    const double unit = (stat & kStatDoubleSmooshiness) ? 8.0 : 16.0;
    // s0 and t0 as rows over (x, y): the texel coordinates before swap, flips and panning.
    double s0[3] = {1.0 / unit, 0.0, 0.0}, t0[3] = {0.0, -1.0 / unit, 0.0};
    if (stat & kStatRelative) {
        const int walls = wallCount(map);
        const int first = sector.wallPtr;
        if (first < 0 || first >= walls) return -1;
        const BuildWall& w0 = map.walls[size_t(first)];
        if (w0.point2 < 0 || w0.point2 >= walls) return -1;
        const BuildWall& w1 = map.walls[size_t(w0.point2)];
        const double dx = double(w1.x) - w0.x, dy = double(w1.y) - w0.y;
        const double length = std::hypot(dx, dy);
        if (!(length > 0.0)) return -1;
        const double ux = dx / length, uy = dy / length;
        const int16_t heinum = floor ? sector.floorHeinum : sector.ceilingHeinum;
        const double slope = (stat & kStatSloped) ? heinum / 4096.0 : 0.0;
        const double stretch = std::sqrt(1.0 + slope * slope);
        s0[0] = ux / unit, s0[1] = uy / unit;
        s0[2] = -(w0.x * ux + w0.y * uy) / unit;
        t0[0] = -uy * stretch / unit, t0[1] = ux * stretch / unit;
        t0[2] = (w0.x * uy - w0.y * ux) * stretch / unit;
    }
    double* s = s0;
    double* t = t0;
    if (stat & kStatSwapXY) std::swap(s, t);
    const double flipS = (stat & kStatFlipX) ? -1.0 : 1.0, flipT = (stat & kStatFlipY) ? -1.0 : 1.0;
    const uint8_t panX = floor ? sector.floorXPanning : sector.ceilingXPanning;
    const uint8_t panY = floor ? sector.floorYPanning : sector.ceilingYPanning;
    TexMapping m;
    m.s[0] = flipS * s[0], m.s[1] = flipS * s[1];
    m.s[3] = flipS * s[2] + panX * pow2Below(size.width) / 256.0;
    m.t[0] = flipT * t[0], m.t[1] = flipT * t[1];
    m.t[3] = flipT * t[2] + panY * pow2Below(size.height) / 256.0;
    m.width = size.width;
    m.height = size.height;
    return mapAddMapping(out, m);
}

// Build wall surfaces carry an offset of 1.0/1.0.
Surface wallSurface(int32_t texture) {
    Surface s;
    s.offsetX = 1.0;
    s.offsetY = 1.0;
    s.texture = texture;
    return s;
}

std::string versionName(int32_t v, std::string& palette) {
    if (v >= 3 && v <= 9) {
        palette = "palette.dat";
        return "Build v" + std::to_string(v);
    }
    if (v == 0x0600 || v == 0x0603 || v == 0x0700) {
        char minor[8];
        std::snprintf(minor, sizeof minor, "%02x", unsigned(v & 0xFF));
        palette = "blood.pal";
        return "Build v" + std::to_string((v >> 8) & 0xFF) + "." + minor;
    }
    return {};
}

// Model heights per output unit (Build z units: 256 to a Quake unit at scale 1).
constexpr int32_t kZPerUnit = 256;
// A thing's origin stands this many units above the sprite's z (its base).
constexpr int32_t kThingAbove = 24;

// The brightness of a Build shade: 0 is full, the palette's last shade (shades - 1) darkest;
// brighter-than-full negative shades count as full.
float shadeLight(int shade, int shades) {
    if (shades < 2) shades = 32;
    const int s = std::clamp(shade, 0, shades - 1);
    return 1.0f - float(s) / float(shades);
}

// Appends an entity for every sprite whose tile the user's thing table names ("tile:<n>"), at
// the sprite's position, 24 units above its z (kept inside its sector's open space), with its
// angle. Logs the number of sprites without a class.
void bridgeSprites(const BuildMap& map, SectorMap& out) {
    const int sprites = std::max(0, std::min(int(map.numSprites), int(map.sprites.size())));
    const int sectors = int(out.sectors.size());
    const int quake1 = gSettings.flags & FlagQuake1;
    int unclassed = 0;
    for (int i = 0; i < sprites; ++i) {
        const BuildSprite& sp = map.sprites[size_t(i)];
        ThingClass cls;
        if (!thingClass("tile:" + std::to_string(int(sp.picnum)), quake1, cls)) {
            ++unclassed;
            continue;
        }
        if (sp.sectNum < 0 || sp.sectNum >= sectors) {
            logPrint(-3, "Sprite[%i] (%s) names sector %i, outside the map's %i sectors; left out.", i,
                     cls.rule.classname, int(sp.sectNum), sectors);
            continue;
        }
        const Sector& sector = out.sectors[size_t(sp.sectNum)];
        double z = double(sp.z) - double(kThingAbove) * kZPerUnit;
        const double floor = sector.floor.z, ceiling = sector.ceiling.z;
        if (floor - ceiling >= 2.0 * kThingAbove * kZPerUnit)
            z = std::clamp(z, ceiling + kThingAbove * kZPerUnit, floor - kThingAbove * kZPerUnit);
        else
            z = (floor + ceiling) / 2.0;
        Entity e;
        e.x = sp.x;
        e.y = sp.y;
        e.z = z;
        e.angle = float(std::floor((2048 - (sp.ang & 2047)) / 2048.0 * 360.0));
        if (e.angle >= 360.0f) e.angle -= 360.0f;
        e.classname = mapAddName(out, cls.rule.classname);
        e.spawnflags = cls.spawnflags;
        e.keys = cls.rule.keys;
        out.entities.push_back(std::move(e));
    }
    if (sprites > 0) logPrint(0, "%i thing(s) without an entity class", unclassed);
}

}  // namespace

void bridgeGetMasks(const BuildMap& map, SectorMap& out, TextureSizes* sizes) {
    logPrint(2, "[[bridgeGetMasks]]");
    const int walls = wallCount(map);
    const int sectors = sectorCount(map);
    auto isMask = [](const BuildWall& w) { return (w.cstat & (kWallMasked | kWallOneWay)) != 0; };
    for (int i = 0; i < walls; ++i) {
        const BuildWall& w = map.walls[size_t(i)];
        if (!isMask(w) || w.nextWall == -1 || w.nextSector == -1) continue;
        // The file's links are not trusted: a link outside its array makes the wall one-sided
        // for the purpose of masks.
        const bool wallOk = w.nextWall >= 0 && w.nextWall < walls;
        const int a = wallOk ? map.walls[size_t(w.nextWall)].nextSector : -1;
        const int b = w.nextSector;
        const bool endOk = w.point2 >= 0 && w.point2 < walls;
        if (!wallOk || a < 0 || a >= sectors || b < 0 || b >= sectors || !endOk) {
            logPrint(-3, "Wall[%i] is masked but its links (point2 %i, nextWall %i, nextSector %i) "
                         "point outside the map's %i walls and %i sectors; no mask made.",
                     i, w.point2, w.nextWall, w.nextSector, walls, sectors);
            continue;
        }
        // Both walls of an opening are usually masked: one mask stands for the pair, made from
        // the lower-numbered wall, each side showing its own wall's mask.
        const BuildWall& other = map.walls[size_t(w.nextWall)];
        const bool pair = isMask(other) && other.nextWall == i;
        if (pair && w.nextWall < i) continue;
        logPrint(3, "wall[%i] converted to mask.", i);
        const BuildSector& sa = map.sectors[size_t(a)];
        const BuildSector& sb = map.sectors[size_t(b)];
        Mask mask;
        mask.zTop = std::max(sa.ceilingZ, sb.ceilingZ);
        mask.zBottom = std::min(sa.floorZ, sb.floorZ);
        // A cut-out face ("{" + tile: index 255, Build's transparent colour, is not drawn),
        // placed as the engine draws a masked wall: from the top of the opening, or from its
        // bottom with align-bottom. The player walks through where neither wall blocks.
        auto maskSurface = [&](const BuildWall& wall, const BuildWall& end) {
            Surface surface;
            surface.texture = mapAddName(out, "{" + std::to_string(wall.overPicnum));
            surface.flags = SurfaceAlphaTest;
            WallPart part;
            part.wall = part.look = &wall;
            part.end = &end;
            part.picnum = wall.overPicnum;
            part.zRef = (wall.cstat & kWallAlignBottom) ? mask.zBottom : mask.zTop;
            surface.mapping = wallMapping(out, part, sizes);
            return surface;
        };
        const BuildWall& end = map.walls[size_t(w.point2)];
        mask.surface = maskSurface(w, end);
        mask.passable = (w.cstat & kWallBlocking) == 0;
        if (pair && other.point2 >= 0 && other.point2 < walls) {
            mask.back = maskSurface(other, map.walls[size_t(other.point2)]);
            mask.passable = mask.passable && (other.cstat & kWallBlocking) == 0;
        }
        mask.x1 = w.x;
        mask.y1 = w.y;
        mask.x2 = end.x;
        mask.y2 = end.y;
        out.masks.push_back(mask);
    }
    out.numMasks = int32_t(out.masks.size());
    logPrint(2, "//");
}

void bridgeBuildMap(const BuildMap& map, SectorMap& out, int shades, TextureSizes* sizes) {
    mapClear(out);
    const int sectors = sectorCount(map);
    const int walls = wallCount(map);
    if (sectors == 0 || walls == 0) return;

    out.sectors.resize(size_t(sectors));
    out.walls.resize(size_t(walls));
    out.numSectors = sectors;
    out.numWalls = walls;

    for (int i = 0; i < sectors; ++i) {
        const BuildSector& src = map.sectors[size_t(i)];
        Sector& s = out.sectors[size_t(i)];
        s.wallPtr = src.wallPtr;
        s.wallNum = src.wallNum;
        // A wall range outside the wall array is absent: the sector keeps no walls and the
        // clean-up drops it.
        if (src.wallNum < 0 ||
            (src.wallNum > 0 && (src.wallPtr < 0 || int(src.wallPtr) + int(src.wallNum) > walls))) {
            logPrint(-3, "Sector[%i] names %i walls from wall %i, outside the map's %i walls; "
                         "sector dropped.",
                     i, int(src.wallNum), int(src.wallPtr), walls);
            s.wallNum = 0;
        }
        s.ceiling = makePlane(out, src.ceilingZ, src.ceilingStat, src.ceilingHeinum, src.ceilingPicnum);
        s.floor = makePlane(out, src.floorZ, src.floorStat, src.floorHeinum, src.floorPicnum);
        s.light = shadeLight(src.floorShade, shades > 0 ? shades : map.version >= 0x0600 ? 64 : 32);
        s.ceiling.surface.mapping = planeMapping(out, map, src, false, sizes);
        s.floor.surface.mapping = planeMapping(out, map, src, true, sizes);
    }

    // The sector of each wall, for the reference heights of its parts (-1: in no sector's range).
    std::vector<int> wallSector(size_t(walls), -1);
    for (int i = 0; i < sectors; ++i) {
        const Sector& s = out.sectors[size_t(i)];
        for (int k = 0; k < s.wallNum; ++k) wallSector[size_t(s.wallPtr + k)] = i;
    }

    for (int i = 0; i < walls; ++i) {
        const BuildWall& src = map.walls[size_t(i)];
        Wall& w = out.walls[size_t(i)];
        w.x = src.x;
        w.y = src.y;
        w.pt2 = src.point2;  // guarded by the loop walk
        w.nextWall = -1;
        w.nextSector = -1;
        w.main = wallSurface(tileName(out, src.picnum));
        // The masked part is drawn by the wall's mask, under the mask's cut-out name.
        w.middle = wallSurface((src.cstat & kWallMasked)
                                   ? mapAddName(out, "{" + std::to_string(src.overPicnum))
                                   : -1);
        int lowerTile = src.picnum;
        if ((src.cstat & kWallSwapBottom) && src.nextWall != -1) {
            if (src.nextWall >= 0 && src.nextWall < walls) {
                lowerTile = map.walls[size_t(src.nextWall)].picnum;
            } else {
                logPrint(-3, "Wall[%i] links to wall %i, outside the map's %i walls; its lower "
                             "texture is its own.",
                         i, int(src.nextWall), walls);
            }
        }
        w.lower = wallSurface(tileName(out, lowerTile));

        // Placement of the parts: the wall's own sector gives the reference heights.
        const int own = wallSector[size_t(i)];
        if (own < 0 || src.point2 < 0 || src.point2 >= walls) continue;
        const BuildSector& sector = map.sectors[size_t(own)];
        const bool linked = src.nextSector >= 0 && src.nextSector < sectors;
        WallPart part;
        part.wall = part.look = &src;
        part.end = &map.walls[size_t(src.point2)];
        if (!linked) {
            part.zRef = (src.cstat & kWallAlignBottom) ? sector.floorZ : sector.ceilingZ;
            w.main.mapping = wallMapping(out, part, sizes);
            continue;
        }
        const BuildSector& next = map.sectors[size_t(src.nextSector)];
        part.zRef = (src.cstat & kWallAlignBottom) ? sector.ceilingZ : next.ceilingZ;
        w.main.mapping = wallMapping(out, part, sizes);
        if ((src.cstat & kWallSwapBottom) && src.nextWall >= 0 && src.nextWall < walls)
            part.look = &map.walls[size_t(src.nextWall)];
        part.zRef = (part.look->cstat & kWallAlignBottom) ? sector.ceilingZ : next.floorZ;
        w.lower.mapping = wallMapping(out, part, sizes);
        // Between two parallaxed ceilings (floors) the engine draws no upper (lower) part: the
        // sky shows there, as on the planes beside it.
        auto skySide = [](const Plane& plane) {
            Surface sky = plane.surface;
            sky.mapping = -1;  // a plane's mapping does not run up a wall
            return sky;
        };
        if ((sector.ceilingStat & kStatParallax) && (next.ceilingStat & kStatParallax))
            w.main = skySide(out.sectors[size_t(own)].ceiling);
        if ((sector.floorStat & kStatParallax) && (next.floorStat & kStatParallax))
            w.lower = skySide(out.sectors[size_t(own)].floor);
    }

    bridgeGetMasks(map, out, sizes);

    out.startX = map.posX;
    out.startY = map.posY;
    out.mapVersion = versionName(map.version, out.paletteName);

    Entity start;
    start.x = map.posX;
    start.y = map.posY;
    start.z = map.posZ;
    start.angle = float(std::floor((2048 - map.ang) / 2048.0 * 360.0));
    start.classname = mapAddName(out, "info_player_start");
    out.entities.push_back(start);
    bridgeSprites(map, out);
    out.numEntities = int32_t(out.entities.size());
}
