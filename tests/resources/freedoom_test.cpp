// The WAD reader on real game data: Debian's freedoom package (tests/setup-data.sh installs it).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/logcapture.h"
#include "fixtures/waddir.h"
#include "platform/files.h"
#include "resources/reslist.h"
#include "support/memreader.h"

namespace {

struct Loaded {
    ResList list;
    std::vector<WadExpected> expected;
};

// Loads the WAD and works out its expected entries independently; false when it is missing.
bool loadFreedoom(const std::string& file, Loaded& out) {
    const std::string path = freedoomPath(file);
    if (!fileExists(path)) return false;
    std::vector<WadLump> lumps;
    EXPECT_TRUE(readWadLumps(path, lumps));
    out.expected = wadExpectedEntries(lumps);
    LogCapture cap;
    EXPECT_EQ(resAddArchive(out.list, path), 0);
    EXPECT_EQ(cap.text, "");
    return true;
}

std::string nameOf(const ResList& list, const ResEntry& e) {
    return listAtOffset(list.pool, static_cast<int>(e.nameRef));
}

TEST(Freedoom, EveryLumpIsAnEntryWithItsGroupNameAndFlags) {
    for (const char* file : {"freedoom1.wad", "freedoom2.wad"}) {
        SCOPED_TRACE(file);
        Loaded w;
        if (!loadFreedoom(file, w)) GTEST_SKIP() << file << " is not installed";
        ASSERT_EQ(w.list.count, w.expected.size());
        for (size_t i = 0; i < w.expected.size(); ++i) {
            const ResEntry& e = w.list.entries[i];
            const WadExpected& x = w.expected[i];
            ASSERT_EQ(nameOf(w.list, e), x.name) << "entry " << i;
            EXPECT_EQ(e.offset, x.position) << x.name;
            EXPECT_EQ(e.size, x.size) << x.name;
            EXPECT_EQ(e.entryFlags, x.flags) << x.name;
        }
    }
}

TEST(Freedoom, LevelsFlatsAndPatchesOfFreedoom2) {
    Loaded w;
    if (!loadFreedoom("freedoom2.wad", w)) GTEST_SKIP() << "freedoom2.wad is not installed";
    for (int level = 1; level <= 32; ++level) {
        char name[32];
        std::snprintf(name, sizeof name, "map%02d/sectors", level);
        EXPECT_TRUE(resExists(w.list, name)) << name;
    }
    int flats = 0, patches = 0, sprites = 0;
    for (const ResEntry& e : w.list.entries) {
        const std::string name = nameOf(w.list, e);
        if (name.rfind("f_", 0) == 0) {
            ++flats;
            EXPECT_EQ(e.entryFlags, EntryFlat | EntryPakWad) << name;
            EXPECT_EQ(e.size, 4096u) << name;  // 64 x 64 flat
        }
        if (e.entryFlags & EntryPatch) ++patches;
        if (name.rfind("s_", 0) == 0) ++sprites;
        EXPECT_FALSE(e.entryFlags & EntryHexen) << name;  // Doom-format levels only
    }
    EXPECT_GT(flats, 100);
    EXPECT_GT(patches, 500);
    EXPECT_GT(sprites, 500);

    MemReader r;
    LogCapture cap;
    ASSERT_EQ(resReadLump(w.list, "MAP01/SECTORS", r), 0);
    EXPECT_EQ(r.name, "MAP01/SECTORS");
    EXPECT_EQ(r.flags, EntryPakWad);
    EXPECT_EQ(r.size % 26, 0u);  // whole Doom sector records
}

}  // namespace
