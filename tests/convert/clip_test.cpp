#include "convert/clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "convert/geometry.h"
#include "fixtures/geomprint.h"
#include "fixtures/logcapture.h"

namespace {

const std::vector<Point2> ell = {{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 4}};

Area areaOf(const std::vector<std::vector<Point2>>& outlines, int sector = 3) {
    Area area;
    area.sector = sector;
    for (const auto& o : outlines) addShape(area, shapeOf(o).vertices);
    return area;
}

double totalArea(const Area& area) {
    double sum = 0;
    for (const Shape& s : area.shapes) sum += shapeArea(s);
    return sum;
}

TEST(AreaClip, ConvexQuadIsLeftAsItIs) {
    LogCapture cap(4);
    Area area = areaOf({{{0, 0}, {10, 0}, {12, 8}, {-1, 5}}});
    EXPECT_EQ(areaClip(area), 0);
    ASSERT_EQ(area.shapes.size(), 1u);
    EXPECT_EQ(area.shapes[0].vertices.size(), 4u);
    EXPECT_TRUE(cap.has("Clipping shape 0"));
    EXPECT_FALSE(cap.has("successfully clipped"));
    EXPECT_TRUE(cap.has("areaClip:: Sector[3], Shape[0] cannot be clipped any further"));
    EXPECT_EQ(gLog.indent, 0);
}

TEST(AreaClip, LShapeSplitsOnceIntoTwoConvexHalves) {
    LogCapture cap(4);
    Area area = areaOf({ell});
    EXPECT_EQ(areaClip(area), 0);
    ASSERT_EQ(area.shapes.size(), 2u);
    // The diagonal runs from the reflex corner (2, 2) to the nearest visible corner (0, 0).
    EXPECT_EQ(shapePoints(area.shapes[0]), (std::vector<Point2>{{0, 0}, {4, 0}, {4, 2}, {2, 2}}));
    EXPECT_EQ(shapePoints(area.shapes[1]), (std::vector<Point2>{{0, 0}, {2, 2}, {2, 4}, {0, 4}}));
    EXPECT_TRUE(cap.has("areaClip:: Sector[3], Shape[0] successfully clipped"));
    EXPECT_TRUE(cap.has("Clipping shape 1"));
    EXPECT_TRUE(cap.has("observer:  3"));
    EXPECT_TRUE(cap.has("visVertex: 0"));
    EXPECT_EQ(cap.errors(), 0);
}

TEST(AreaClip, ManyReflexCornersEndConvexWithTheAreaKept) {
    // A comb: 8 teeth, 7 notches, each notch with two reflex corners.
    std::vector<Point2> comb = {{0, 0}, {150, 0}};
    for (int t = 7; t >= 0; --t) {
        double x = t * 20.0;
        comb.push_back({x + 10, 60});
        comb.push_back({x, 60});
        if (t > 0) {
            comb.push_back({x, 20});
            comb.push_back({x - 10, 20});
        }
    }
    LogCapture cap(0);
    Area area = areaOf({comb});
    const double want = shapeArea(area.shapes[0]);
    ASSERT_EQ(areaClip(area), 0);
    for (const Shape& s : area.shapes) EXPECT_TRUE(shapeIsConvex(s)) << s;
    EXPECT_DOUBLE_EQ(totalArea(area), want);
    EXPECT_LE(area.shapes.size(), comb.size() - 2);
}

TEST(AreaClip, RandomStarPolygonsClipIntoConvexPiecesWithTheAreaKept) {
    std::mt19937 rng(99);
    for (int round = 0; round < 300; ++round) {
        int n = 4 + static_cast<int>(rng() % 20);
        std::vector<Point2> pts;
        for (int i = 0; i < n; ++i) {
            double a = 2 * geomPi * (i + 0.1 + 0.8 * (rng() % 1000) / 1000.0) / n;
            double r = 20 + rng() % 200;
            pts.push_back({std::round(r * std::cos(a)), std::round(r * std::sin(a))});
        }
        Area area = areaOf({pts});
        if (!cleanShape(area.shapes[0]) || shapeArea(area.shapes[0]) <= 0) continue;
        const double want = shapeArea(area.shapes[0]);
        SCOPED_TRACE(::testing::Message() << "round " << round << " " << area.shapes[0]);
        LogCapture cap(0);
        ASSERT_EQ(areaClip(area), 0) << cap.text;
        for (const Shape& s : area.shapes) {
            if (s.vertices.empty()) continue;
            EXPECT_TRUE(shapeIsConvex(s)) << s;
        }
        // Cleaning drops only corners within 0.0001 of their neighbours' line: no area is lost.
        EXPECT_NEAR(totalArea(area), want, want * 1e-9);
    }
}

// The smallest corner of a convex piece, in degrees.
double smallestCorner(const Shape& s) {
    const size_t n = s.vertices.size();
    double least = 360;
    for (size_t i = 0; i < n; ++i)
        least = std::min(least, angleAt(s.vertices[(i + n - 1) % n].pos, s.vertices[i].pos,
                                        s.vertices[(i + 1) % n].pos, 360));
    return least;
}

// Outlines that invite needles: long strips with a wall jutting across, fans of thin spikes and
// random monotone strips thousands of times longer than wide. Whatever the diagonals, the
// pieces are convex and cover the outline exactly.
TEST(AreaClip, PiecesCoverNeedleProneOutlinesExactly) {
    std::vector<std::pair<std::string, std::vector<Point2>>> outlines = {
        {"strip with a wall across",
         {{0, 0}, {3996, 0}, {3996, 90}, {4004, 90}, {4004, 0}, {8000, 0}, {8000, 100}, {0, 100}}},
        {"strip with a wall across, tip near the far wall",
         {{0, 0}, {3996, 0}, {3996, 99}, {4004, 99}, {4004, 0}, {8000, 0}, {8000, 100}, {0, 100}}},
    };
    // A fan of needles: spikes 1 degree apart, alternately 4000 and 1000 long.
    std::vector<Point2> fan = {{0, 0}};
    for (int k = 0; k <= 40; ++k) {
        const double a = (70 + k) * geomPi / 180, r = k % 2 ? 1000 : 4000;
        fan.push_back({std::round(r * std::cos(a)), std::round(r * std::sin(a))});
    }
    outlines.emplace_back("fan of needles", fan);
    std::mt19937 rng(4242);
    for (int round = 0; round < 200; ++round) {
        // A monotone strip: a bottom chain going east, a top chain coming back west.
        const int n = 3 + static_cast<int>(rng() % 12);
        std::vector<Point2> pts;
        for (int i = 0; i <= n; ++i) pts.push_back({i * 8000.0 / n, double(rng() % 60)});
        for (int i = n; i >= 0; --i) pts.push_back({i * 8000.0 / n + (i % n ? double(rng() % 400) : 0),
                                                    60.0 + rng() % 61});
        outlines.emplace_back("monotone strip " + std::to_string(round), pts);
    }
    for (const auto& [name, outline] : outlines) {
        SCOPED_TRACE(name);
        Area area = areaOf({outline});
        const double want = shapeArea(area.shapes[0]);
        ASSERT_GT(want, 0);
        LogCapture cap(0);
        ASSERT_EQ(areaClip(area), 0) << cap.text;
        for (const Shape& s : area.shapes) {
            if (!s.vertices.empty()) {
                EXPECT_TRUE(shapeIsConvex(s)) << s;
            }
        }
        EXPECT_NEAR(totalArea(area), want, want * 1e-9);
    }
}

// Where the nearest visible corner would make a needle and another diagonal from the same
// reflex corner would not, that one is taken: every piece keeps its corners above 3 degrees.
TEST(AreaClip, SplitMovesOffANeedleWhenItCan) {
    Area area = areaOf({{{0, 0}, {3996, 0}, {3996, 90}, {4004, 90}, {4004, 0}, {8000, 0},
                         {8000, 100}, {4100, 101}, {3900, 101}, {0, 100}}});
    const double want = shapeArea(area.shapes[0]);
    LogCapture cap(0);
    ASSERT_EQ(areaClip(area), 0);
    for (const Shape& s : area.shapes) {
        if (s.vertices.empty()) continue;
        EXPECT_TRUE(shapeIsConvex(s)) << s;
        EXPECT_GE(smallestCorner(s), 3.0) << s;
    }
    EXPECT_NEAR(totalArea(area), want, want * 1e-9);
}

// A sector of a real level (hole merged into its outline): a notch 4 units wide opposite the
// hole made two diagonals meet at one far corner, a needle of 0.6 degrees that map compilers
// cannot close. The needle is joined to its neighbour: no piece has a corner under 3 degrees.
TEST(AreaClip, NeedleBetweenTwoDiagonalsIsJoinedToItsNeighbour) {
    Area area = areaOf({{{8896, 704}, {9152, 704}, {9152, 832}, {9280, 960}, {9472, 960}, {9600, 1088},
                         {9600, 1216}, {9664, 1216}, {9280, 1280}, {9088, 1088}, {8896, 1280},
                         {9088, 1472}, {9280, 1280}, {9664, 1216}, {9664, 1344}, {9536, 1344},
                         {9536, 1472}, {9664, 1472}, {9664, 1600}, {9536, 1728}, {8896, 1728},
                         {8832, 1600}, {8576, 1600}, {8576, 960}, {8764, 960}, {8768, 964},
                         {8772, 964}, {8772, 956}, {8892, 836}, {8900, 836}, {8896, 828}}});
    const double want = shapeArea(area.shapes[0]);
    LogCapture cap(0);
    ASSERT_EQ(areaClip(area), 0) << cap.text;
    for (const Shape& s : area.shapes) {
        if (s.vertices.empty()) continue;
        EXPECT_TRUE(shapeIsConvex(s)) << s;
        EXPECT_GE(smallestCorner(s), 3.0) << s;
    }
    EXPECT_NEAR(totalArea(area), want, want * 1e-9);
}

TEST(AreaClip, DegenerateShapesAreEmptiedSilently) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    LogCapture cap(4);
    Area area = areaOf({{{5, 0}, {5, 3}, {5, 9}, {5, 1}},   // one x
                        {{0, 2}, {3, 2}, {9, 2}},           // one y
                        {{0, 0}, {1, 1}},                   // too short
                        {{0, 0}, {1, 1}, {2, 2}, {3, 3}},   // cleaned away
                        {{5, 0}, {5, nan}, {5, 3}}});        // kept by cleaning, still flat
    EXPECT_EQ(areaClip(area), 0);
    ASSERT_EQ(area.shapes.size(), 5u);
    EXPECT_TRUE(area.shapes[0].vertices.empty());
    EXPECT_TRUE(area.shapes[1].vertices.empty());
    EXPECT_TRUE(area.shapes[3].vertices.empty());
    EXPECT_TRUE(area.shapes[4].vertices.empty());
    EXPECT_EQ(cap.errors() + cap.warnings(), 0);

    Area none;
    EXPECT_EQ(areaClip(none), 0);
}

TEST(AreaClip, ShapeWithoutAnySplitFailsAndStopsThere) {
    // Listed the wrong way round every corner is reflex and every ray leaves the shape.
    LogCapture cap(4);
    Area area = areaOf({{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, ell});
    EXPECT_EQ(areaClip(area), -1);
    EXPECT_TRUE(cap.has("areaClip:: Sector[3], Shape[0] failed to clip"));
    EXPECT_TRUE(cap.has("No visible wall from Vertex[0] (in loop[0])"));
    EXPECT_FALSE(cap.has("Clipping shape 1"));
    EXPECT_TRUE(area.shapes[0].vertices.empty());
    EXPECT_EQ(area.shapes[1].vertices.size(), 6u);  // later shapes untouched
    EXPECT_EQ(gLog.indent, 0);
}

TEST(AreaClip, SplitBudgetIsEnforced) {
    LogCapture cap(0);
    // The L needs one split: with none allowed it fails, and the kept half is emptied while
    // nothing is appended.
    Area tight = areaOf({ell});
    EXPECT_EQ(areaClipLimited(tight, 0), -1);
    EXPECT_TRUE(cap.has("areaClip:: Sector[3], Shape[0] failed to clip"));
    EXPECT_EQ(cap.errors(), 1);
    ASSERT_EQ(tight.shapes.size(), 1u);
    EXPECT_TRUE(tight.shapes[0].vertices.empty());

    Area enough = areaOf({ell});
    EXPECT_EQ(areaClipLimited(enough, 1), 0);
    EXPECT_EQ(enough.shapes.size(), 2u);

    // The budget covers a shape and every piece split off it: the comb of the test above
    // needs many splits, which one original shape may not exceed.
    std::vector<Point2> twoNotches = {{0, 0}, {50, 0}, {50, 20}, {40, 20}, {40, 10}, {30, 10},
                                      {30, 20}, {20, 20}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
    Area pieces = areaOf({twoNotches});
    EXPECT_EQ(areaClipLimited(pieces, 2), -1);
    Area natural = areaOf({twoNotches});
    EXPECT_EQ(areaClip(natural), 0);
    EXPECT_GT(natural.shapes.size(), 3u);
}

TEST(ClipShape, ResultsAndNaN) {
    LogCapture cap(0);
    Shape shape = shapeOf(ell), piece;
    EXPECT_EQ(clipShape(shape, piece), -1);
    EXPECT_EQ(shape.vertices.size(), 4u);
    EXPECT_EQ(piece.vertices.size(), 4u);
    EXPECT_EQ(clipShape(shape, piece), 0);

    Shape small = shapeOf({{0, 0}, {1, 0}});
    EXPECT_EQ(clipShape(small, piece), 0);

    // NaN corners are neither convex nor split; clipping still ends, whatever it decides.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Area area = areaOf({{{0, 0}, {nan, 0}, {4, 2}, {2, 2}, {2, nan}, {0, 4}}, {{nan, nan}, {1, 1}, {nan, 0}}});
    (void)areaClip(area);
    EXPECT_EQ(gLog.indent, 0);
}

TEST(SplitShape, HalvesFollowTheDiagonal) {
    LogCapture cap(3);
    const Shape hexagon = shapeOf({{0, 0}, {2, 0}, {3, 1}, {2, 2}, {0, 2}, {-1, 1}});
    Shape h0, h1;
    // b > a: half 0 runs a..b, half 1 runs a, b..a-1.
    // (Both halves are cleaned, so each starts at its first vertex with the smallest y.)
    ASSERT_TRUE(splitShape(hexagon, 1, 4, h0, h1));
    EXPECT_EQ(shapePoints(h0), (std::vector<Point2>{{2, 0}, {3, 1}, {2, 2}, {0, 2}}));
    EXPECT_EQ(shapePoints(h1), (std::vector<Point2>{{2, 0}, {0, 2}, {-1, 1}, {0, 0}}));
    // b < a: half 1 runs a..b, half 0 runs a, b..a-1.
    ASSERT_TRUE(splitShape(hexagon, 4, 1, h0, h1));
    EXPECT_EQ(shapePoints(h0), (std::vector<Point2>{{2, 0}, {3, 1}, {2, 2}, {0, 2}}));
    EXPECT_EQ(shapePoints(h1), (std::vector<Point2>{{0, 0}, {2, 0}, {0, 2}, {-1, 1}}));
    // The diagonal edge of each half carries the side of the vertex it starts from.
    Shape textured = hexagon;
    textured.vertices[1].side.texture = 11;
    textured.vertices[4].side.texture = 44;
    ASSERT_TRUE(splitShape(textured, 1, 4, h0, h1));
    EXPECT_EQ(h0.vertices[3].side.texture, 44);  // (0,2) -> (2,0) closes half 0
    EXPECT_EQ(h1.vertices[0].side.texture, 11);  // (2,0) -> (0,2) opens half 1

    // A "diagonal" outside the L gives a half that runs the wrong way.
    const Shape lShape = shapeOf(ell);
    EXPECT_FALSE(splitShape(lShape, 2, 4, h0, h1));
    EXPECT_TRUE(cap.has("is counter-clockwise"));
    EXPECT_TRUE(h0.vertices.empty());
    EXPECT_TRUE(h1.vertices.empty());

    for (auto [a, b] : {std::pair{-1, 2}, std::pair{0, 6}, std::pair{3, 3}})
        EXPECT_FALSE(splitShape(hexagon, a, b, h0, h1));
}

}  // namespace
