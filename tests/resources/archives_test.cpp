#include "resources/archives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/logcapture.h"
#include "resources/reslist.h"
#include "resources/restest.h"
#include "support/memreader.h"

namespace {

using Lines = std::vector<std::string>;

std::vector<uint8_t> bytesOf(const std::string& s) { return fixtureBytes(s); }

// Loads one archive through resAddArchive; `result` receives its status.
ResList loadOne(const std::string& path, int& result) {
    ResList list;
    result = resAddArchive(list, path);
    return list;
}

TEST(Grp, RunningOffsetsTrimmedLowerCaseNamesAndFirstRecordWins) {
    TempFolder dir;
    dir.write("arc/g.grp", makeGrp({{"TILES000.ART", std::vector<uint8_t>(10, 1)},
                                    {"  e1l1.map", std::vector<uint8_t>(20, 2)},
                                    {"Tiles000.art", std::vector<uint8_t>(5, 3)},
                                    {"LAST", bytesOf("end")}}));
    LogCapture cap;
    int rc = -1;
    ResList list = loadOne("arc/g.grp", rc);
    ASSERT_EQ(rc, 0);
    // Directory: 16 + 4 × 16 = 80 bytes, then 10, 20, 5 and 3 data bytes.
    EXPECT_EQ(entryLines(list),
              (Lines{"tiles000.art @80 10 02", "e1l1.map @90 20 02", "last @115 3 02"}));
    EXPECT_EQ(cap.text, "");

    dir.write("arc/two.grp",
              makeGrp({{"A", std::vector<uint8_t>(10)}, {"B", std::vector<uint8_t>(20)}}));
    list = loadOne("arc/two.grp", rc);
    EXPECT_EQ(entryLines(list), (Lines{"a @48 10 02", "b @58 20 02"}));
    MemReader r;
    ASSERT_EQ(resReadLump(list, "b", r), 0);
    EXPECT_EQ(r.size, 20u);
}

TEST(Grp, DatFilesAreReadAsGrp) {
    TempFolder dir;
    dir.write("arc/sounds.DAT", makeGrp({{"GAME.CON", bytesOf("define")}}));
    dir.write("arc/other.dat", bytesOf("not a group file at all"));
    LogCapture cap;
    int rc = -1;
    EXPECT_EQ(entryLines(loadOne("arc/sounds.DAT", rc)), (Lines{"game.con @32 6 02"}));
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(loadOne("arc/other.dat", rc).entries.empty());
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(cap.text, "arc/other.dat is not a GRP file\n");
}

TEST(Pak, KeepsFolderSeparatorsAndStoredOffsets) {
    TempFolder dir;
    dir.write("arc/pak0.pak", makePak({{"maps/E1M1.bsp", bytesOf("bsp!")},
                                       {" gfx/palette.lmp ", bytesOf("rgb")}}));
    int rc = -1;
    ResList list = loadOne("arc/pak0.pak", rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(entryLines(list), (Lines{"maps/e1m1.bsp @12 4 04", "gfx/palette.lmp @16 3 04"}));
    MemReader r;
    ASSERT_EQ(resReadLump(list, "GFX/Palette.lmp", r), 0);
    EXPECT_EQ(std::string(r.data.begin(), r.data.end()), "rgb");
}

TEST(Gob, ReadsItsDirectoryAtTheStoredOffset) {
    TempFolder dir;
    dir.write("arc/dark.gob",
              makeGob({{"SECBASE.LEV", bytesOf("LEV 2.1")}, {"SECBASE.O", bytesOf("O")}}));
    int rc = -1;
    ResList list = loadOne("arc/dark.gob", rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(entryLines(list), (Lines{"secbase.lev @8 7 08", "secbase.o @15 1 08"}));
}

// One archive per defect, each a mutation of a valid file; every one logs its message naming the
// archive and adds nothing.
TEST(Archives, BrokenArchivesAreRejectedWithTheirMessage) {
    const std::vector<uint8_t> grp = makeGrp({{"A.MAP", bytesOf("abc")}});
    const std::vector<uint8_t> pak = makePak({{"a.bsp", bytesOf("abc")}});
    const std::vector<uint8_t> gob = makeGob({{"A.LEV", bytesOf("abc")}});
    const std::vector<uint8_t> wad = makeWad({{"PLAYPAL", bytesOf("abc")}});
    const std::vector<uint8_t> rff = makeRff({{"A", "MAP", bytesOf("abc")}}, 0x0301);
    auto with = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
        fixturePutU32(b, at, v);
        return b;
    };
    auto cut = [](std::vector<uint8_t> b, size_t n) {
        b.resize(b.size() - n);
        return b;
    };
    struct Case {
        const char* label;
        const char* file;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"empty file", "e.grp", {}, "is empty"},
        {"grp signature", "s.grp", with(grp, 0, 0x2D6E654B), "is not a GRP file"},
        {"grp shorter than its signature", "t.grp", bytesOf("KenSil"), "is not a GRP file"},
        {"grp count 0", "c.grp", makeGrp({}), "is empty"},
        {"grp count past the file", "n.grp", with(grp, 12, 0xFFFFFFFFu), "is corrupted"},
        {"grp directory cut short", "d.grp", cut(grp, 3 + 1), "is corrupted"},
        {"pak magic", "m.pak", with(pak, 0, 0x4B434151), "is not a PAK file"},
        {"pak directory offset below 12", "o.pak", with(pak, 4, 11), "is corrupted"},
        {"pak directory length 0", "z.pak", with(pak, 8, 0), "is empty"},
        {"pak directory length 100", "l.pak", with(pak, 8, 100), "is corrupted"},
        {"pak directory past the file", "p.pak", with(pak, 8, 128), "is corrupted"},
        {"pak directory offset past the file", "q.pak", with(pak, 4, 0xFFFFFFC0u), "is corrupted"},
        {"gob magic", "m.gob", with(gob, 0, 0x0B424F47), "is not a GOB file"},
        {"gob directory offset below 8", "o.gob", with(gob, 4, 7), "is corrupted"},
        {"gob directory offset past the file", "p.gob", with(gob, 4, 1000), "is corrupted"},
        {"gob count 0", "c.gob", makeGob({}), "is empty"},
        {"gob last record cut short", "d.gob", cut(gob, 1), "is corrupted"},
        {"wad magic", "m.wad", with(wad, 0, 0x44415758), "is not a WAD file"},
        {"wad count 0", "c.wad", makeWad({}), "is empty"},
        {"wad count past the file", "n.wad", with(wad, 4, 0x10000000), "is corrupted"},
        {"wad directory offset past the file", "o.wad", with(wad, 8, 0xFFFFFFF8u), "is corrupted"},
        {"rff magic", "m.rff", with(rff, 0, 0x1B464652), "is not a RFF file"},
        {"rff version 4.0", "v.rff", with(rff, 4, 0x0400),
         "is version 4.0, expected 2.0, 3.0 or 3.1"},
        {"rff version 3.2", "w.rff", with(rff, 4, 0x0302),
         "is version 3.2, expected 2.0, 3.0 or 3.1"},
        {"rff count 0", "c.rff", makeRff({}, 0x0300), "is empty"},
        {"rff count past the file", "n.rff", with(rff, 12, 0x08000000), "is corrupted"},
        {"rff directory cut short", "d.rff", cut(rff, 1), "is corrupted"},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.write(std::string("arc/") + c.file, c.bytes);
        LogCapture cap;
        int rc = 0;
        ResList list = loadOne(path, rc);
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(list.count, 0u);
        EXPECT_EQ(cap.text, path + " " + c.message + "\n");
    }

    LogCapture cap;
    int rc = 0;
    loadOne(" arc/Missing.WAD ", rc);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(cap.text, "arc/Missing.WAD no found\n");
    cap.text.clear();
    loadOne("arc", rc);  // a folder is no archive: unknown extension, nothing added
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(cap.text, "");
}

TEST(Archives, EntriesPastTheArchiveEndFailWhenRead) {
    TempFolder dir;
    std::vector<uint8_t> pak = makePak({{"a.bsp", bytesOf("abc")}});
    fixturePutU32(pak, pak.size() - 4, 1000);  // the record's size
    dir.write("arc/big.pak", pak);
    LogCapture cap;
    int rc = -1;
    ResList list = loadOne("arc/big.pak", rc);
    ASSERT_EQ(rc, 0);  // the directory itself is sound
    MemReader r;
    EXPECT_EQ(resReadLump(list, "a.bsp", r), -1);
    EXPECT_EQ(cap.text, "Lump a.bsp reaching out of bounds\n");
}

}  // namespace
