#pragma once
// Fuzz target: the whole conversion of a Doom or Hexen level, from its lumps to the written .map
// text, through the job's own load: the lumps go into a WAD, the WAD into a resource directory,
// and loadMap reads, bridges, scales, centres and cleans the level as a job does; then the brush
// building, the axis flip, the writer's shape preparation and its text, which the independent
// map checker must accept. Any crash, hang or sanitizer report is a finding too.
//
// Input: the 4 control bytes of fuzz/pipeline.h; byte 4, bit 0: the Hexen layout (a level
// marker holding data, a BEHAVIOR lump); four little-endian uint16 lengths (THINGS, LINEDEFS,
// SIDEDEFS, VERTEXES); then the lumps back to back, SECTORS taking the rest. Lengths beyond the
// input are cut short.
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline.h"
#include "fixtures/archives.h"

namespace fuzzconvertdoom {

constexpr size_t kHeaderSize = kPipelineControlSize + 1 + 4 * 2;

// Keeps each run fast, as the Build pipeline target does: at most this many line records.
constexpr size_t kMaxLines = 512;

}  // namespace fuzzconvertdoom

inline void startConvertdoomTarget() {
    settingsReset();
    logReset();
    pipelineFolder();
}

inline int runConvertdoomTarget(const uint8_t* data, size_t size) {
    using namespace fuzzconvertdoom;
    if (size < kHeaderSize) return 0;
    pipelineSettings(data);
    const bool hexen = data[kPipelineControlSize] & 1;
    static const char* const kNames[5] = {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SECTORS"};
    std::vector<FixtureFile> lumps;
    lumps.push_back({"MAP01", hexen ? fixtureBytes("hexen") : std::vector<uint8_t>()});
    size_t at = kHeaderSize;
    for (int i = 0; i < 5; ++i) {
        const size_t field = kPipelineControlSize + 1 + 2 * size_t(i);
        const size_t length = i < 4 ? size_t(data[field] | (data[field + 1] << 8)) : size - at;
        const size_t take = length < size - at ? length : size - at;
        lumps.push_back({kNames[i], std::vector<uint8_t>(data + at, data + at + take)});
        at += take;
    }
    if (lumps[2].data.size() / 14 > kMaxLines) return 0;
    if (hexen) lumps.push_back({"BEHAVIOR", fixtureBytes("ACS")});

    return pipelineLoadConvertAndCheck("input.wad", makeWad(lumps, true), "map01", 1, data[0]);
}
