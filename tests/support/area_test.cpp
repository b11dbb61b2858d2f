#include "support/area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "support/geometry.h"
#include "fixtures/geomprint.h"

namespace {

Shape withTextures(const std::vector<Point2>& points, const std::vector<int>& textures) {
    Shape s = shapeOf(points);
    for (size_t i = 0; i < s.vertices.size() && i < textures.size(); ++i)
        s.vertices[i].side.texture = textures[i];
    return s;
}

std::vector<int> texturesOf(const Shape& s) {
    std::vector<int> out;
    for (const Vertex& v : s.vertices) out.push_back(v.side.texture);
    return out;
}

// The cleaning rule written out literally: remove the first degenerate corner, rescan from the
// start. The real cleanShape must give exactly the same result.
void referenceClean(std::vector<Vertex>& v) {
    if (v.size() < 3) {
        v.clear();
        return;
    }
    for (bool again = true; again && v.size() >= 3;) {
        again = false;
        int n = static_cast<int>(v.size());
        for (int s = 0; s < n; ++s) {
            Point2 prev = v[(s + n - 1) % n].pos, cur = v[s].pos, next = v[(s + 1) % n].pos;
            double dist = std::sqrt((cur.x - next.x) * (cur.x - next.x) +
                                    (cur.y - next.y) * (cur.y - next.y));
            // Distance of the corner from the line of its neighbours (neighbours on one point:
            // a spike folding back onto itself).
            double base = std::hypot(next.x - prev.x, next.y - prev.y);
            double off = isZero(base) ? 0.0
                                      : std::fabs((next.x - prev.x) * (cur.y - prev.y) -
                                                  (next.y - prev.y) * (cur.x - prev.x)) / base;
            if (!(isZero(dist) || off <= 0.0001)) continue;
            if (s != n - 1) {
                Surface kept = v[s].side;
                v.erase(v.begin() + s);
                int k = (n + s - 2) % (n - 1);
                if (v[k].side.texture == -1) v[k].side = kept;
            } else {
                v.pop_back();
            }
            again = true;
            break;
        }
    }
    if (v.size() < 3) {
        v.clear();
        return;
    }
    size_t m = 0;
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i].pos.y < v[m].pos.y) m = i;
    std::rotate(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(m), v.end());
}

TEST(CleanShape, Cases) {
    const double t05 = 100 * std::tan(0.025 * geomPi / 180);  // spike of 0.05 degrees
    const double t2 = 100 * std::tan(0.1 * geomPi / 180);     // spike of 0.2 degrees
    struct Row {
        const char* name;
        std::vector<Point2> in;
        std::vector<int> textures;
        bool ok;
        std::vector<Point2> out;
        std::vector<int> outTextures;  // checked when not empty
    } rows[] = {
        {"mid-edge vertex, side handed to an untextured predecessor",
         {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}, {-1, 7, -1, -1, -1}, true,
         {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {7, -1, -1, -1}},
        {"mid-edge vertex, side lost when the predecessor has one",
         {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}, {5, 7, -1, -1, -1}, true,
         {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {5, -1, -1, -1}},
        {"first vertex removed, side handed to the last",
         {{1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}, {7, -1, -1, -1, -1}, true,
         {{2, 0}, {2, 2}, {0, 2}, {0, 0}}, {-1, -1, -1, 7}},
        {"last vertex dropped without hand-over",
         {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 1}}, {-1, -1, -1, -1, 7}, true,
         {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {-1, -1, -1, -1}},
        {"next vertex 0.0001 away is removed, whatever its angle",
         {{0, 0}, {1, 0}, {1, 0.0001}, {0.5, 1}}, {}, true,
         {{0, 0}, {1, 0.0001}, {0.5, 1}}, {}},
        {"next vertex 0.00011 away stays",
         {{0, 0}, {1, 0}, {1, 0.00011}, {-5, 1}}, {}, true,
         {{0, 0}, {1, 0}, {1, 0.00011}, {-5, 1}}, {}},
        {"spike of 0.05 degrees stays: its tip lies far from its neighbours' line",
         {{0, 0}, {100, 0}, {100, 50 - t05}, {200, 50}, {100, 50 + t05}, {100, 100}, {0, 100}},
         {}, true,
         {{0, 0}, {100, 0}, {100, 50 - t05}, {200, 50}, {100, 50 + t05}, {100, 100}, {0, 100}},
         {}},
        {"spike folding back onto its base point goes, and the straight corners it leaves",
         {{0, 0}, {100, 0}, {100, 50}, {200, 50}, {100, 50}, {100, 100}, {0, 100}},
         {}, true, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {}},
        {"corner 0.0001 off its neighbours' line goes, 0.0002 off stays",
         {{0, 0}, {50, 0.0001}, {100, 0}, {100, 100}, {50, 100.0002}, {0, 100}},
         {}, true, {{0, 0}, {100, 0}, {100, 100}, {50, 100.0002}, {0, 100}}, {}},
        {"bend of 179.95 degrees on a long wall stays (it encloses area)",
         {{0, 0}, {5000, 2}, {10000, 0}, {10000, 100}, {0, 100}}, {}, true,
         {{0, 0}, {5000, 2}, {10000, 0}, {10000, 100}, {0, 100}}, {}},
        {"spike of 0.2 degrees stays",
         {{0, 0}, {100, 0}, {100, 50 - t2}, {200, 50}, {100, 50 + t2}, {100, 100}, {0, 100}},
         {}, true,
         {{0, 0}, {100, 0}, {100, 50 - t2}, {200, 50}, {100, 50 + t2}, {100, 100}, {0, 100}}, {}},
        {"smallest y first",
         {{2, 2}, {0, 2}, {0, 0}, {2, 0}}, {}, true, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {}},
        {"tie on the smallest y keeps the first met",
         {{2, 2}, {0, 2}, {1, 1}, {2, -1}, {3, -1}}, {}, true,
         {{2, -1}, {3, -1}, {2, 2}, {0, 2}, {1, 1}}, {}},
        {"collinear triangle", {{0, 0}, {1, 1}, {2, 2}}, {}, false, {}, {}},
        {"all points equal", {{3, 3}, {3, 3}, {3, 3}, {3, 3}}, {}, false, {}, {}},
        {"two vertices", {{0, 0}, {1, 0}}, {}, false, {}, {}},
        {"one vertex", {{0, 0}}, {}, false, {}, {}},
        {"no vertices", {}, {}, false, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Shape s = withTextures(r.in, r.textures);
        EXPECT_EQ(cleanShape(s), r.ok);
        EXPECT_EQ(shapePoints(s), r.out) << s;
        if (!r.outTextures.empty()) {
            EXPECT_EQ(texturesOf(s), r.outTextures);
        }
    }
}

TEST(CleanShape, MatchesTheLiteralRuleOnRandomOutlines) {
    // Small integer grids give many duplicate, collinear and folded-back corners.
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        int n = 3 + static_cast<int>(rng() % 10);
        int grid = 2 + static_cast<int>(rng() % 4);
        Shape s;
        for (int i = 0; i < n; ++i) {
            Vertex v;
            v.pos = {double(rng() % grid), double(rng() % grid)};
            v.side.texture = (rng() % 3 == 0) ? -1 : static_cast<int>(rng() % 50);
            s.vertices.push_back(v);
        }
        std::vector<Vertex> want = s.vertices;
        referenceClean(want);
        Shape copy = s;
        bool ok = cleanShape(copy);
        SCOPED_TRACE(::testing::Message() << "round " << round << " input " << s);
        ASSERT_EQ(ok, !want.empty());
        ASSERT_EQ(copy.vertices.size(), want.size()) << copy;
        for (size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(copy.vertices[i].pos, want[i].pos) << "vertex " << i;
            ASSERT_EQ(copy.vertices[i].side.texture, want[i].side.texture) << "vertex " << i;
        }
    }
}

TEST(CleanShape, LongCollinearOutlineAndNaN) {
    // A triangle with 30000 extra points on one edge reduces to the triangle.
    Shape s;
    for (int i = 0; i <= 30000; ++i) s.vertices.push_back({{double(i), 0}, Surface{}});
    s.vertices.push_back({{0, 100}, Surface{}});
    ASSERT_TRUE(cleanShape(s));
    EXPECT_EQ(shapePoints(s), (std::vector<Point2>{{0, 0}, {30000, 0}, {0, 100}}));

    // NaN corners are never degenerate (every comparison is false); cleaning still ends.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Shape bad = shapeOf({{0, 0}, {nan, 0}, {1, 1}, {0, nan}});
    cleanShape(bad);
    EXPECT_EQ(bad.vertices.size(), 4u);
}

TEST(ShapeBounds, BoxSizeAndTooFewVertices) {
    Shape s = shapeOf({{1, 5}, {-2, 3}, {4, -1}, {0, 7}});
    Box2 box;
    Point2 size;
    shapeBounds(s, &box, &size);
    EXPECT_EQ(box.x1, -2);
    EXPECT_EQ(box.y1, -1);
    EXPECT_EQ(box.x2, 4);
    EXPECT_EQ(box.y2, 7);
    EXPECT_EQ(size, (Point2{6, 8}));
    Point2 onlySize;
    shapeBounds(s, nullptr, &onlySize);
    EXPECT_EQ(onlySize, (Point2{6, 8}));

    Box2 untouched{9, 9, 9, 9};
    Point2 sizeUntouched{9, 9};
    shapeBounds(shapeOf({{1, 1}}), &untouched, &sizeUntouched);
    shapeBounds(Shape{}, &untouched, &sizeUntouched);
    EXPECT_EQ(untouched.x1, 9);
    EXPECT_EQ(untouched.y2, 9);
    EXPECT_EQ(sizeUntouched, (Point2{9, 9}));
}

TEST(IsCounterClockwise, Orientation) {
    struct Row {
        const char* name;
        std::vector<Point2> pts;
        bool want;
    } rows[] = {
        {"square, interior left", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false},
        {"square, interior right", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, true},
        {"L, interior left", {{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 4}}, false},
        {"L, interior right", {{0, 4}, {2, 4}, {2, 2}, {4, 2}, {4, 0}, {0, 0}}, true},
        {"collinear, cleaned away", {{0, 0}, {1, 0}, {2, 0}}, false},
        {"empty", {}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Shape s = shapeOf(r.pts);
        EXPECT_EQ(isCounterClockwise(s), r.want);
    }
    // It cleans the shape it tests.
    Shape s = shapeOf({{1, 1}, {0, 1}, {0, 0}, {0.5, 0}, {1, 0}});
    EXPECT_FALSE(isCounterClockwise(s));
    EXPECT_EQ(shapePoints(s), (std::vector<Point2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
}

TEST(AddShape, AppendsInOrder) {
    Area area;
    addShape(area, shapeOf({{0, 0}, {1, 0}, {1, 1}}).vertices);
    addShape(area, {});
    ASSERT_EQ(area.shapes.size(), 2u);
    EXPECT_EQ(shapePoints(area.shapes[0]), (std::vector<Point2>{{0, 0}, {1, 0}, {1, 1}}));
    EXPECT_TRUE(area.shapes[1].vertices.empty());
}

}  // namespace
