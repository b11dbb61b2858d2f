// libFuzzer target: the whole conversion of a Build or Monolith map, from the file's bytes to the
// written .map text. Every step a job runs after reading the file is run: the reader, the Build
// bridge, scaling, centring (sometimes), the clean-up, the brush building, the axis flip, the
// writer's shape preparation and its text. Any crash, hang or sanitizer report is a finding, and
// so is a text the independent map checker rejects (a brush that is not a convex solid, a broken
// line).
//
// Input: 4 control bytes, then the map file.
//   byte 0: bit 0 centre the map, bit 1 Quake I flavour, bits 2..5 skip walls, floors, ceilings,
//           masks, bit 6 take the scale from bytes 1 and 2 (else the default 1 1), bit 7 log at
//           verbosity 4 (every step formats its details)
//   byte 1, 2: scale x and y, an index into a table of scales a user would give
//   byte 3: wall thickness, 0 for the default
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "convert/brushes.h"
#include "convert/transform.h"
#include "driver/settings.h"
#include "fixtures/mapcheck.h"
#include "maps/buildmap.h"
#include "mapout/quakemap.h"
#include "sectors/buildbridge.h"
#include "sectors/clean.h"
#include "sectors/sectormap.h"
#include "support/log.h"
#include "support/memreader.h"

namespace {

std::string gLogText;

// Any positive finite scale is accepted on the command line; the large ones push coordinates to
// the limits of the model's 32-bit integers.
constexpr double kScales[16] = {1.0, 0.5,  2.0, 0.25, 4.0,  0.125, 8.0,   0.1,
                                0.3, 1.5,  3.0, 10.0, 0.01, 16.0,  100.0, 1e4};

// Keeps each run fast: the conversion's cost grows faster than linearly with the walls of a
// sector, and small maps reach every path. Only this target refuses larger maps.
constexpr int kMaxWalls = 512;
constexpr int kMaxSectors = 256;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    settingsReset();
    logReset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t control = data[0];

    settingsReset();
    logReset();
    gLogText.clear();
    gLog.capture = &gLogText;  // messages are expected; keep the console quiet
    gSettings.verbosity = (control & 0x80) ? 4 : 0;
    if (control & 0x40) gSettings.mapScale = MapScale{kScales[data[1] & 15], kScales[data[2] & 15]};
    if (data[3] != 0) gSettings.wallThickness = data[3];
    const int quake1 = (control & 0x02) ? 1 : 0;

    MemReader reader;
    memSet(reader, std::vector<uint8_t>(data + 4, data + size), "fuzz.map");
    BuildMap build;
    if (readBuildMap(reader, build) != 0) return 0;
    memFree(reader);
    if (build.numWalls > kMaxWalls || build.numSectors > kMaxSectors) return 0;

    // The job's load: bridge, scale, centre on request, clean; an empty result is refused.
    SectorMap map;
    bridgeBuildMap(build, map);
    freeBuildMap(build);
    scaleMap(map, gSettings.mapScale);
    if (control & 0x01) centreMap(map);
    bridgeClean(map);
    if (map.mapVersion.empty() || map.numWalls == 0 || map.numSectors == 0) return 0;

    std::vector<int16_t> sectorSkip(static_cast<size_t>(map.numSectors), 0);
    convertMap(map, sectorSkip, control & 0x04, control & 0x08, control & 0x10, control & 0x20);
    flipAxes(map);
    if (map.numAreas == 0) return 0;  // the writer writes nothing either
    prepareQuakeMap(map);
    const std::string text = quakeMapText("tex", map, quake1);

    const MapCheckResult check =
        checkMapText(text, MapCheckOptions{quake1 ? MapFlavour::Quake1 : MapFlavour::Quake2});
    if (!check.ok()) {
        std::fprintf(stderr, "map check failed:\n%s\n", check.report().c_str());
        __builtin_trap();
    }
    mapClear(map);
    return 0;
}
