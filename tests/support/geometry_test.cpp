#include "support/geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "fixtures/geomprint.h"

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

TEST(Rounding, HalfAwayAndHalfEvenWithGuards) {
    struct Row {
        double x;
        int away, even;
    } rows[] = {
        {2.5, 3, 2},         {-2.5, -3, -2},     {3.5, 4, 4},       {2.49, 2, 2},
        {-0.5, -1, 0},       {0.49999, 0, 0},    {-1.5, -2, -2},    {0.0, 0, 0},
        {-0.0, 0, 0},        {nan, 0, 0},        {inf, INT_MAX, INT_MAX},
        {-inf, INT_MIN, INT_MIN},                {3e9, INT_MAX, INT_MAX},
        {-3e9, INT_MIN, INT_MIN},                {2147483646.5, INT_MAX, 2147483646},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.x);
        EXPECT_EQ(roundHalfAway(r.x), r.away);
        EXPECT_EQ(roundHalfEven(r.x), r.even);
    }
}

TEST(Tolerance, IsZeroIsInclusive) {
    EXPECT_TRUE(isZero(0.0001));
    EXPECT_TRUE(isZero(-0.0001));
    EXPECT_FALSE(isZero(0.00011));
    EXPECT_FALSE(isZero(nan));
}

TEST(Angles, WrapAngle) {
    struct Row {
        double v;
        int m;
        double want;
    } rows[] = {
        {360, 360, 0},     {-0.0001, 360, 360 - 0.0001}, {725, 360, 5}, {10, 0, 10},
        {-725, 360, 355},  {179.5, 180, 179.5},          {-360, 360, 0}, {1e300, 360, std::fmod(1e300, 360.0)},
        {725, -360, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.v);
        EXPECT_EQ(wrapAngle(r.v, r.m), r.want);
    }
    // Non-finite values come back as they are (no endless loop).
    EXPECT_TRUE(std::isnan(wrapAngle(nan, 360)));
    EXPECT_EQ(wrapAngle(inf, 360), inf);
}

TEST(Angles, AngleAtHeadingAndBetween) {
    struct Row {
        const char* name;
        Point2 a, b, c;
        int m;
        double want;
    } rows[] = {
        {"straight on, mod 180", {0, 0}, {1, 0}, {2, 0}, 180, 0},
        {"turn back, mod 180", {2, 0}, {1, 0}, {2, 0}, 180, 0},
        {"square corner", {0, 0}, {1, 0}, {1, 1}, 360, 90},
        {"reflex corner", {0, 0}, {1, 0}, {1, -1}, 360, 270},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_NEAR(angleAt(r.a, r.b, r.c, r.m), r.want, 1e-12);
        EXPECT_EQ(angleBetween(makeSegment(r.a, r.b), makeSegment(r.b, r.c), r.m),
                  angleAt(r.a, r.b, r.c, r.m));
    }
    EXPECT_EQ(heading({0, 0}, {0, 0}), 0);
    EXPECT_NEAR(heading({0, 0}, {0, -1}), 270, 1e-12);
    EXPECT_NEAR(heading({1, 1}, {0, 2}), 135, 1e-12);
}

TEST(Segments, MakeExtendOffset) {
    Segment s = makeSegment({1, 2}, {4, 6});
    EXPECT_EQ(s.length, 5);
    EXPECT_EQ(s.dir, (Point2{0.6, 0.8}));
    EXPECT_EQ(s.delta, (Point2{3, 4}));
    // The line passes through both ends; (a, b) is the left normal.
    EXPECT_EQ(s.a * 1 + s.b * 2 + s.c, 0);
    EXPECT_EQ(s.a * 4 + s.b * 6 + s.c, 0);
    EXPECT_EQ(s.a, -4);
    EXPECT_EQ(s.b, 3);

    Segment e = makeSegment({0, 0}, {10, 0});
    extendSegment(e, 2);
    EXPECT_EQ(e.p1, (Point2{-2, 0}));
    EXPECT_EQ(e.p2, (Point2{12, 0}));
    EXPECT_EQ(e.length, 14);
    EXPECT_EQ(e.delta, (Point2{14, 0}));
    EXPECT_EQ(e.dir, (Point2{1, 0}));
    extendSegment(e, -3);
    EXPECT_EQ(e.length, 8);

    // Moved to the right of a->b (x right, y up): an edge along +x moves to smaller y.
    Segment o = offsetSegment({0, 0}, {10, 0}, 4);
    EXPECT_NEAR(o.p1.x, 0, 1e-12);
    EXPECT_NEAR(o.p1.y, -4, 1e-12);
    EXPECT_NEAR(o.p2.x, 10, 1e-12);
    EXPECT_NEAR(o.p2.y, -4, 1e-12);
    Segment up = offsetSegment({0, 0}, {0, 10}, 4);
    EXPECT_NEAR(up.p1.x, 4, 1e-12);
    EXPECT_NEAR(up.p2.y, 10, 1e-12);

    Segment z = makeSegment({3, 3}, {3, 3});
    EXPECT_EQ(z.length, 0);
    EXPECT_FALSE(segmentsIntersect(z, makeSegment({0, 0}, {5, 5}), true));
}

TEST(Tests, PointOnSegment) {
    struct Row {
        const char* name;
        Point2 p, a, b;
        bool want;
    } rows[] = {
        {"middle of diagonal", {1, 1}, {0, 0}, {2, 2}, true},
        {"beyond the end", {3, 3}, {0, 0}, {2, 2}, false},
        {"end point", {2, 2}, {0, 0}, {2, 2}, true},
        {"reversed segment", {1, 1}, {2, 2}, {0, 0}, true},
        {"1e-12 off the line", {1, 1 + 1e-12}, {0, 0}, {2, 2}, false},
        {"inside the box, off the line", {1, 0}, {0, 0}, {2, 2}, false},
        {"NaN point", {nan, 1}, {0, 0}, {2, 2}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(pointOnSegment(r.p, r.a, r.b), r.want);
    }
}

TEST(Tests, PointInPolygon) {
    const Point2 square[] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    const Point2 ell[] = {{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 4}};
    struct Row {
        const char* name;
        int x, y;
        const Point2* pts;
        int count;
        bool want;
    } rows[] = {
        {"vertex", 2, 2, square, 4, true},
        {"edge", 1, 0, square, 4, true},
        {"closing edge", 0, 1, square, 4, true},
        {"centre", 1, 1, square, 4, true},
        {"right of it", 3, 1, square, 4, false},
        {"level with a vertex, outside", -1, 0, square, 4, false},
        {"in the notch of an L", 3, 3, ell, 6, false},
        {"in the arm of an L", 1, 3, ell, 6, true},
        {"empty polygon", 0, 0, square, 0, false},
        {"no points", 0, 0, nullptr, 4, false},
        {"one point, on it", 0, 0, square, 1, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(pointInPolygon(r.x, r.y, r.pts, r.count), r.want);
    }
}

TEST(Tests, SegmentsIntersect) {
    struct Row {
        const char* name;
        Point2 a1, a2, b1, b2;
        bool withEnds, withoutEnds;
    } rows[] = {
        {"cross", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, true},
        {"collinear overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false, false},
        {"parallel apart", {0, 0}, {2, 0}, {0, 1}, {2, 1}, false, false},
        {"end to end", {0, 0}, {1, 0}, {1, 0}, {1, 1}, true, false},
        {"T-junction", {0, 0}, {2, 0}, {1, 0}, {1, 1}, true, true},
        {"miss beyond an end", {0, 0}, {1, 0}, {2, -1}, {2, 1}, false, false},
        {"NaN end", {0, 0}, {nan, 2}, {0, 2}, {2, 0}, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Segment s1 = makeSegment(r.a1, r.a2), s2 = makeSegment(r.b1, r.b2);
        EXPECT_EQ(segmentsIntersect(s1, s2, true), r.withEnds);
        EXPECT_EQ(segmentsIntersect(s1, s2, false), r.withoutEnds);
    }
    Point2 hit;
    ASSERT_TRUE(segmentsIntersect(makeSegment({0, 0}, {4, 4}), makeSegment({0, 4}, {4, 0}), true, &hit));
    EXPECT_EQ(hit, (Point2{2, 2}));
}

TEST(Tests, PointInTriangle) {
    const Point2 a{0, 0}, b{4, 0}, c{0, 4};
    struct Row {
        const char* name;
        Point2 p;
        bool want;
    } rows[] = {
        {"inside", {1, 1}, true},
        {"corner b", {4, 0}, true},
        {"edge a-b", {2, 0}, true},
        {"edge a-c", {0, 2}, true},
        {"edge b-c", {2, 2}, false},
        {"outside", {3, 3}, false},
        {"NaN", {nan, 1}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(pointInTriangle(r.p, a, b, c), r.want);
    }
    // A degenerate triangle holds only its corners.
    EXPECT_TRUE(pointInTriangle({2, 0}, {0, 0}, {2, 0}, {4, 0}));
    EXPECT_FALSE(pointInTriangle({1, 0}, {0, 0}, {2, 0}, {4, 0}));
}

TEST(Heights, HeightAt) {
    Segment line = makeSegment({0, 0}, {10, 0});  // left is +y
    EXPECT_EQ(heightAt(line, 10, 0.0, {1e9, -1e9}), 10);
    EXPECT_EQ(heightAt(line, 10, 1.0, {3, 2.5}), 8);   // 7.5 ties to even
    EXPECT_EQ(heightAt(line, 10, 1.0, {3, 3.5}), 6);   // 6.5 ties to even
    EXPECT_EQ(heightAt(line, 10, 2.0, {3, -1}), 12);   // grows to the right
    // A zero-length hinge or a NaN point has no distance: the surface counts as level.
    EXPECT_EQ(heightAt(makeSegment({1, 1}, {1, 1}), 10, 1.0, {3, 3}), 10);
    EXPECT_EQ(heightAt(line, 10, 1.0, {3, nan}), 10);
    // A huge slope saturates instead of overflowing the int conversion.
    EXPECT_EQ(heightAt(line, 10, 1e300, {3, -1}), INT_MAX);
}

}  // namespace
