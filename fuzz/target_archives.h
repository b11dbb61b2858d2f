#pragma once
// Fuzz target: arbitrary bytes read as every archive kind (GRP, DAT, PAK, GOB, WAD, RFF),
// then every entry read back by name; the same bytes also go through the memory reader. Any crash,
// sanitizer report, or an entry that cannot be found by its own name is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "target.h"
#include "resources/reslist.h"
#include "support/memreader.h"

namespace fuzzarchives {

inline std::string gFolder;

inline void removeFolder() {
    for (const char* ext : {"grp", "dat", "pak", "gob", "wad", "rff"})
        std::remove((gFolder + "/input." + ext).c_str());
    rmdir(gFolder.c_str());
}

inline bool writeInput(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = (size == 0 || std::fwrite(data, 1, size, f) == size);
    return std::fclose(f) == 0 && ok;
}

inline int readBackEverything(ResList& list) {
    MemReader reader;
    for (const ResEntry& e : list.entries) {
        const std::string name = listAtOffset(list.pool, static_cast<int>(e.nameRef));
        if (!resExists(list, name)) return fuzzFinding("the directory lost one of its names");
        if (resReadLump(list, name, reader) == 0 && reader.size != e.size)
            return fuzzFinding("an entry read back at another size");
    }
    return 0;
}

inline int exerciseMemReader(const uint8_t* data, size_t size) {
    MemReader r;
    memSet(r, std::vector<uint8_t>(data, data + size), "fuzz");
    std::string text;
    std::vector<uint8_t> out;
    while (!memAtEnd(r)) {
        const uint32_t before = r.cursor;
        uint8_t op = 0;
        memGetU8(r, op);
        uint32_t count = op >> 3;
        switch (op & 7) {
        case 0: memReadLine(r, text); break;
        case 1: memReadString(r, text, count); break;
        case 2: memRead(r, count, out); break;
        case 3: {
            int32_t v;
            memGetI32(r, v);
            break;
        }
        case 4: {
            uint8_t buf[32];
            memReadInto(r, buf, count);
            break;
        }
        case 5: memSkip(r, count); break;
        case 6: {
            uint32_t pos = r.cursor + count * 100;  // forward only, so the loop ends
            memSeek(r, pos);
            break;
        }
        default: {
            int16_t v;
            memGetI16(r, v);
            break;
        }
        }
        if (r.cursor > r.size || r.cursor < before)
            return fuzzFinding("the memory reader's cursor left its range or went back");
    }
    return 0;
}

}  // namespace fuzzarchives

inline void startArchivesTarget() {
    using namespace fuzzarchives;
    if (!gFolder.empty()) return;  // once per process
    // Memory-backed when the system has it: every input is written and read several times.
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    pattern += "/fuzz_archives-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    gFolder = pattern;
    std::atexit(removeFolder);
    fuzzStartQuiet();
}

inline int runArchivesTarget(const uint8_t* data, size_t size) {
    using namespace fuzzarchives;
    fuzzQuietRun();
    for (const char* ext : {"grp", "dat", "pak", "gob", "wad", "rff"}) {
        const std::string path = gFolder + "/input." + ext;
        if (!writeInput(path, data, size)) std::abort();
        ResList list;
        resAddArchive(list, path);
        const int found = readBackEverything(list);
        resFree(list);
        if (found != 0) return found;
    }
    return exerciseMemReader(data, size);
}
