#pragma once
// Fuzz target: the whole conversion of a Build or Monolith map, from the file's bytes to the
// written .map text. Every step a job runs after reading the file is run: the reader, the Build
// bridge, scaling, centring (sometimes), the clean-up, the brush building, the axis flip, the
// writer's shape preparation and its text. Any crash, hang or sanitizer report is a finding, and
// so is a text the independent map checker rejects (a brush that is not a convex solid, a broken
// line).
//
// Input: the 4 control bytes of fuzz/pipeline.h, then the map file. Scaling is called directly
// here, so scales beyond a map's coordinate range reach the writer's range checks.
#include <cstdint>
#include <vector>

#include "pipeline.h"
#include "maps/buildmap.h"
#include "sectors/buildbridge.h"
#include "sectors/clean.h"
#include "support/memreader.h"

namespace fuzzconvert {

// Keeps each run fast: the conversion's cost grows faster than linearly with the walls of a
// sector, and small maps reach every path. Only this target refuses larger maps.
constexpr int kMaxWalls = 512;
constexpr int kMaxSectors = 256;

}  // namespace fuzzconvert

inline void startConvertTarget() {
    settingsReset();
    logReset();
}

inline int runConvertTarget(const uint8_t* data, size_t size) {
    if (size < kPipelineControlSize) return 0;
    pipelineSettings(data);

    MemReader reader;
    memSet(reader, std::vector<uint8_t>(data + kPipelineControlSize, data + size), "fuzz.map");
    BuildMap build;
    if (readBuildMap(reader, build) != 0) return 0;
    memFree(reader);
    if (build.numWalls > fuzzconvert::kMaxWalls || build.numSectors > fuzzconvert::kMaxSectors)
        return 0;

    // The job's load: bridge, scale, centre on request, clean; an empty result is refused.
    SectorMap map;
    bridgeBuildMap(build, map);
    freeBuildMap(build);
    scaleMap(map, gSettings.mapScale);
    if (gSettings.flags & FlagMapCenter) centreMap(map);
    bridgeClean(map);
    if (map.mapVersion.empty() || map.numWalls == 0 || map.numSectors == 0) return 0;
    return pipelineConvertAndCheck(map, data[0]);
}
