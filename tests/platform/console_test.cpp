#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Console output captured as for a stream that is not a terminal.
struct ConsoleCapture {
    std::string out;
    ConsoleCapture() {
        conReset();
        conCapture(&out);
    }
    ~ConsoleCapture() { conReset(); }
};

TEST(Console, PlainStreamHasNoEscapesAndTracksTheColumn) {
    ConsoleCapture cap;
    EXPECT_FALSE(conIsTerminal());
    EXPECT_EQ(conWidth(), 80);
    EXPECT_EQ(conColumn(), 1);
    conSetColour(15);
    conWrite("abc");
    conSetColour(8);
    EXPECT_EQ(conColumn(), 4);
    conWrite("\xE2\x94\x80\xE2\x94\x80");  // two box-drawing characters: two columns
    EXPECT_EQ(conColumn(), 6);
    conSetColumn(10);  // forwards: blanks
    EXPECT_EQ(conColumn(), 10);
    conSetColumn(3);   // backwards is not possible without a terminal
    conCursorUp(2);
    EXPECT_EQ(conColumn(), 10);
    conWrite("x\ny");
    EXPECT_EQ(conColumn(), 2);
    conWrite("\t");
    EXPECT_EQ(conColumn(), 9);
    conWrite(std::string(200, '-'));  // no wrapping without a terminal
    EXPECT_EQ(conColumn(), 209);
    EXPECT_EQ(cap.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(cap.out.substr(0, 16), "abc\xE2\x94\x80\xE2\x94\x80    x\ny");
}

TEST(Console, FedKeysThenEndOfInput) {
    ConsoleCapture cap;
    conFeedKeys("y\xff");
    EXPECT_TRUE(conInputIsTerminal());
    EXPECT_EQ(conReadKey(), 'y');
    EXPECT_EQ(conReadKey(), 0xff);  // bytes, never negative
    EXPECT_EQ(conReadKey(), -1);
    EXPECT_EQ(conReadKey(), -1);
}

} // namespace
