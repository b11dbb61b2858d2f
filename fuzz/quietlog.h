#pragma once
// Shared by the fuzz targets: the settings and the log at their defaults, and every message of a
// run captured instead of printed (broken input is expected to log; the console stays quiet).
#include <string>

#include "support/settings.h"
#include "support/log.h"

// Once, from LLVMFuzzerInitialize.
inline void fuzzStartQuiet() {
    settingsReset();
    logReset();
}

// At the start of every run: drops the previous run's messages and captures this run's.
inline void fuzzQuietRun() {
    static std::string text;
    text.clear();
    gLog.capture = &text;
}
