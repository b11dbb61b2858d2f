#include "convert/clip.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "convert/geometry.h"
#include "convert/sector2area.h"
#include "support/log.h"

namespace {
void mergeNeedles(std::vector<Shape>& pieces);
}  // namespace

int areaClip(Area& area) {
    return areaClipLimited(area, -1);
}

int areaClipLimited(Area& area, int splitsPerShape) {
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
            int r = clipShape(area.shapes[i], piece);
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
    mergeNeedles(area.shapes);
    logPrint(4, "//");
    return 0;
}

namespace {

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
        if (splitShape(shape, a, c, half0, half1)) return true;
    }
    return false;
}

// The smallest corner of a piece, in degrees.
double smallestCorner(const std::vector<Vertex>& v) {
    const size_t n = v.size();
    double smallest = 360;
    for (size_t i = 0; i < n; ++i)
        smallest = std::min(smallest, angleAt(v[(i + n - 1) % n].pos, v[i].pos, v[(i + 1) % n].pos, 360));
    return smallest;
}

// Piece p joined with piece q across p's edge k, which q runs the other way as its edge m: p
// from the edge's end round to its start, then q after that point round to before the end.
// Empty when the union is not convex (corners left straight at the joint's ends stay).
std::vector<Vertex> joinAcross(const std::vector<Vertex>& p, size_t k, const std::vector<Vertex>& q,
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

// Clipping can still leave a needle where two diagonals from neighbouring corners meet at one
// far corner (a notch a few units wide opposite a hole), which map compilers cannot close. Such
// a piece is joined to a neighbour across a shared edge wherever the union stays convex and its
// smallest corner is wider; every other piece stays as it is.
void mergeNeedles(std::vector<Shape>& pieces) {
    bool any = false;
    for (const Shape& piece : pieces)
        any = any || (piece.vertices.size() >= 3 && smallestCorner(piece.vertices) < thinCornerDegrees);
    if (!any) return;
    for (size_t rounds = 0; rounds < pieces.size(); ++rounds) {
        bool merged = false;
        for (size_t p = 0; p < pieces.size() && !merged; ++p) {
            const std::vector<Vertex>& P = pieces[p].vertices;
            if (P.size() < 3) continue;
            const double thin = smallestCorner(P);
            if (thin >= thinCornerDegrees) continue;
            for (size_t k = 0; k < P.size() && !merged; ++k) {
                const Point2 a = P[k].pos, b = P[(k + 1) % P.size()].pos;
                for (size_t q = 0; q < pieces.size() && !merged; ++q) {
                    const std::vector<Vertex>& Q = pieces[q].vertices;
                    if (q == p || Q.size() < 3) continue;
                    for (size_t m = 0; m < Q.size(); ++m) {
                        if (!pointsEqual(Q[m].pos, b) || !pointsEqual(Q[(m + 1) % Q.size()].pos, a))
                            continue;
                        std::vector<Vertex> u = joinAcross(P, k, Q, m);
                        if (u.size() < 3 || smallestCorner(u) <= thin) break;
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

}  // namespace

int clipShape(Shape& shape, Shape& piece) {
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
        if (!splitShape(list[0], i, c, half0, half1)) continue;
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

bool splitShape(const Shape& shape, int a, int b, Shape& half0, Shape& half1) {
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
