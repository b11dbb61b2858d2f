#include "resources/rff.h"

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

std::vector<uint8_t> counting(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0x40 + i);
    return b;
}

const std::vector<RffFixtureFile> files = {
    {"BLOOD", "MAP", counting(10), false},
    {"E1M1", "", counting(3), false},
    {"TILES000", "ART", counting(300), true},
    {"Short", "snd", counting(10), true},
};

TEST(Rff, ScrambledDirectoriesReadAtAnyOffset) {
    TempFolder dir;
    for (uint16_t version : {0x0200, 0x0300, 0x0301}) {
        for (uint32_t padding : {0u, 37u}) {
            SCOPED_TRACE(testing::Message() << std::hex << version << " padding " << padding);
            const std::vector<uint8_t> bytes = makeRff(files, version, padding);
            dir.write("arc/g.rff", bytes);
            LogCapture cap;
            ResList list;
            ASSERT_EQ(resAddArchive(list, "arc/g.rff"), 0);
            EXPECT_EQ(cap.text, "");
            // Version 2.0 never marks files as scrambled.
            const char* scrambled = version == 0x0200 ? "10" : "11";
            EXPECT_EQ(entryLines(list),
                      (Lines{"blood.map @16 10 10", "e1m1. @26 3 10",
                             std::string("tiles000.art @29 300 ") + scrambled,
                             std::string("short.snd @329 10 ") + scrambled}));
            for (const RffFixtureFile& f : files) {
                MemReader r;
                ASSERT_EQ(resReadLump(list, f.name + "." + f.extension, r), 0);
                EXPECT_EQ(r.data, f.data) << f.name;
            }
        }
    }
}

// Pins the directory scrambling itself: byte i of the directory is XORed with (start + i) / 2,
// start being the directory offset (3.0) or twice it (3.1); 2.0 is plain.
TEST(Rff, DirectoryBytesAreXoredFromTheirOffset) {
    for (uint16_t version : {0x0200, 0x0300, 0x0301}) {
        SCOPED_TRACE(version);
        const std::vector<uint8_t> bytes = makeRff({{"B", "M", counting(4)}}, version, 5);
        const uint32_t dirOffset = 16 + 4 + 5;
        const uint32_t start =
            version == 0x0300 ? dirOffset : version == 0x0301 ? 2 * dirOffset : 0;
        const uint32_t nameAt = 36, extAt = 33;
        const auto key = [&](uint32_t i) {
            return static_cast<uint8_t>(version == 0x0200 ? 0 : (start + i) / 2);
        };
        EXPECT_EQ(bytes[dirOffset + nameAt], 'B' ^ key(nameAt));
        EXPECT_EQ(bytes[dirOffset + nameAt + 1], 0 ^ key(nameAt + 1));
        EXPECT_EQ(bytes[dirOffset + extAt], 'M' ^ key(extAt));
    }
}

TEST(Rff, ScrambledFilesKeepTheirFirstTwoBytes) {
    TempFolder dir;
    const std::vector<uint8_t> bytes = makeRff({{"SHORT", "SND", counting(10), true}}, 0x0301);
    // The stored bytes: 0 and 1 as they are, 2 and 3 XORed with 1, ...
    EXPECT_EQ(bytes[16], 0x40);
    EXPECT_EQ(bytes[17], 0x41);
    EXPECT_EQ(bytes[18], 0x42 ^ 1);
    EXPECT_EQ(bytes[25], 0x49 ^ 4);
    dir.write("arc/s.rff", bytes);
    ResList list;
    ASSERT_EQ(resAddArchive(list, "arc/s.rff"), 0);
    MemReader r;
    ASSERT_EQ(resReadLump(list, "short.snd", r), 0);
    EXPECT_EQ(r.data, counting(10));
    EXPECT_EQ(r.flags, EntryRff | EntryScrambled);
}

TEST(Rff, Version2FlagBitDoesNotScramble) {
    TempFolder dir;
    std::vector<uint8_t> bytes = makeRff({{"PLAIN", "DAT", counting(8), false}}, 0x0200);
    bytes[16 + 8 + 32] |= 0x10;  // the record's flags: scrambled
    dir.write("arc/v2.rff", bytes);
    ResList list;
    ASSERT_EQ(resAddArchive(list, "arc/v2.rff"), 0);
    EXPECT_EQ(entryLines(list), (Lines{"plain.dat @16 8 10"}));
    MemReader r;
    ASSERT_EQ(resReadLump(list, "plain.dat", r), 0);
    EXPECT_EQ(r.data, counting(8));
}

}  // namespace
