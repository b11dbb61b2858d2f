#include "sectors/loadmap.h"

#include <cmath>
#include <string>
#include <vector>

#include "sectors/transform.h"
#include "support/settings.h"
#include "maps/buildmap.h"
#include "maps/doomlevel.h"
#include "maps/jedilevel.h"
#include "maps/udmf.h"
#include "resources/reslist.h"
#include "sectors/buildbridge.h"
#include "sectors/clean.h"
#include "sectors/doombridge.h"
#include "sectors/jedibridge.h"
#include "sectors/sectormap.h"
#include "support/log.h"
#include "support/memreader.h"

namespace {

// Wall and sector links are 16-bit signed in the model.
constexpr int32_t kModelLimit = 32767;

// The shade count of the Build palette (PALETTE.DAT: 768 colour bytes, then the count), 0 when
// there is none or it holds no sensible count.
int paletteShades(ResList& resources) {
    if (!resExists(resources, "palette.dat")) return 0;
    MemReader palette;
    if (resReadLump(resources, "palette.dat", palette) != 0) return 0;
    uint32_t at = 768;
    memSeek(palette, at);
    int16_t shades = 0;
    if (at == 768) memGetI16(palette, shades);
    memFree(palette);
    return shades >= 2 && shades <= 256 ? shades : 0;
}

// Reads and decodes a Build or Monolith map and bridges it. -1 when the resource cannot be read.
int loadBuild(ResList& resources, const std::string& name, SectorMap& map, TextureSizes* sizes) {
    MemReader reader;
    if (resReadLump(resources, name, reader) != 0) return -1;
    BuildMap build;
    (void)readBuildMap(reader, build);  // a failed read leaves the record empty
    memFree(reader);
    bridgeBuildMap(build, map, paletteShades(resources), sizes);
    freeBuildMap(build);
    return 0;
}

// Reads and decodes a Jedi level and bridges it. -1 when the resource cannot be read.
int loadJedi(ResList& resources, const std::string& name, SectorMap& map, TextureSizes* sizes) {
    MemReader reader;
    if (resReadLump(resources, name, reader) != 0) return -1;
    JediLevel level;
    (void)readJediLevel(reader, level);  // a failed read leaves the record empty
    memFree(reader);
    bridgeJediLevel(level, map, sizes);
    freeJediLevel(level);
    // The objects lie in the .O file of the same name.
    const size_t dot = name.rfind('.');
    const std::string objectsName = (dot == std::string::npos ? name : name.substr(0, dot)) + ".o";
    if (map.numSectors > 0 && resExists(resources, objectsName)) {
        MemReader objectsFile;
        std::vector<JediObject> objects;
        if (resReadLump(resources, objectsName, objectsFile) == 0) readJediObjects(objectsFile, objects);
        memFree(objectsFile);
        bridgeJediObjects(objects, map);
    }
    return 0;
}

// Reads a UDMF level's TEXTMAP, decodes and bridges it. -1 when the lump cannot be read.
int loadUdmf(ResList& resources, const std::string& name, SectorMap& map, TextureSizes* sizes) {
    MemReader reader;
    if (resReadLump(resources, name + "/textmap", reader) != 0) return -1;
    DoomLevel level;
    (void)readUdmfLevel(reader, level);  // a failed read leaves the record empty
    memFree(reader);
    bridgeStuff(level, map, sizes, doomSkyTexture(name), name);
    freeDoomLevel(level);
    return 0;
}

// Reads the four lumps of a WAD level, in order, decodes and bridges them; the level's THINGS,
// when it has them, give the player starts. -1 at the first of the four that cannot be read.
// A level with a TEXTMAP is a UDMF level.
int loadDoom(ResList& resources, const std::string& name, SectorMap& map, TextureSizes* sizes) {
    if (resExists(resources, name + "/textmap")) return loadUdmf(resources, name, map, sizes);
    static const char* const suffixes[4] = {"/linedefs", "/sidedefs", "/vertexes", "/sectors"};
    MemReader lumps[4];
    for (int i = 0; i < 4; ++i) {
        if (resReadLump(resources, name + suffixes[i], lumps[i]) != 0) {
            for (int j = 0; j < i; ++j) memFree(lumps[j]);
            return -1;
        }
    }
    DoomLevel level;
    const int read = readDoomLevel(lumps[0], lumps[1], lumps[2], lumps[3], level);
    for (MemReader& lump : lumps) memFree(lump);
    if (read == 0 && resExists(resources, name + "/things")) {
        MemReader things;
        if (resReadLump(resources, name + "/things", things) == 0) (void)readDoomThings(things, level);
        memFree(things);
    }
    bridgeStuff(level, map, sizes, doomSkyTexture(name), name);
    freeDoomLevel(level);
    return 0;
}

// A largest allowed scale as the message shows it: cut down to 6 significant digits, so that the
// number shown is itself allowed.
std::string scaleText(double v) {
    if (!(v > 0.0) || !std::isfinite(v)) return numberForm(v);
    const double unit = std::pow(10.0, std::floor(std::log10(v)) - 5.0);
    return numberForm(std::floor(v / unit) * unit);
}

}  // namespace

int loadMap(ResList& resources, const std::string& sourceName, int sourceKind, SectorMap& map,
            TextureSizes* sizes) {
    mapClear(map);
    if (sourceName.empty()) return -1;
    logPrint(0, "[[loadMap]]");
    logPrint(0, " loadSource: %s", sourceName);

    int read = 0;
    switch (sourceKind) {
        case 2: read = loadBuild(resources, sourceName, map, sizes); break;
        case 3: read = loadJedi(resources, sourceName, map, sizes); break;
        case 1: read = loadDoom(resources, sourceName, map, sizes); break;
        default: break;  // nothing is read; the empty map is refused below
    }
    if (read != 0) {
        logPrint(0, "//");
        return -1;
    }

    logPrint(0, " mapVersion: %s", map.mapVersion);
    logPrint(0, " numSectors: %i", map.numSectors);
    logPrint(0, "   numWalls: %i", map.numWalls);
    logPrint(0, "   numMasks: %i", map.numMasks);
    logPrint(0, "numEntities: %i", map.numEntities);

    // The model's links are 16-bit: a larger map cannot be represented without wrapping.
    if (map.numSectors > kModelLimit || map.numWalls > kModelLimit) {
        logPrint(-2, "%s has %i sectors and %i walls; the sector model holds at most %i of each.",
                 sourceName, map.numSectors, map.numWalls, kModelLimit);
        logPrint(0, "//");
        mapClear(map);
        return -1;
    }

    // A scale that takes coordinates beyond the 32-bit range would be clamped out of shape.
    const MapScale largest = largestMapScale(map);
    const MapScale& scale = gSettings.mapScale;
    if (!(scale.x <= largest.x) || !(scale.y <= largest.y)) {
        logPrint(-2,
                 "-MapScale %s %s takes %s beyond the 32-bit coordinates; the largest scale it "
                 "allows is %s %s",
                 numberForm(scale.x), numberForm(scale.y), sourceName,
                 scaleText(std::isfinite(largest.x) ? largest.x : scale.x),
                 scaleText(std::isfinite(largest.y) ? largest.y : scale.y));
        logPrint(0, "//");
        mapClear(map);
        return -1;
    }

    scaleMap(map, gSettings.mapScale);
    if (gSettings.flags & FlagMapCenter) centreMap(map);
    bridgeClean(map);
    logPrint(0, "//");

    if (!map.mapVersion.empty() && map.numWalls != 0 && map.numSectors != 0) return 0;
    mapClear(map);
    return -1;
}
