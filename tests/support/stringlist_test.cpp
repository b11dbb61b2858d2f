#include "support/stringlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> contents(const StringList& list) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.count; ++i) out.push_back(listGet(list, static_cast<int>(i)));
    return out;
}

TEST(StringList, DuplicateCheckFollowsTheModeBits) {
    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "scanned");
        StringList list;
        list.indexed = indexed;
        StringList byIndex;
        byIndex.indexed = indexed;
        EXPECT_EQ(listAdd(byIndex, "foo", ListIndex), 0);  // empty list: index 0
        EXPECT_EQ(listAdd(list, "foo"), 0);       // empty list: offset 0
        EXPECT_EQ(listAdd(list, "Foo"), 0);       // lower-case duplicate: nothing added
        EXPECT_EQ(list.count, 1u);
        EXPECT_EQ(listAdd(list, "Foo", ListExact), 4);  // exact compare: appended
        EXPECT_EQ(listAdd(list, "foo", ListIndex), 0);  // position as index
        EXPECT_EQ(listAdd(list, "Foo", ListExact | ListIndex), 1);
        EXPECT_EQ(listAdd(list, "foo", ListAppend | ListIndex), 2);  // no check at all
        EXPECT_EQ(list.count, 3u);
        EXPECT_EQ(listFind(list, "FOO"), 0);
        EXPECT_EQ(listFind(list, "FOO", ListExact), -1);
        EXPECT_EQ(listFind(list, "Foo", ListExact | ListIndex), 1);
        EXPECT_EQ(listFind(list, "bar"), -1);
    }
}

TEST(StringList, OffsetsArePackedAndStayValidAsTheListGrows) {
    StringList list;
    EXPECT_EQ(listAdd(list, "ab"), 0);
    EXPECT_EQ(listAdd(list, "c"), 3);
    EXPECT_EQ(list.byteLength, 5u);
    EXPECT_STREQ(listAtOffset(list, 3), "c");
    EXPECT_STREQ(listAtOffset(list, 1), "b");  // inside a string: its tail
    EXPECT_EQ(listAtOffset(list, 5), nullptr);
    EXPECT_EQ(listAtOffset(list, -1), nullptr);
    EXPECT_EQ(listAdd(list, ""), 5);  // an empty string takes its zero byte
    EXPECT_EQ(list.byteLength, 6u);

    std::vector<int> offsets;
    for (int i = 0; i < 2000; ++i) offsets.push_back(listAdd(list, "name" + std::to_string(i)));
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(listAtOffset(list, offsets[i]), "name" + std::to_string(i));
    EXPECT_STREQ(listAtOffset(list, 3), "c");
}

TEST(StringList, AddingTextFromTheListItself) {
    StringList list;
    listAdd(list, "first");
    for (int i = 0; i < 100; ++i) listAdd(list, listGet(list, 0), ListAppend);
    EXPECT_STREQ(listGet(list, 100), "first");
}

TEST(StringList, GetAndFindOutOfRange) {
    StringList list;
    EXPECT_EQ(listGet(list, 0), nullptr);
    EXPECT_EQ(listAtOffset(list, 0), nullptr);
    EXPECT_EQ(listFind(list, ""), -1);
    listAdd(list, "x");
    EXPECT_EQ(listGet(list, -1), nullptr);
    EXPECT_EQ(listGet(list, 1), nullptr);
    EXPECT_STREQ(listGet(list, 0), "x");
}

TEST(StringList, Split) {
    struct Row {
        const char* name;
        const char* text;
        std::vector<std::string> pieces;
    } rows[] = {
        {"pieces trimmed, inner empty kept", "a, b,,c,", {"a", "b", "", "c"}},
        {"blanks only", "   ", {}},
        {"empty", "", {}},
        {"trailing separator", "x,", {"x"}},
        {"leading separator", " , y", {"", "y"}},
        {"repeats kept", "a,a,A", {"a", "a", "A"}},
        {"last piece blank", "a, ", {"a"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        StringList list;
        listAdd(list, "old");
        listSplit(list, r.text, ',');
        EXPECT_EQ(contents(list), r.pieces);
    }
}

TEST(StringList, CopyAndClear) {
    StringList source, copy;
    listAdd(source, "a");
    listAdd(source, "bc");
    listAdd(copy, "stale");
    listCopy(copy, source);
    EXPECT_EQ(copy.data, source.data);
    EXPECT_EQ(copy.offsets, source.offsets);
    EXPECT_EQ(copy.byteLength, 5u);

    listCopy(copy, StringList{});
    EXPECT_EQ(copy.count, 0u);
    EXPECT_EQ(copy.byteLength, 0u);

    copy.indexed = true;
    listCopy(copy, source);  // an indexed copy of an unindexed list still finds every name
    EXPECT_EQ(listFind(copy, "BC"), 2);

    listClear(source);
    EXPECT_EQ(source.count, 0u);
    EXPECT_EQ(listGet(source, 0), nullptr);
    EXPECT_EQ(listAdd(source, "again"), 0);  // usable again, from offset 0
}

TEST(StringList, IndexOnAfterAddsFindsTheFirstSpelling) {
    StringList list;
    listAdd(list, "Tile", ListAppend);
    listAdd(list, "TILE", ListAppend);
    listIndexOn(list);
    EXPECT_EQ(listFind(list, "tile", ListIndex), 0);
    EXPECT_EQ(listAdd(list, "tIlE", ListIndex), 0);
}

TEST(StringList, TextStopsAtAZeroByte) {
    StringList list;
    listAdd(list, std::string_view("ab\0cd", 5));
    listAdd(list, "x");
    EXPECT_EQ(list.byteLength, 5u);
    EXPECT_STREQ(listGet(list, 1), "x");
}

} // namespace
