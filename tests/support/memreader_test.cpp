#include "support/memreader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

MemReader readerOf(const std::string& text) {
    MemReader r;
    memSet(r, std::vector<uint8_t>(text.begin(), text.end()), "lump", 0x44);
    return r;
}

std::string textOf(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(MemReader, LineReadsStopAfterCrLfOnly) {
    MemReader r = readerOf("AB\r\nCD");
    uint32_t count = 0;
    std::vector<uint8_t> out;
    ASSERT_TRUE(memRead(r, count, out));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(textOf(out), std::string("AB\r\n\0", 5));  // the line, then the zero byte

    uint32_t start = 0;
    memSeek(r, start);
    std::string line = "x";
    memReadLine(r, line);
    EXPECT_EQ(line, "AB");
    memReadLine(r, line);
    EXPECT_EQ(line, "CD");
    EXPECT_TRUE(memAtEnd(r));
    memReadLine(r, line);
    EXPECT_EQ(line, "");

    // A lone LF, a lone CR and a final CR are ordinary bytes: one single line.
    MemReader lf = readerOf("a\nb\rc\r");
    memReadLine(lf, line);
    EXPECT_EQ(line, "a\nb\rc\r");
    EXPECT_TRUE(memAtEnd(lf));
}

TEST(MemReader, ReadClampsToTheBlock) {
    MemReader r = readerOf("abcdef");
    uint32_t count = 4;
    std::vector<uint8_t> out;
    ASSERT_TRUE(memRead(r, count, out));
    count = 100;
    ASSERT_TRUE(memRead(r, count, out));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(textOf(out), std::string("ef\0", 3));
    EXPECT_TRUE(memAtEnd(r));

    MemReader empty;
    count = 3;
    EXPECT_FALSE(memRead(empty, count, out));
    EXPECT_EQ(count, 3u);
}

TEST(MemReader, TypedReadsAreLittleEndianAndZeroFillShortValues) {
    MemReader r;
    memSet(r, {0xFE, 0xFF, 0x34, 0x12, 0x78, 0x56});
    int16_t i16 = 0;
    memGetI16(r, i16);
    EXPECT_EQ(i16, -2);
    uint16_t u16 = 0;
    memGetU16(r, u16);
    EXPECT_EQ(u16, 0x1234);
    int32_t i32 = -1;
    memGetI32(r, i32);  // only 2 bytes left: they are the low half
    EXPECT_EQ(i32, 0x5678);
    EXPECT_TRUE(memAtEnd(r));
    uint32_t u32 = 7;
    memGetU32(r, u32);  // at the very end
    EXPECT_EQ(u32, 0u);

    MemReader s;
    memSet(s, {0x80, 0x80});
    int8_t i8 = 0;
    uint8_t u8 = 0;
    memGetI8(s, i8);
    memGetU8(s, u8);
    EXPECT_EQ(i8, -128);
    EXPECT_EQ(u8, 0x80);

    MemReader empty;
    memGetU32(empty, u32 = 99);
    memGetI8(empty, i8 = 5);
    EXPECT_EQ(u32, 99u);  // an empty reader leaves values alone
    EXPECT_EQ(i8, 5);
}

TEST(MemReader, StringsStopAtTheirFirstZeroByte) {
    MemReader r;
    memSet(r, {'E', '1', 'M', '1', 0, 0, 0, 0, 'N', 'E', 'X', 'T'});
    std::string text;
    memReadString(r, text, 8);
    EXPECT_EQ(text, "E1M1");
    EXPECT_EQ(r.cursor, 8u);
    memReadString(r, text, 8);  // clamped to what is left
    EXPECT_EQ(text, "NEXT");

    MemReader empty;
    text = "keep";
    memReadString(empty, text, 8);
    EXPECT_EQ(text, "keep");
}

TEST(MemReader, ReadIntoSeekAndSkipStopAtTheEnd) {
    MemReader r = readerOf("0123456789");
    char buf[16] = {};
    uint32_t count = 4;
    memReadInto(r, buf, count);
    EXPECT_EQ(std::string(buf, 4), "0123");
    count = 16;
    memReadInto(r, buf, count);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(std::string(buf, 6), "456789");

    uint32_t pos = r.size + 10;
    memSeek(r, pos);
    EXPECT_EQ(pos, 10u);
    EXPECT_EQ(r.cursor, 10u);
    pos = 8;
    memSeek(r, pos);
    memSkip(r, 0xFFFFFFFFu);  // no wrap-around
    EXPECT_EQ(r.cursor, 10u);
    EXPECT_TRUE(memAtEnd(r));
}

TEST(MemReader, FreeEmptiesAndAFieldSizeBeyondTheDataReadsNothingPastIt) {
    MemReader r = readerOf("abc");
    r.size = 1000;  // a record set by hand: reads still stop at the bytes held
    std::string text;
    memReadString(r, text, 100);
    EXPECT_EQ(text, "abc");
    EXPECT_TRUE(memAtEnd(r));

    memFree(r);
    EXPECT_TRUE(memEmpty(r));
    EXPECT_EQ(r.size, 0u);
    EXPECT_EQ(r.cursor, 0u);
    EXPECT_EQ(r.flags, 0);
    EXPECT_TRUE(r.name.empty());
}

}  // namespace
