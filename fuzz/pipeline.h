#pragma once
// Shared by the whole-pipeline fuzz targets (Build map bytes, Doom level lumps, LEV text): the
// control bytes that put the run's settings as a user's options would, and everything a job does
// after the load, up to the checked .map text.
//
// Control bytes (4, ahead of the source data):
//   byte 0: bit 0 centre the map, bit 1 Quake I flavour, bits 2..5 skip walls, floors, ceilings,
//           masks, bit 6 take the scale from bytes 1 and 2 (else the default 1 1), bit 7 log at
//           verbosity 4 (every step formats its details)
//   byte 1, 2: scale x and y, an index into a table of scales a user would give
//   byte 3: wall thickness, 0 for the default
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "target.h"
#include "convert/brushes.h"
#include "fixtures/archives.h"
#include "resources/reslist.h"
#include "sectors/loadmap.h"
#include "sectors/transform.h"
#include "support/settings.h"
#include "fixtures/mapcheck.h"
#include "mapout/quakemap.h"
#include "sectors/sectormap.h"
#include "support/log.h"

constexpr size_t kPipelineControlSize = 4;

// Any positive finite scale is accepted on the command line; the large ones push coordinates to
// the limits of the model's 32-bit integers.
constexpr double kPipelineScales[16] = {1.0, 0.5,  2.0, 0.25, 4.0,  0.125, 8.0,   0.1,
                                        0.3, 1.5,  3.0, 10.0, 0.01, 16.0,  100.0, 1e4};

// The messages of the last run, captured instead of printed.
inline std::string& pipelineLog() {
    static std::string text;
    return text;
}

// Settings and log at their defaults, then the control bytes' settings; messages are captured.
inline void pipelineSettings(const uint8_t* control) {
    settingsReset();
    logReset();
    pipelineLog().clear();
    gLog.capture = &pipelineLog();  // messages are expected; keep the console quiet
    gSettings.verbosity = (control[0] & 0x80) ? 4 : 0;
    if (control[0] & 0x40)
        gSettings.mapScale =
            MapScale{kPipelineScales[control[1] & 15], kPipelineScales[control[2] & 15]};
    if (control[3] != 0) gSettings.wallThickness = control[3];
    if (control[0] & 0x01) gSettings.flags |= FlagMapCenter;
}

// The job's steps after a successful load: brush building, the axis flip, the writer's shape
// preparation and its text, which the independent checker must accept. 0, or -1 on a finding.
inline int pipelineConvertAndCheck(SectorMap& map, uint8_t control) {
    const int quake1 = (control & 0x02) ? 1 : 0;
    std::vector<int16_t> sectorSkip(static_cast<size_t>(map.numSectors), 0);
    convertMap(map, sectorSkip, control & 0x04, control & 0x08, control & 0x10, control & 0x20);
    flipAxes(map);
    if (map.numAreas == 0) return 0;  // the writer writes nothing either
    prepareQuakeMap(map);
    const std::string text = quakeMapText("tex", map, quake1);
    const MapCheckResult check =
        checkMapText(text, MapCheckOptions{quake1 ? MapFlavour::Quake1 : MapFlavour::Quake2});
    mapClear(map);
    if (!check.ok()) {
        std::fprintf(stderr, "map check failed:\n%s\n", check.report().c_str());
        return fuzzFinding("a written brush the map checker rejects");
    }
    return 0;
}

inline const std::string& pipelineFolder();

// The job's own load, then the steps after it, for a level held in an archive: `archive` is
// written as `fileName` in the pipeline folder and opened as the resource directory, and
// loadMap reads the level `levelName` of type `levelType`. A level that does not load is no
// finding. 0, or -1 on a finding.
inline int pipelineLoadConvertAndCheck(const std::string& fileName,
                                       const std::vector<uint8_t>& archive,
                                       const char* levelName, int levelType, uint8_t control) {
    const std::string path = pipelineFolder() + "/" + fileName;
    if (writeFixtureFile(path, archive) != 0) std::abort();
    ResList resources;
    resAddArchive(resources, path);
    SectorMap map;
    const int loaded = loadMap(resources, levelName, levelType, map);
    resFree(resources);
    if (loaded != 0) return 0;
    return pipelineConvertAndCheck(map, control);
}

// A folder of the process's own for the archive each run writes (memory-backed when the system
// has /dev/shm), removed with its contents at exit.
inline const std::string& pipelineFolder() {
    static std::string folder;
    if (folder.empty()) {
        std::string pattern = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        pattern += "/fuzz_pipeline-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(pipelineFolder(), ec);
        });
    }
    return folder;
}
