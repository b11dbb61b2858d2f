#pragma once
// Fuzz target: the whole conversion of a Jedi LEV text, through the job's own load: the text goes
// into a GOB, the GOB into a resource directory, and loadMap reads, bridges, scales, centres and
// cleans the level as a job does; then the brush building, the axis flip, the writer's shape
// preparation and its text, which the independent map checker must accept. Any crash, hang or
// sanitizer report is a finding too.
//
// Input: the 4 control bytes of fuzz/pipeline.h, then the LEV text.
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline.h"
#include "fixtures/archives.h"

inline void startConvertlevTarget() {
    settingsReset();
    logReset();
    pipelineFolder();
}

inline int runConvertlevTarget(const uint8_t* data, size_t size) {
    if (size < kPipelineControlSize) return 0;
    pipelineSettings(data);
    const std::vector<uint8_t> text(data + kPipelineControlSize, data + size);
    return pipelineLoadConvertAndCheck("input.gob", makeGob({{"FUZZ.LEV", text}}), "fuzz.lev", 3,
                                       data[0]);
}
