#include "convert/plangrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "support/geometry.h"
#include "fixtures/geomprint.h"

namespace {

int pointCell(const PlanGrid& g, Point2 p) { return gridRow(g, p.y) * g.cols + gridColumn(g, p.x); }

std::vector<int> cellsOf(const PlanGrid& g, Point2 a, Point2 b) {
    std::vector<int> cells;
    gridSegmentCells(g, a, b, cells);
    std::sort(cells.begin(), cells.end());
    return cells;
}

bool share(const std::vector<int>& x, const std::vector<int>& y) {
    std::vector<int> both;
    std::set_intersection(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(both));
    return !both.empty();
}

// Whatever the box (square, long and thin, a line) and the segments (steep, flat, diagonal,
// points, reaching out of the box), two segments that cross share a cell, a segment's cells
// hold its ends and every corner on it, and no cell is listed twice.
TEST(PlanGrid, CrossingSegmentsShareACell) {
    struct Case {
        Box2 box;
        int count;
    };
    const std::vector<Case> cases = {{{0, 0, 1000, 1000}, 500},
                                     {{0, 0, 60000, 60}, 12000},
                                     {{-5, -5, 5, 5}, 3},
                                     {{0, 0, 0, 800}, 100}};
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        PlanGrid g;
        gridInit(g, c.box, c.count);
        ASSERT_LE(static_cast<size_t>(g.cols) * g.rows, 3u * c.count + 3);
        const double w = c.box.x2 - c.box.x1, h = c.box.y2 - c.box.y1;
        auto randomPoint = [&]() {
            // Whole units mostly, a tenth of them beyond the box.
            const double fx = (rng() % 1200) / 1000.0 - 0.1, fy = (rng() % 1200) / 1000.0 - 0.1;
            return Point2{std::round(c.box.x1 + fx * w), std::round(c.box.y1 + fy * h)};
        };
        for (int round = 0; round < 3000; ++round) {
            const Point2 a = randomPoint(), b = rng() % 4 ? randomPoint() : Point2{a.x, randomPoint().y};
            Point2 p = randomPoint(), q = randomPoint();
            if (rng() % 3 == 0) p = {std::round((a.x + b.x) / 2), std::round((a.y + b.y) / 2)};
            const std::vector<int> ab = cellsOf(g, a, b), pq = cellsOf(g, p, q);
            ASSERT_TRUE(std::adjacent_find(ab.begin(), ab.end()) == ab.end());
            ASSERT_TRUE(std::binary_search(ab.begin(), ab.end(), pointCell(g, a)));
            ASSERT_TRUE(std::binary_search(ab.begin(), ab.end(), pointCell(g, b)));
            if (pointOnSegment(p, a, b)) {
                ASSERT_TRUE(std::binary_search(ab.begin(), ab.end(), pointCell(g, p)));
            }
            if (segmentsIntersect(makeSegment(a, b), makeSegment(p, q), true)) {
                ASSERT_TRUE(share(ab, pq)) << a << " " << b << " / " << p << " " << q;
            }
        }
    }
}

}  // namespace
