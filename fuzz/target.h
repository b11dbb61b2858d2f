#pragma once
// Shared by the fuzz targets. Each target's body lives in fuzz/target_<name>.h as two functions,
// start (once per process) and run (once per input, 0 or -1 on a finding), so that the normal
// test suite can replay kept inputs through the very same code (tests/fuzz). fuzz_<name>.cpp
// only turns them into the libFuzzer entry points with FUZZ_ENTRY_POINTS.
#include <cstdint>
#include <cstdio>

#include "quietlog.h"

// Reports a finding (a broken contract the sanitizers cannot see) and gives the run's -1.
inline int fuzzFinding(const char* what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    return -1;
}

// The libFuzzer entry points of one target: a finding traps, so libFuzzer keeps the input.
#define FUZZ_ENTRY_POINTS(start, run)                                             \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                         \
        start();                                                                 \
        return 0;                                                                \
    }                                                                            \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {    \
        if (run(data, size) != 0) __builtin_trap();                              \
        return 0;                                                                \
    }
