#include "convert/clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/geometry.h"
#include "convert/sector2area.h"
#include "support/log.h"
#include "fixtures/geomprint.h"
#include "fixtures/logcapture.h"

// The clipper as it was before splits reused what they knew of the kept shape: every split
// cleans, measures and scans the whole shape again. Kept verbatim as the reference that the
// present clipper must match piece for piece, vertex for vertex and line for line of its trace,
// on every shape of up to 1024 corners (larger ones are cut at once, see below).
namespace reference {

int refClipShape(Shape& shape, Shape& piece);
bool refSplitShape(const Shape& shape, int a, int b, Shape& half0, Shape& half1);


int refAreaClipLimited(Area& area, int splitsPerShape) {
    logPrint(4, "[[areaClip]]");
    if (area.shapes.empty()) {
        logPrint(4, "//");
        return 0;
    }

    // Every split of a piece with n vertices yields halves of n + 2 vertices together, each with
    // at least 3, so a shape of n vertices never splits more than n - 3 times counting all its
    // descendants. The budget is kept per original shape and enforced, so that clipping ends on
    // any input, even one that breaks that reasoning.
    std::vector<int> origin(area.shapes.size());
    std::vector<int> budget(area.shapes.size());
    for (size_t i = 0; i < area.shapes.size(); ++i) {
        origin[i] = static_cast<int>(i);
        int n = static_cast<int>(area.shapes[i].vertices.size());
        budget[i] = splitsPerShape >= 0 ? splitsPerShape : std::max(0, n - 3);
    }

    for (size_t i = 0; i < area.shapes.size(); ++i) {
        const int index = static_cast<int>(i);
        logPrint(4, "Clipping shape %i", index);
        for (;;) {
            Shape piece;
            int r = refClipShape(area.shapes[i], piece);
            if (r == 0) break;
            if (r == -1 && budget[origin[i]] > 0) {
                --budget[origin[i]];
                logPrint(4, "areaClip:: Sector[%i], Shape[%i] successfully clipped", area.sector,
                         index);
                int from = origin[i];
                area.shapes.push_back(std::move(piece));
                origin.push_back(from);
                continue;
            }
            // No split possible, or more splits than any polygon of this size can need.
            area.shapes[i].vertices = {};
            logPrint(-2, "areaClip:: Sector[%i], Shape[%i] failed to clip", area.sector, index);
            logPrint(4, "//");
            return -1;
        }
        logPrint(4, "areaClip:: Sector[%i], Shape[%i] cannot be clipped any further", area.sector,
                 index);
    }
    logPrint(4, "//");
    return 0;
}


// A split whose diagonal makes a corner under this many degrees in either half leaves a needle
// that map compilers cannot close; another diagonal is taken when there is one.
constexpr double thinCornerDegrees = 3.0;
// Reflex corners at which other diagonals are searched, per split: keeps large shapes fast.
constexpr int alternativeCorners = 16;

double cross(Point2 a, Point2 b, Point2 c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// The smallest of the four corners that the diagonal a-c makes in the two halves.
double diagonalCorner(const std::vector<Vertex>& v, int a, int c) {
    const int n = static_cast<int>(v.size());
    const Point2 pa = v[a].pos, pc = v[c].pos;
    const Point2 aPrev = v[(a + n - 1) % n].pos, aNext = v[(a + 1) % n].pos;
    const Point2 cPrev = v[(c + n - 1) % n].pos, cNext = v[(c + 1) % n].pos;
    return std::min({angleAt(pc, pa, aNext, 360), angleAt(cPrev, pc, pa, 360),
                     angleAt(pa, pc, cNext, 360), angleAt(aPrev, pa, pc, 360)});
}

// The direction from vertex a to point q leaves a into the shape's interior (strictly inside
// the corner at a; interior left of the edges).
bool intoCorner(const std::vector<Vertex>& v, int a, Point2 q) {
    const int n = static_cast<int>(v.size());
    const Point2 p = v[a].pos, prev = v[(a + n - 1) % n].pos, next = v[(a + 1) % n].pos;
    if (cross(prev, p, next) >= 0.0) return cross(p, q, prev) > 0.0 && cross(q, p, next) > 0.0;
    return !(cross(p, q, next) >= 0.0 && cross(q, p, prev) >= 0.0);
}

// The segment between vertices a and c runs inside the shape: into both corners, crossing or
// touching no edge except at shared end points.
bool diagonalInside(const std::vector<Vertex>& v, int a, int c) {
    const int n = static_cast<int>(v.size());
    if (a == c || (a + 1) % n == c || (c + 1) % n == a) return false;
    if (pointsEqual(v[a].pos, v[c].pos)) return false;
    if (!intoCorner(v, a, v[c].pos) || !intoCorner(v, c, v[a].pos)) return false;
    const Point2 p = v[a].pos, q = v[c].pos;
    const Segment diagonal = makeSegment(p, q);
    const double x0 = std::min(p.x, q.x), x1 = std::max(p.x, q.x);
    const double y0 = std::min(p.y, q.y), y1 = std::max(p.y, q.y);
    for (int e = 0; e < n; ++e) {
        const Point2 s = v[e].pos, t = v[(e + 1) % n].pos;
        // Edges whose box lies apart from the diagonal's cannot meet it.
        if (std::max(s.x, t.x) < x0 || x1 < std::min(s.x, t.x) || std::max(s.y, t.y) < y0 ||
            y1 < std::min(s.y, t.y))
            continue;
        if (segmentsIntersect(diagonal, makeSegment(s, t), false)) return false;
    }
    return true;
}

// Another diagonal from reflex corner a: the shortest one inside the shape whose halves both run
// the right way and, when `wide`, whose corners are none under thinCornerDegrees.
bool alternativeSplit(const std::vector<Vertex>& v, int a, bool wide, Shape& half0,
                      Shape& half1) {
    const int n = static_cast<int>(v.size());
    std::vector<std::pair<double, int>> candidates;
    for (int c = 0; c < n; ++c) {
        if (c == a || !intoCorner(v, a, v[c].pos)) continue;
        const double dx = v[c].pos.x - v[a].pos.x, dy = v[c].pos.y - v[a].pos.y;
        candidates.emplace_back(dx * dx + dy * dy, c);
    }
    // Shortest first; a heap, since the first few candidates usually settle it.
    std::make_heap(candidates.begin(), candidates.end(), std::greater<>());
    const Shape shape{v};
    while (!candidates.empty()) {
        std::pop_heap(candidates.begin(), candidates.end(), std::greater<>());
        const int c = candidates.back().second;
        candidates.pop_back();
        if (wide && diagonalCorner(v, a, c) < thinCornerDegrees) continue;
        if (!diagonalInside(v, a, c)) continue;
        if (refSplitShape(shape, a, c, half0, half1)) return true;
    }
    return false;
}


int refClipShape(Shape& shape, Shape& piece) {
    if (shape.vertices.size() < 3) return 0;
    cleanShape(shape);
    Box2 box;
    shapeBounds(shape, &box, nullptr);
    if (box.x1 == box.x2 || box.y1 == box.y2) {
        shape.vertices = {};
        return 0;
    }

    // The searches take a polygon list; the shape alone is that list.
    const std::vector<Shape> list(1, shape);
    const std::vector<Vertex>& v = list[0].vertices;
    const int n = static_cast<int>(v.size());
    bool reflexSeen = false;
    // The first split found whose diagonal makes a needle: taken only when no other will do.
    Shape thin0, thin1;
    bool haveThin = false;
    int searched = 0;
    std::vector<int> reflex;
    for (int i = 0; i < n; ++i) {
        Segment into = makeSegment(v[(n + i - 1) % n].pos, v[i].pos);
        Segment out = makeSegment(v[i].pos, v[(i + 1) % n].pos);
        if (!(angleBetween(into, out, 360) > 180)) continue;
        reflexSeen = true;
        reflex.push_back(i);
        logPrint(3, "observer:  %i", i);
        // The left normal of the incoming edge points into the shape.
        Point2 direction{-into.dir.y, into.dir.x};
        int w = visibleWall(0, i, list, direction);
        logPrint(3, "visWall:   %i", w);
        if (w == -1) continue;
        int c = visiblePoint(0, i, list, 1, w);
        logPrint(3, "visVertex: %i", c);
        if (c == -1) continue;
        Shape half0, half1;
        if (!refSplitShape(list[0], i, c, half0, half1)) continue;
        if (diagonalCorner(v, i, c) >= thinCornerDegrees) {
            shape = std::move(half0);
            piece = std::move(half1);
            return -1;
        }
        // A needle: the next diagonal from the same corner that makes none, if any.
        if (searched < alternativeCorners) {
            ++searched;
            Shape wide0, wide1;
            if (alternativeSplit(v, i, true, wide0, wide1)) {
                logPrint(3, "split at %i moved off a needle", i);
                shape = std::move(wide0);
                piece = std::move(wide1);
                return -1;
            }
        }
        if (!haveThin) {
            thin0 = std::move(half0);
            thin1 = std::move(half1);
            haveThin = true;
        }
    }
    if (haveThin) {
        shape = std::move(thin0);
        piece = std::move(thin1);
        return -1;
    }
    // The searches found no diagonal at any reflex corner: any diagonal inside the shape still
    // cuts it, a wide one when there is one.
    for (size_t k = 0; k < reflex.size() && static_cast<int>(k) < alternativeCorners; ++k) {
        for (bool wide : {true, false}) {
            Shape half0, half1;
            if (alternativeSplit(v, reflex[k], wide, half0, half1)) {
                shape = std::move(half0);
                piece = std::move(half1);
                return -1;
            }
        }
    }
    if (reflexSeen) {
        shape.vertices = {};
        piece.vertices = {};
        return -2;
    }
    return 0;
}

bool refSplitShape(const Shape& shape, int a, int b, Shape& half0, Shape& half1) {
    const std::vector<Vertex> v = shape.vertices;  // the halves may alias the shape
    const int n = static_cast<int>(v.size());
    half0.vertices.clear();
    half1.vertices.clear();
    if (a < 0 || a >= n || b < 0 || b >= n || a == b) return false;

    Shape* halves[2] = {&half0, &half1};
    int side = b > a ? 1 : 0;
    for (int e = 0; e < n; ++e) {
        int l = (a + e) % n;
        halves[side]->vertices.push_back(v[l]);
        if (l == a || l == b) {
            side ^= 1;
            halves[side]->vertices.push_back(v[l]);
        }
    }

    bool ccw0 = isCounterClockwise(half0);
    bool ccw1 = isCounterClockwise(half1);
    if (ccw0 || ccw1) {
        if (ccw0) logPrint(3, "aShape[0] is counter-clockwise");
        if (ccw1) logPrint(3, "aShape[1] is counter-clockwise");
        half0.vertices = {};
        half1.vertices = {};
        return false;
    }
    return true;
}

// The needle joining step as it was first written: after each join the pieces are scanned
// again from the first, every edge against every other piece's edges.
double refSmallestCorner(const std::vector<Vertex>& v) {
    const size_t n = v.size();
    double smallest = 360;
    for (size_t i = 0; i < n; ++i)
        smallest = std::min(smallest, angleAt(v[(i + n - 1) % n].pos, v[i].pos, v[(i + 1) % n].pos, 360));
    return smallest;
}
std::vector<Vertex> refJoinAcross(const std::vector<Vertex>& p, size_t k, const std::vector<Vertex>& q,
                               size_t m) {
    std::vector<Vertex> u;
    for (size_t t = 1; t <= p.size(); ++t) u.push_back(p[(k + t) % p.size()]);
    u.back().side = q[(m + 1) % q.size()].side;  // the start's edge now runs on into q
    for (size_t t = 2; t < q.size(); ++t) u.push_back(q[(m + t) % q.size()]);
    for (size_t i = 0; i < u.size(); ++i) {
        const size_t n = u.size();
        if (cross(u[(i + n - 1) % n].pos, u[i].pos, u[(i + 1) % n].pos) < 0.0) return {};
    }
    return u;
}
void refMergeNeedles(std::vector<Shape>& pieces) {
    bool any = false;
    for (const Shape& piece : pieces)
        any = any || (piece.vertices.size() >= 3 && refSmallestCorner(piece.vertices) < thinCornerDegrees);
    if (!any) return;
    for (size_t rounds = 0; rounds < pieces.size(); ++rounds) {
        bool merged = false;
        for (size_t p = 0; p < pieces.size() && !merged; ++p) {
            const std::vector<Vertex>& P = pieces[p].vertices;
            if (P.size() < 3) continue;
            const double thin = refSmallestCorner(P);
            if (thin >= thinCornerDegrees) continue;
            for (size_t k = 0; k < P.size() && !merged; ++k) {
                const Point2 a = P[k].pos, b = P[(k + 1) % P.size()].pos;
                for (size_t q = 0; q < pieces.size() && !merged; ++q) {
                    const std::vector<Vertex>& Q = pieces[q].vertices;
                    if (q == p || Q.size() < 3) continue;
                    for (size_t m = 0; m < Q.size(); ++m) {
                        if (!pointsEqual(Q[m].pos, b) || !pointsEqual(Q[(m + 1) % Q.size()].pos, a))
                            continue;
                        std::vector<Vertex> u = refJoinAcross(P, k, Q, m);
                        if (u.size() < 3 || refSmallestCorner(u) <= thin) break;
                        pieces[p].vertices = std::move(u);
                        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(q));
                        merged = true;
                        break;
                    }
                }
            }
        }
        if (!merged) break;
    }
}

}  // namespace reference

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

// Positions compared bit for bit, so that NaN corners match too.
bool samePoint(Point2 a, Point2 b) {
    return std::memcmp(&a.x, &b.x, sizeof a.x) == 0 && std::memcmp(&a.y, &b.y, sizeof a.y) == 0;
}

// Clips the outline with the reference and with areaClip at the highest trace level and expects
// the very same result: return value, every piece, every vertex in order with its side, and the
// trace line for line.
void expectSameClip(const std::vector<Point2>& outline, unsigned sides, int budget = -1) {
    Area want = areaOf({outline}), got = want;
    for (size_t i = 0; i < outline.size(); ++i) {
        const int texture = sides ? static_cast<int>((i * 7 + sides) % 5) - 1 : -1;
        want.shapes[0].vertices[i].side.texture = got.shapes[0].vertices[i].side.texture = texture;
    }
    std::string wantLog, gotLog;
    int wantResult = 0, gotResult = 0;
    {
        LogCapture cap(4);
        wantResult = reference::refAreaClipLimited(want, budget);
        if (wantResult == 0) reference::refMergeNeedles(want.shapes);  // added after it
        wantLog = cap.text;
    }
    {
        LogCapture cap(4);
        gotResult = budget < 0 ? areaClip(got) : areaClipLimited(got, budget);
        gotLog = cap.text;
    }
    ASSERT_EQ(gotResult, wantResult);
    ASSERT_EQ(got.shapes.size(), want.shapes.size());
    for (size_t s = 0; s < want.shapes.size(); ++s) {
        const auto& w = want.shapes[s].vertices;
        const auto& g = got.shapes[s].vertices;
        ASSERT_EQ(g.size(), w.size()) << "piece " << s;
        for (size_t i = 0; i < w.size(); ++i) {
            ASSERT_TRUE(samePoint(g[i].pos, w[i].pos)) << "piece " << s << " vertex " << i;
            ASSERT_EQ(g[i].side.texture, w[i].side.texture) << "piece " << s << " vertex " << i;
        }
    }
    EXPECT_EQ(gotLog, wantLog);
}

std::vector<Point2> combOutline(int teeth, double width, double length, double base) {
    std::vector<Point2> v = {{0, 0}, {teeth * 2 * width - width, 0}};
    for (int t = teeth - 1; t >= 0; --t) {
        const double x = t * 2 * width;
        v.push_back({x + width, base + length});
        v.push_back({x, base + length});
        if (t > 0) {
            v.push_back({x, base});
            v.push_back({x - width, base});
        }
    }
    return v;
}

// Every edge cut into `parts` collinear pieces.
std::vector<Point2> subdivided(const std::vector<Point2>& outline, int parts) {
    std::vector<Point2> v;
    for (size_t i = 0; i < outline.size(); ++i) {
        const Point2 a = outline[i], b = outline[(i + 1) % outline.size()];
        for (int k = 0; k < parts; ++k)
            v.push_back({a.x + (b.x - a.x) * k / parts, a.y + (b.y - a.y) * k / parts});
    }
    return v;
}

TEST(AreaClip, SameResultAsTheReferenceClipper) {
    std::mt19937 rng(20261221);
    auto coordinate = [&](int range) {
        return double(static_cast<int>(rng() % (2 * range + 1)) - range);
    };
    std::vector<std::pair<std::string, std::vector<Point2>>> cases;
    for (int teeth : {2, 3, 8, 25, 60})
        cases.emplace_back("comb " + std::to_string(teeth), combOutline(teeth, 10, 40, 20));
    // 1024 corners: the largest shape that still gets the ordinary splits.
    cases.emplace_back("comb of 1024 corners", combOutline(256, 10, 40, 20));
    cases.emplace_back("comb of needles", combOutline(20, 1, 400, 1));
    cases.emplace_back("wide comb", combOutline(12, 300, 5, 2));
    cases.emplace_back("comb with collinear runs", subdivided(combOutline(6, 10, 40, 20), 3));
    cases.emplace_back("L with collinear runs", subdivided(ell, 4));
    cases.emplace_back("strip with a wall across",
                       std::vector<Point2>{{0, 0}, {3996, 0}, {3996, 90}, {4004, 90}, {4004, 0},
                                           {8000, 0}, {8000, 100}, {0, 100}});
    std::vector<Point2> fan = {{0, 0}};
    for (int k = 0; k <= 40; ++k) {
        const double a = (70 + k) * geomPi / 180, r = k % 2 ? 1000 : 4000;
        fan.push_back({std::round(r * std::cos(a)), std::round(r * std::sin(a))});
    }
    cases.emplace_back("fan of needles", fan);
    for (int round = 0; round < 150; ++round) {
        // Star polygons, some with corners repeated or on the line of their neighbours.
        const int n = 4 + static_cast<int>(rng() % 40);
        std::vector<Point2> pts;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * geomPi * (i + 0.1 + 0.8 * (rng() % 1000) / 1000.0) / n;
            const double r = 20 + rng() % 200;
            pts.push_back({std::round(r * std::cos(a)), std::round(r * std::sin(a))});
            if (rng() % 8 == 0) pts.push_back(pts.back());
        }
        cases.emplace_back("star " + std::to_string(round), round % 3 ? pts : subdivided(pts, 2));
    }
    for (int round = 0; round < 150; ++round) {
        // Monotone strips thousands of times longer than wide: needles everywhere.
        const int n = 3 + static_cast<int>(rng() % 20);
        std::vector<Point2> pts;
        for (int i = 0; i <= n; ++i) pts.push_back({i * 8000.0 / n, double(rng() % 60)});
        for (int i = n; i >= 0; --i)
            pts.push_back({i * 8000.0 / n + (i % n ? double(rng() % 400) : 0), 100.0 + rng() % 60});
        cases.emplace_back("strip " + std::to_string(round), pts);
    }
    for (int round = 0; round < 150; ++round) {
        // Random points on a small grid: self-crossing outlines, collinear runs, either
        // direction; the clipper may fail on them, and must fail the same way.
        const int n = 3 + static_cast<int>(rng() % 14);
        std::vector<Point2> pts;
        for (int i = 0; i < n; ++i) pts.push_back({coordinate(6), coordinate(6)});
        cases.emplace_back("random " + std::to_string(round), pts);
    }
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].first);
        expectSameClip(cases[k].second, static_cast<unsigned>(k % 3));
        if (HasFatalFailure()) return;
    }
    // A tight budget ends the same way too.
    expectSameClip(combOutline(8, 10, 40, 20), 1, 5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    expectSameClip({{0, 0}, {nan, 0}, {4, 2}, {2, 2}, {2, nan}, {0, 4}}, 2);
}

// A large star: corners at random radii round a centre, each a few degrees on.
std::vector<Point2> starOutline(int corners, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<Point2> v;
    for (int i = 0; i < corners; ++i) {
        const double a = 2 * geomPi * (i + 0.1 + 0.8 * (rng() % 1000) / 1000.0) / corners;
        const double r = 2000 + rng() % 4000;
        v.push_back({std::round(r * std::cos(a)), std::round(r * std::sin(a))});
    }
    return v;
}

// Shapes of more than 1024 corners are cut into convex pieces at once, in time that grows with
// the corners rather than their square (bench/clip_bench.cpp times it). The pieces are convex,
// run the right way and cover the outline exactly; every outline edge is the edge of exactly
// one piece and keeps its side; and the diagonals of the combs make no corner under 3 degrees.
TEST(AreaClip, LargeShapesAreCutAtOnceIntoConvexPiecesKeepingTheirSides) {
    // A bar with teeth on both sides.
    std::vector<Point2> twoSided = {{0, 0}};
    for (int t = 0; t < 300; ++t) {
        const double x = t * 20.0;
        for (Point2 p : {Point2{x + 5, 0}, {x + 5, -30}, {x + 15, -30}, {x + 15, 0}}) twoSided.push_back(p);
    }
    twoSided.push_back({6000, 0});
    twoSided.push_back({6000, 40});
    for (int t = 299; t >= 0; --t) {
        const double x = t * 20.0;
        for (Point2 p : {Point2{x + 15, 40}, {x + 15, 70}, {x + 5, 70}, {x + 5, 40}}) twoSided.push_back(p);
    }
    twoSided.push_back({0, 40});
    struct Case {
        std::string name;
        std::vector<Point2> outline;
        bool wide;  // no piece has a corner under 3 degrees
    };
    const std::vector<Case> cases = {
        {"comb of 6000 corners", combOutline(1500, 10, 40, 20), true},
        {"comb of 1028 corners", combOutline(257, 10, 40, 20), true},
        {"comb of needles", combOutline(400, 1, 400, 1), false},
        {"teeth on both sides", twoSided, true},
        {"star of 3000 corners", starOutline(3000, 7), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Area area = areaOf({c.outline});
        std::vector<Vertex>& outline = area.shapes[0].vertices;
        ASSERT_GT(outline.size(), 1024u);
        for (size_t i = 0; i < outline.size(); ++i) outline[i].side.texture = static_cast<int>(i);
        const Shape given = area.shapes[0];
        const double want = shapeArea(given);
        LogCapture cap(3);
        ASSERT_EQ(areaClip(area), 0) << cap.text.substr(0, 2000);
        EXPECT_TRUE(cap.has("Shape[0] cut into")) << "cut at once";
        EXPECT_EQ(cap.errors(), 0);
        EXPECT_LT(area.shapes.size(), given.vertices.size());
        // Outline corner -> its index: every piece corner is one, and a piece edge that is an
        // outline edge carries that edge's side.
        const size_t n = given.vertices.size();
        std::map<std::pair<double, double>, size_t> corner;
        for (size_t i = 0; i < n; ++i) corner[{given.vertices[i].pos.x, given.vertices[i].pos.y}] = i;
        size_t outlineEdges = 0;
        for (const Shape& s : area.shapes) {
            ASSERT_GE(s.vertices.size(), 3u);
            EXPECT_TRUE(shapeIsConvex(s)) << s;
            Shape copy = s;
            EXPECT_FALSE(isCounterClockwise(copy)) << s;
            if (c.wide) {
                EXPECT_GE(smallestCorner(s), 3.0) << s;
            }
            for (size_t k = 0; k < s.vertices.size(); ++k) {
                const Point2 a = s.vertices[k].pos, b = s.vertices[(k + 1) % s.vertices.size()].pos;
                const auto found = corner.find({a.x, a.y});
                ASSERT_NE(found, corner.end()) << "a piece corner off the outline: " << a;
                const size_t i = found->second;
                if (!(given.vertices[(i + 1) % n].pos == b)) continue;
                ++outlineEdges;
                EXPECT_EQ(s.vertices[k].side.texture, static_cast<int>(i)) << "piece edge from " << a;
            }
        }
        EXPECT_GT(outlineEdges, n / 2);
        EXPECT_NEAR(totalArea(area), want, want * 1e-9);
    }
}

// A large outline that crosses itself is left to the ordinary splits, with the reference's very
// result; one that touches itself along a channel to a former hole is cut into convex pieces
// that cover it.
TEST(AreaClip, LargeShapesThatCrossOrTouchThemselves) {
    // A figure eight: a comb, then its mirror image crossing it.
    std::vector<Point2> eight = combOutline(140, 10, 40, 20);
    const size_t half = eight.size();
    for (size_t i = 0; i < half; ++i) eight.push_back({eight[i].x + 1000, -eight[i].y + 30});
    expectSameClip(eight, 1);
    if (HasFatalFailure()) return;
    // A star with a square hole joined to its outline by a zero-width channel, which runs from
    // the star's innermost corner straight in to the hole.
    std::vector<Point2> holed = starOutline(1100, 11);
    holed[0] = {1500, 0};
    const Point2 at = holed[0];
    const std::vector<Point2> hole = {{500, 0}, {0, -500}, {-500, 0}, {0, 500}};
    std::vector<Point2> joined = {at};
    for (Point2 p : hole) joined.push_back(p);
    joined.push_back(hole[0]);
    joined.insert(joined.end(), holed.begin(), holed.end());
    Area area = areaOf({joined});
    const double want = shapeArea(area.shapes[0]);
    LogCapture cap(3);
    ASSERT_EQ(areaClip(area), 0) << cap.text.substr(0, 3000);
    for (const Shape& s : area.shapes) {
        if (!s.vertices.empty()) {
            EXPECT_TRUE(shapeIsConvex(s)) << s;
        }
    }
    EXPECT_NEAR(totalArea(area), want, want * 1e-9);
}

// A convex polygon of points at random on a circle cut into triangles along random diagonals,
// in random order: thin triangles wherever points crowd, whose joins chain into each other.
std::vector<Shape> randomTriangulation(std::mt19937& rng, int corners) {
    std::vector<double> angles;
    for (int i = 0; i < corners; ++i) angles.push_back((rng() % 100000) * 2 * geomPi / 100000);
    std::sort(angles.begin(), angles.end());
    std::vector<Vertex> ring;
    for (double a : angles) {
        const Point2 p{std::round(5000 * std::cos(a)), std::round(5000 * std::sin(a))};
        if (ring.empty() || !(ring.back().pos == p)) ring.push_back(Vertex{p, Surface{}});
    }
    std::vector<Shape> pieces;
    std::vector<std::vector<Vertex>> open = {ring};
    while (!open.empty()) {
        std::vector<Vertex> v = std::move(open.back());
        open.pop_back();
        if (v.size() <= 3) {
            if (v.size() == 3) pieces.push_back(Shape{v});
            continue;
        }
        // A diagonal between two corners that are not neighbours.
        const size_t a = rng() % v.size(), gap = 2 + rng() % (v.size() - 3), b = (a + gap) % v.size();
        std::vector<Vertex> one, two;
        for (size_t i = a; i != b; i = (i + 1) % v.size()) one.push_back(v[i]);
        one.push_back(v[b]);
        for (size_t i = b; i != a; i = (i + 1) % v.size()) two.push_back(v[i]);
        two.push_back(v[a]);
        open.push_back(std::move(one));
        open.push_back(std::move(two));
    }
    std::shuffle(pieces.begin(), pieces.end(), rng);
    for (Shape& piece : pieces) {
        for (size_t i = 0; i < piece.vertices.size(); ++i)
            piece.vertices[i].side.texture = static_cast<int>(rng() % 5) - 1;
        std::rotate(piece.vertices.begin(), piece.vertices.begin() + rng() % 3, piece.vertices.end());
    }
    return pieces;
}

void expectSameJoins(const std::vector<Shape>& pieces) {
    std::vector<Shape> want = pieces, got = pieces;
    reference::refMergeNeedles(want);
    mergeNeedles(got);
    ASSERT_EQ(got.size(), want.size());
    for (size_t p = 0; p < want.size(); ++p) {
        ASSERT_EQ(got[p].vertices.size(), want[p].vertices.size()) << "piece " << p;
        for (size_t i = 0; i < want[p].vertices.size(); ++i) {
            ASSERT_TRUE(samePoint(got[p].vertices[i].pos, want[p].vertices[i].pos)) << "piece " << p;
            ASSERT_EQ(got[p].vertices[i].side.texture, want[p].vertices[i].side.texture);
        }
    }
}

// Joining needles to their neighbours gives what the first writing of the step gave, join for
// join: on random triangulations, where one join makes room for the next, and on the many thin
// pieces of spiky stars (each corner of them a needle already).
TEST(MergeNeedles, SameJoinsAsTheFirstWriting) {
    std::mt19937 rng(77);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        expectSameJoins(randomTriangulation(rng, 5 + static_cast<int>(rng() % 120)));
        if (HasFatalFailure()) return;
    }
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        Area area = areaOf({starOutline(300 + 50 * static_cast<int>(seed), seed)});
        for (size_t i = 0; i < area.shapes[0].vertices.size(); ++i)
            area.shapes[0].vertices[i].side.texture = static_cast<int>(i % 7) - 1;
        LogCapture cap(0);
        ASSERT_EQ(reference::refAreaClipLimited(area, -1), 0);
        std::vector<Shape> pieces = area.shapes;
        // Another order of the same pieces joins differently; both ways must agree.
        if (seed % 2) std::reverse(pieces.begin(), pieces.end());
        std::vector<Shape> joined = pieces;
        reference::refMergeNeedles(joined);
        ASSERT_LT(joined.size(), pieces.size()) << "some needles were joined";
        expectSameJoins(pieces);
    }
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
