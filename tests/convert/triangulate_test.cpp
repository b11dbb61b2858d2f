#include "convert/triangulate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "fixtures/geomprint.h"

namespace {

using Outline = std::vector<Point2>;

// An outline (interior left of its edges) and its holes (listed the other way).
std::vector<Shape> loopsOf(const Outline& outline, const std::vector<Outline>& holes = {}) {
    std::vector<Shape> loops = {shapeOf(outline)};
    for (const Outline& h : holes) loops.push_back(shapeOf(h));
    return loops;
}

// Rectangle x0..x1 by y0..y1 as an outline, or (reversed) as a hole.
Outline box(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }
Outline hole(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}; }

double total(const std::vector<Shape>& pieces) {
    double sum = 0;
    for (const Shape& s : pieces) sum += shapeArea(s);
    return sum;
}

void expectCover(const std::vector<Shape>& loops, double want, const std::string& what) {
    bool complete = false;
    const std::vector<Shape> pieces = convexPieces(loops, &complete);
    EXPECT_TRUE(complete) << what;
    for (const Shape& s : pieces) EXPECT_TRUE(shapeIsConvex(s)) << what << ": " << s;
    EXPECT_NEAR(total(pieces), want, 1e-9 * want) << what;
}

}  // namespace

// The outlines that hole merging or clipping cannot cut: holes sharing edges with the outline
// or with each other, and an outline that touches itself. Each is covered exactly.
TEST(ConvexPieces, CoverOutlinesWithTouchingHoles) {
    struct Row {
        const char* name;
        Outline outline;
        std::vector<Outline> holes;
        double area;
    } rows[] = {
        {"square", box(0, 0, 10, 10), {}, 100},
        {"pillar", box(0, 0, 10, 10), {hole(4, 4, 6, 6)}, 96},
        {"door post on the outline, which is split at its corners",
         {{0, 0}, {4, 0}, {6, 0}, {10, 0}, {10, 10}, {0, 10}}, {hole(4, 0, 6, 2)}, 96},
        {"door post on an outline not split at its corners", box(0, 0, 10, 10), {hole(4, 0, 6, 2)}, 96},
        {"door post in a corner", box(0, 0, 10, 10), {hole(0, 0, 2, 2)}, 96},
        {"two holes sharing an edge", box(0, 0, 20, 17), {hole(14, 0, 18, 5), hole(14, 5, 19, 10)}, 340 - 20 - 25},
        {"three holes touching", box(0, 0, 17, 19),
         {hole(5, 10, 9, 14), hole(9, 10, 14, 13), hole(10, 6, 13, 10)}, 323 - 16 - 15 - 12},
        {"outline touching itself at a point",
         {{0, 0}, {4, 0}, {8, 0}, {8, 8}, {4.5, 8}, {4, 0}, {3.5, 8}, {0, 8}}, {}, 64 - 4},
        {"hole touching the outline at a corner", box(0, 0, 10, 10), {{{0, 5}, {3, 8}, {3, 2}}}, 91},
        // Walls of the sector round pillars standing in another sector's floor: the pillars
        // bound nothing of this sector, which must not be lost for them.
        {"holes inside a hole", box(0, 0, 20, 20), {hole(2, 2, 18, 18), hole(8, 8, 10, 10), hole(12, 4, 13, 6)},
         400 - 256},
    };
    for (const Row& r : rows) expectCover(loopsOf(r.outline, r.holes), r.area, r.name);
}

TEST(ConvexPieces, RandomRoomsWithTouchingPosts) {
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        const int w = 16 + int(rng() % 16), h = 16 + int(rng() % 16);
        std::vector<Outline> holes;
        std::vector<int> cuts;
        double want = double(w) * h;
        for (int k = 0, n = 1 + int(rng() % 3); k < n; ++k) {
            const int x0 = 1 + int(rng() % (w - 6)), y0 = rng() % 3 == 0 ? 0 : 1 + int(rng() % (h - 6));
            const int x1 = std::min(w - 1, x0 + 2 + int(rng() % 4)), y1 = std::min(h - 1, y0 + 2 + int(rng() % 4));
            bool overlap = false;
            for (const Outline& o : holes)
                overlap |= x0 < o[2].x && o[0].x < x1 && y0 < o[2].y && o[0].y < y1;
            if (overlap) continue;
            holes.push_back(hole(x0, y0, x1, y1));
            want -= double(x1 - x0) * (y1 - y0);
            if (y0 == 0 && rng() % 2) cuts.insert(cuts.end(), {x0, x1});  // outline split there
        }
        std::sort(cuts.begin(), cuts.end());
        Outline outline = {{0, 0}};
        for (int x : cuts)
            if (x != outline.back().x) outline.push_back({double(x), 0});
        outline.insert(outline.end(), {{double(w), 0}, {double(w), double(h)}, {0, double(h)}});
        std::vector<Outline> posts;
        for (Outline& o : holes) posts.push_back(Outline(o.begin(), o.end()));
        std::string what = "round " + std::to_string(round) + ": " + ::testing::PrintToString(shapeOf(outline));
        for (const Outline& p : posts) what += " " + ::testing::PrintToString(shapeOf(p));
        expectCover(loopsOf(outline, posts), want, what);
        if (HasFailure()) break;
    }
}

TEST(ConvexPieces, NothingToCut) {
    bool complete = false;
    EXPECT_TRUE(convexPieces({}, &complete).empty());
    EXPECT_TRUE(complete);
    EXPECT_TRUE(convexPieces(loopsOf({{0, 0}, {5, 0}, {10, 0}})).empty());        // no area
    EXPECT_TRUE(convexPieces(loopsOf(box(0, 0, 4, 4), {hole(0, 0, 4, 4)})).empty());  // all hole
}

// Sides: an edge on the boundary keeps its loop edge's surface, inner edges have none.
TEST(ConvexPieces, BoundaryEdgesKeepTheirSurfaces) {
    std::vector<Shape> loops = loopsOf({{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 4}});
    for (size_t i = 0; i < loops[0].vertices.size(); ++i) loops[0].vertices[i].side.texture = int(10 + i);
    const std::vector<Shape> pieces = convexPieces(loops);
    ASSERT_GE(pieces.size(), 2u);
    int textured = 0;
    for (const Shape& s : pieces) {
        for (size_t k = 0; k < s.vertices.size(); ++k) {
            const Point2 a = s.vertices[k].pos, b = s.vertices[(k + 1) % s.vertices.size()].pos;
            const bool vertical = a.x == b.x, horizontal = a.y == b.y;
            const bool boundary =
                (vertical && (a.x == 0 || a.x == 4 || (a.x == 2 && std::min(a.y, b.y) >= 2))) ||
                (horizontal && (a.y == 0 || a.y == 4 || (a.y == 2 && std::min(a.x, b.x) >= 2)));
            if (boundary) {
                EXPECT_GE(s.vertices[k].side.texture, 10) << s;
                ++textured;
            } else {
                EXPECT_EQ(s.vertices[k].side.texture, -1) << s;
            }
        }
    }
    EXPECT_EQ(textured, 6);
}
