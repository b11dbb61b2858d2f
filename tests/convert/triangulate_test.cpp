#include "convert/triangulate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fixtures/geomprint.h"
#include "support/geometry.h"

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

namespace {

// The merging step as first written: the edge map rebuilt and the scan started again from the
// first piece after every join. Kept as the reference for the indexed merging.
namespace reference {

struct PointLess {
    bool operator()(Point2 a, Point2 b) const { return a.x < b.x || (a.x == b.x && a.y < b.y); }
};
using EdgeKey = std::pair<Point2, Point2>;
struct EdgeLess {
    bool operator()(const EdgeKey& a, const EdgeKey& b) const {
        PointLess less;
        if (less(a.first, b.first)) return true;
        if (less(b.first, a.first)) return false;
        return less(a.second, b.second);
    }
};

bool convexAt(const std::vector<Vertex>& v, size_t i) {
    const size_t n = v.size();
    const Point2 a = v[(i + n - 1) % n].pos, b = v[i].pos, c = v[(i + 1) % n].pos;
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) >= 0.0;
}

void mergePieces(std::vector<std::vector<Vertex>>& pieces) {
    for (bool merged = true; merged;) {
        merged = false;
        std::map<EdgeKey, std::pair<size_t, size_t>, EdgeLess> edges;
        for (size_t p = 0; p < pieces.size(); ++p)
            for (size_t k = 0; k < pieces[p].size(); ++k)
                edges[{pieces[p][k].pos, pieces[p][(k + 1) % pieces[p].size()].pos}] = {p, k};
        for (size_t p = 0; p < pieces.size() && !merged; ++p) {
            const std::vector<Vertex>& P = pieces[p];
            for (size_t k = 0; k < P.size() && !merged; ++k) {
                const Point2 a = P[k].pos, b = P[(k + 1) % P.size()].pos;
                const auto twin = edges.find({b, a});
                if (twin == edges.end() || twin->second.first == p) continue;
                const size_t q = twin->second.first, m = twin->second.second;
                const std::vector<Vertex>& Q = pieces[q];
                std::vector<Vertex> u;
                for (size_t t = 1; t <= P.size(); ++t) u.push_back(P[(k + t) % P.size()]);
                u.back().side = Q[(m + 1) % Q.size()].side;
                for (size_t t = 2; t < Q.size(); ++t) u.push_back(Q[(m + t) % Q.size()]);
                const size_t atA = P.size() - 1;
                if (!convexAt(u, 0) || !convexAt(u, atA)) continue;
                pieces[p] = std::move(u);
                pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(q));
                merged = true;
            }
        }
    }
}

}  // namespace reference

// Random triangles over a grid of jittered points: each cell split along a random diagonal,
// some cells left out, some triangles listed twice, in random order, each edge with its own
// surface so that the joins' surfaces are compared too.
std::vector<Shape> randomTriangles(std::mt19937& rng) {
    const int w = 1 + int(rng() % 7), h = 1 + int(rng() % 7);
    std::vector<Point2> grid;
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x) {
            const bool jitter = rng() % 3 == 0;
            grid.push_back({x * 8.0 + (jitter ? int(rng() % 5) - 2 : 0), y * 8.0 + (jitter ? int(rng() % 5) - 2 : 0)});
        }
    auto at = [&](int x, int y) { return grid[size_t(y * (w + 1) + x)]; };
    std::vector<Shape> out;
    int texture = 0;
    auto add = [&](Point2 a, Point2 b, Point2 c) {
        Shape s;
        for (Point2 p : {a, b, c}) {
            Vertex v{p, Surface{}};
            v.side.texture = texture++;
            s.vertices.push_back(v);
        }
        out.push_back(s);
        if (rng() % 40 == 0) out.push_back(s);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (rng() % 6 == 0) continue;
            const Point2 a = at(x, y), b = at(x + 1, y), c = at(x + 1, y + 1), d = at(x, y + 1);
            if (rng() % 2) add(a, b, c), add(a, c, d);
            else add(a, b, d), add(b, c, d);
        }
    std::shuffle(out.begin(), out.end(), rng);
    return out;
}

}  // namespace

// The indexed merging makes the joins of the plain one, in the same order, with the same
// corners and surfaces, on random triangulations and on a fan of a convex polygon.
TEST(ConvexPieces, MergingMatchesThePlainScan) {
    std::mt19937 rng(2026);
    std::vector<std::vector<Shape>> inputs;
    for (int round = 0; round < 3000; ++round) inputs.push_back(randomTriangles(rng));
    std::vector<Shape> fan;
    for (int k = 1; k + 1 < 300; ++k) {
        auto corner = [](int i) { return Point2{1000 * std::cos(i * 0.021), 1000 * std::sin(i * 0.021)}; };
        fan.push_back(shapeOf({corner(0), corner(k), corner(k + 1)}));
    }
    inputs.push_back(fan);
    size_t joined = 0, fanPieces = 0;
    for (size_t r = 0; r < inputs.size(); ++r) {
        std::vector<std::vector<Vertex>> want;
        for (const Shape& s : inputs[r]) want.push_back(s.vertices);
        reference::mergePieces(want);
        std::vector<Shape> got = inputs[r];
        mergeConvexPieces(got);
        ASSERT_EQ(got.size(), want.size()) << "round " << r;
        for (size_t p = 0; p < got.size(); ++p) {
            ASSERT_EQ(got[p].vertices.size(), want[p].size()) << "round " << r << " piece " << p;
            for (size_t k = 0; k < want[p].size(); ++k) {
                ASSERT_TRUE(pointsEqual(got[p].vertices[k].pos, want[p][k].pos)) << "round " << r;
                ASSERT_EQ(got[p].vertices[k].side.texture, want[p][k].side.texture) << "round " << r;
            }
        }
        joined += inputs[r].size() - got.size();
        fanPieces = got.size();
    }
    EXPECT_GT(joined, 20000u);
    EXPECT_EQ(fanPieces, 1u);  // the fan of a convex polygon joins into the polygon
}
