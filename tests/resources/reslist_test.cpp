#include "resources/reslist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/logcapture.h"
#include "resources/restest.h"
#include "support/memreader.h"

namespace {

std::vector<uint8_t> bytesOf(const std::string& s) { return fixtureBytes(s); }

StringList listOf(const std::string& commaSeparated) {
    StringList l;
    listSplit(l, commaSeparated, ',');
    return l;
}

std::string readText(ResList& list, const std::string& name) {
    MemReader r;
    if (resReadLump(list, name, r) != 0) return "<failed>";
    return std::string(r.data.begin(), r.data.end());
}

TEST(ResLoad, LooseFilesHideArchiveEntriesAndLaterArchivesWin) {
    TempFolder dir;
    dir.write("TILES000.ART", bytesOf("loose"));
    dir.write("arc/a.grp",
              makeGrp({{"E1M1.MAP", bytesOf("from a")}, {"TILES000.ART", bytesOf("x")}}));
    dir.write("arc/b.grp", makeGrp({{"E1M1.MAP", bytesOf("from b")}, {"ONLYB.MAP", bytesOf("b")}}));
    LogCapture cap(3);
    ResList list;
    ASSERT_EQ(resLoad(list, listOf("arc/a.grp, arc/b.grp")), 0);

    EXPECT_EQ(readText(list, "tiles000.art"), "loose");
    EXPECT_EQ(readText(list, "e1m1.map"), "from b");  // b is named later, so added first
    EXPECT_EQ(list.count, 3u);                         // TILES000.ART, e1m1.map, onlyb.map

    // b is added before a, and the hidden entries are not listed.
    EXPECT_TRUE(cap.has("\n-- resLoad --\n"));
    const size_t b = cap.text.find("  adding: arc/b.grp...\n");
    const size_t a = cap.text.find("  adding: arc/a.grp...\n");
    EXPECT_NE(b, std::string::npos);
    EXPECT_LT(b, a);
    EXPECT_TRUE(cap.has("  numRes: 2\n  numLumps: 3\n"));
    EXPECT_TRUE(cap.has("          0: TILES000.ART 5 bytes\n"));
    EXPECT_TRUE(cap.has("          1: e1m1.map 6 bytes (in arc/b.grp @48)\n"));
    EXPECT_TRUE(cap.has("          2: onlyb.map 1 bytes (in arc/b.grp @54)\n"));
    EXPECT_FALSE(cap.has("(in arc/a.grp"));
    resFree(list);
    EXPECT_EQ(list.count, 0u);
    EXPECT_FALSE(resExists(list, "e1m1.map"));
}

TEST(ResLoad, CountsUnknownArchivesAndReportsAnEmptyDirectory) {
    TempFolder dir;
    {
        LogCapture cap;
        ResList list;
        EXPECT_EQ(resLoad(list, listOf("")), -1);
        EXPECT_TRUE(cap.has("No file available\n"));
        EXPECT_EQ(gLog.indent, 0);  // the message closed the section
        EXPECT_EQ(list.count, 0u);
    }
    dir.write("arc/doom.wad", makeWad({{"PLAYPAL", bytesOf("pal")}}));
    LogCapture cap;
    ResList list;
    // An unknown extension adds nothing but counts; an empty name counts as a failure.
    ASSERT_EQ(resLoad(list, listOf("arc/doom.wad, ,readme.txt")), 0);
    EXPECT_TRUE(cap.has("Unspecified archive name\n"));
    EXPECT_TRUE(cap.has("numRes: 2\n"));
    EXPECT_TRUE(cap.has("numLumps: 1\n"));
    EXPECT_FALSE(cap.has("PLAYPAL 3 bytes"));  // the listing is shown from verbosity 3 only
}

TEST(ResLoad, OpensArchivesByThePathAsTyped) {
    TempFolder dir;
    dir.write("arc/Game.GRP", makeGrp({{"Level.MAP", bytesOf("map")}}));
    LogCapture cap(3);
    ResList list;
    ASSERT_EQ(resLoad(list, listOf(" arc/Game.GRP ")), 0);
    EXPECT_TRUE(cap.has("0: level.map 3 bytes (in arc/Game.GRP @32)\n"));
    EXPECT_EQ(readText(list, "  LEVEL.map "), "map");
}

TEST(ResLoad, ArchivePathsDifferingOnlyInCaseStayTwoFiles) {
    // On a case-sensitive file system these are two archives; each entry reads from its own.
    TempFolder dir;
    dir.write("arc/pack.grp", makeGrp({{"LOWER.MAP", bytesOf("lower")}}));
    dir.write("arc/PACK.grp", makeGrp({{"UPPER.MAP", bytesOf("upper!")}, {"B", bytesOf("b")}}));
    LogCapture cap(3);
    ResList list;
    ASSERT_EQ(resLoad(list, listOf("arc/PACK.grp, arc/pack.grp")), 0);
    EXPECT_EQ(readText(list, "lower.map"), "lower");
    EXPECT_EQ(readText(list, "upper.map"), "upper!");
    EXPECT_EQ(readText(list, "b"), "b");
    EXPECT_TRUE(cap.has("0: lower.map 5 bytes (in arc/pack.grp @32)\n"));
    EXPECT_TRUE(cap.has("1: upper.map 6 bytes (in arc/PACK.grp @48)\n"));
    EXPECT_TRUE(cap.has("2: b 1 bytes (in arc/PACK.grp @54)\n"));
    EXPECT_FALSE(resExists(list, "arc/pack.grp"));  // container paths are still no entries
}

TEST(ResReadLump, FindsNamesCaseInsensitivelyAndKeepsTheFirstSpelling) {
    TempFolder dir;
    ResList list;
    const std::string arc =
        dir.write("arc/x.pak", makePak({{"Maps/E1M1.bsp", bytesOf("0123456789")}}));
    resAddEntry(list, arc, "Maps/E1M1.bsp", 10, 12, EntryPakWad);
    resAddEntry(list, arc, "MAPS/E1M1.BSP", 99, 0, 0);  // same name: ignored
    ASSERT_EQ(list.count, 1u);
    EXPECT_TRUE(resExists(list, " maps/e1m1.BSP "));
    EXPECT_FALSE(resExists(list, "arc/x.pak"));  // a container path is no entry

    LogCapture cap;
    MemReader r;
    ASSERT_EQ(resReadLump(list, "  MAPS/e1m1.bsp ", r), 0);
    EXPECT_EQ(r.name, "Maps/E1M1.bsp");  // the stored spelling, not the key
    EXPECT_EQ(r.size, 10u);
    EXPECT_EQ(r.cursor, 0u);
    EXPECT_EQ(r.flags, EntryPakWad);
    EXPECT_EQ(std::string(r.data.begin(), r.data.end()), "0123456789");
}

TEST(ResReadLump, FailuresLogTheirMessageAndLeaveTheReaderEmpty) {
    TempFolder dir;
    const std::string arc = dir.write("arc/x.grp", std::vector<uint8_t>(100, 'z'));
    dir.write("arc/gone.grp", bytesOf("soon deleted"));
    struct Case {
        const char* label;
        std::string container;
        uint32_t offset, size;
        std::string message;  // empty: fails without a message
    };
    const Case cases[] = {
        {"size 0", arc, 0, 0, ""},
        {"empty container", "", 0, 5, "Container for lump undefined"},
        {"missing container", "arc/gone.grp", 0, 5, "Container for lump no found"},
        {"container is a folder", "arc", 0, 5, "Container for lump no found"},
        {"past the end", arc, 90, 11, "Lump lump reaching out of bounds"},
        {"offset past the end", arc, 200, 1, "Lump lump reaching out of bounds"},
        {"32-bit sum wraps", arc, 0xFFFFFFF0u, 0x20, "Lump lump reaching out of bounds"},
    };
    std::filesystem::remove("arc/gone.grp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ResList list;
        resAddEntry(list, c.container, "Lump", c.size, c.offset, 0);
        LogCapture cap;
        MemReader r;
        memSet(r, bytesOf("stale"), "old");
        EXPECT_EQ(resReadLump(list, "LUMP", r), -1);
        EXPECT_EQ(cap.text, c.message.empty() ? "" : c.message + "\n");
        EXPECT_TRUE(memEmpty(r));
        EXPECT_TRUE(r.name.empty());
    }

    LogCapture cap;
    ResList list;
    MemReader r;
    EXPECT_EQ(resReadLump(list, "Any", r), -1);
    EXPECT_EQ(cap.text, "File system not ready for any\n");
    resAddEntry(list, arc, "other", 1, 0, 0);
    cap.text.clear();
    EXPECT_EQ(resReadLump(list, " Missing.MAP ", r), -1);
    EXPECT_EQ(cap.text, "missing.map not found\n");
    cap.text.clear();
    EXPECT_EQ(resReadLump(list, "ARC/X.GRP", r), -1);  // only a container path: silent
    EXPECT_EQ(cap.text, "");
    EXPECT_EQ(gLog.jobErrors + gLog.jobWarnings, 0);  // plain messages, not counted
}

TEST(ResReadLump, DescramblesTheFirst256BytesOfScrambledEntries) {
    TempFolder dir;
    std::vector<uint8_t> plain(300);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> stored = plain;
    fixtureScramble(stored, 0, 256);
    const std::string arc = dir.write("arc/s.bin", stored);
    ResList list;
    resAddEntry(list, arc, "long", 300, 0, EntryRff | EntryScrambled);
    resAddEntry(list, arc, "short", 10, 0, EntryRff | EntryScrambled);
    MemReader r;
    ASSERT_EQ(resReadLump(list, "long", r), 0);
    EXPECT_EQ(r.data, plain);
    EXPECT_EQ(r.flags, EntryRff | EntryScrambled);
    ASSERT_EQ(resReadLump(list, "short", r), 0);
    EXPECT_EQ(r.data, std::vector<uint8_t>(plain.begin(), plain.begin() + 10));
}

TEST(XorBlock, XorsWithTheRunningQuotientAndRepairsItsArguments) {
    struct Case {
        const char* label;
        int64_t size, start, length, divisor;
        std::vector<uint8_t> expected;  // of the bytes 0 0 0 0 0
    };
    const Case cases[] = {
        {"rff file", 5, 0, 256, 2, {0, 0, 1, 1, 2}},
        {"length 0 means all", 5, 0, 0, 2, {0, 0, 1, 1, 2}},
        {"negative length means all", 5, 0, -3, 2, {0, 0, 1, 1, 2}},
        {"divisor 0 becomes 1", 5, 3, 5, 0, {3, 4, 5, 6, 7}},
        {"partial length", 5, 10, 2, 2, {5, 5, 0, 0, 0}},
        {"low 8 bits", 5, 2 * 0x1FF, 5, 2, {0xFF, 0xFF, 0x00, 0x00, 0x01}},
        {"size 0 does nothing", 0, 5, 5, 1, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> b(5, 0);
        xorBlock(b.data(), c.size, c.start, c.length, c.divisor);
        EXPECT_EQ(b, c.expected);
    }
    xorBlock(nullptr, 5, 0, 5, 1);  // no buffer: nothing happens
}

}  // namespace
