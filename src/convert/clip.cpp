#include "convert/clip.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "support/geometry.h"
#include "convert/sector2area.h"
#include "support/log.h"

int areaClip(Area& area) {
    return areaClipLimited(area, -1);
}

namespace {

// What the clipper knows about a shape beyond its vertices. `clean` says cleanShape would find no
// degenerate corner in it (every half of a split is cleaned when it is made, and cleaning again
// can at most rotate it); `turn[i]` is then the turning angle at corner i (angleBetween of the
// edges into and out of it, 360), the very value the reflex test and the orientation test
// compute. A split copies the angles of the corners whose neighbours it keeps and works out only
// the two at the diagonal, so no corner's angle is computed twice.
struct ShapeState {
    bool clean = false;
    std::vector<double> turn;
};

int clipOne(Shape& shape, ShapeState& state, Shape& piece, ShapeState& pieceState);

}  // namespace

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
    std::vector<ShapeState> states(area.shapes.size());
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
            ShapeState pieceState;
            int r = clipOne(area.shapes[i], states[i], piece, pieceState);
            if (r == 0) break;
            if (r == -1 && budget[origin[i]] > 0) {
                --budget[origin[i]];
                logPrint(4, "areaClip:: Sector[%i], Shape[%i] successfully clipped", area.sector,
                         index);
                int from = origin[i];
                area.shapes.push_back(std::move(piece));
                states.push_back(std::move(pieceState));
                origin.push_back(from);
                continue;
            }
            // No split possible, or more splits than any polygon of this size can need.
            area.shapes[i].vertices = {};
            logPrint(-2, "areaClip:: Sector[%i], Shape[%i] failed to clip", area.sector, index);
            logPrint(4, "//");
            return -1;
        }
        // A finished shape needs its angles no more.
        states[i] = ShapeState{};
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

// The turning angle at corner i: angleBetween of the edge into it and the edge out of it.
double turnAt(const std::vector<Vertex>& v, int i) {
    const int n = static_cast<int>(v.size());
    return angleBetween(makeSegment(v[(n + i - 1) % n].pos, v[i].pos),
                        makeSegment(v[i].pos, v[(i + 1) % n].pos), 360);
}

std::vector<double> allTurns(const std::vector<Vertex>& v) {
    std::vector<double> turn(v.size());
    for (size_t i = 0; i < v.size(); ++i) turn[i] = turnAt(v, static_cast<int>(i));
    return turn;
}

// What cleanShape does to a shape without degenerate corners: the first vertex with the smallest
// y leads. The angles turn with the vertices.
void rotateToLowest(std::vector<Vertex>& v, std::vector<double>& turn) {
    size_t m = 0;
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i].pos.y < v[m].pos.y) m = i;
    if (m == 0) return;
    const auto k = static_cast<std::ptrdiff_t>(m);
    std::rotate(v.begin(), v.begin() + k, v.end());
    std::rotate(turn.begin(), turn.begin() + k, turn.end());
}

// One half of a split, as the parent's vertices in the order splitShape lays them out: `from`
// the vertex at each position, `side` the vertex whose side it carries (cleaning may hand a
// removed corner's side on), `end` the positions of the diagonal's two ends.
struct HalfPlan {
    std::vector<int> from, side;
    int end[2] = {0, 0};
};

// isCounterClockwise on a half of a clean shape, worked out on its plan: cleaning, rotation and
// the angle sum, without laying out a vertex. Only the corners at the diagonal's ends can be
// degenerate (every other corner keeps the neighbours it had in the parent), and cleanShape
// removes the first degenerate corner and looks again, where only the neighbours of a removed
// corner can change their verdict; so starting from those two corners removes the very same
// corners in the same order. Afterwards `order` lists the plan positions that the cleaned,
// rotated half keeps (empty when cleaning empties it) and `turnOut` their angles; the corners
// that keep their neighbours keep the parent's angle, the others are worked out again.
bool planCounterClockwise(const std::vector<Vertex>& v, const std::vector<double>& turn,
                          HalfPlan& plan, std::vector<int>& order, std::vector<double>& turnOut) {
    const int n = static_cast<int>(plan.from.size());
    order.clear();
    turnOut.clear();
    if (n < 3) return false;
    auto at = [&](int k) { return v[plan.from[k]].pos; };
    std::vector<int> prevOf(n), nextOf(n);
    for (int k = 0; k < n; ++k) {
        prevOf[k] = (k + n - 1) % n;
        nextOf[k] = (k + 1) % n;
    }
    std::vector<char> removed(n, 0), changed(n, 0), queued(n, 0);
    std::vector<int> unknown;  // a min-heap of positions whose verdict is open
    auto requeue = [&](int k) {
        if (queued[k]) return;
        queued[k] = 1;
        unknown.push_back(k);
        std::push_heap(unknown.begin(), unknown.end(), std::greater<int>());
    };
    for (int k : plan.end) {
        changed[k] = 1;
        requeue(k);
    }
    int count = n;
    int tail = n - 1;
    while (count >= 3 && !unknown.empty()) {
        std::pop_heap(unknown.begin(), unknown.end(), std::greater<int>());
        int k = unknown.back();
        unknown.pop_back();
        queued[k] = 0;
        int p = prevOf[k], q = nextOf[k];
        if (!cornerDegenerate(at(p), at(k), at(q))) continue;
        if (k != tail) {
            if (v[plan.side[p]].side.texture == -1) plan.side[p] = plan.side[k];
        } else {
            tail = p;
        }
        nextOf[p] = q;
        prevOf[q] = p;
        removed[k] = 1;
        changed[p] = changed[q] = 1;
        --count;
        requeue(p);
        requeue(q);
    }
    if (count < 3) return false;

    // The first kept vertex with the smallest y leads.
    int lead = -1;
    for (int k = 0; k < n; ++k)
        if (!removed[k] && (lead < 0 || at(k).y < at(lead).y)) lead = k;
    order.reserve(static_cast<size_t>(count));
    turnOut.reserve(static_cast<size_t>(count));
    int k = lead;
    do {
        order.push_back(k);
        turnOut.push_back(changed[k] ? angleBetween(makeSegment(at(prevOf[k]), at(k)),
                                                    makeSegment(at(k), at(nextOf[k])), 360)
                                     : turn[plan.from[k]]);
        k = nextOf[k];
    } while (k != lead);
    double sum = 0.0;
    for (double t : turnOut) sum += t;
    return sum / static_cast<double>(count) > 180.0;
}

// splitShape on a clean shape with its angles, handing out the halves' angles as well. The
// halves are laid out as vertices only once both are known to run the right way.
bool splitClean(const std::vector<Vertex>& v, const std::vector<double>& turn, int a, int b,
                Shape& half0, ShapeState& state0, Shape& half1, ShapeState& state1) {
    const int n = static_cast<int>(v.size());
    half0.vertices.clear();
    half1.vertices.clear();
    state0 = ShapeState{};
    state1 = ShapeState{};
    if (a < 0 || a >= n || b < 0 || b >= n || a == b) return false;

    HalfPlan plans[2];
    int side = b > a ? 1 : 0;
    const int first = b > a ? b - a + 1 : n - a + b + 1;  // the size of half `side`
    plans[side].from.reserve(static_cast<size_t>(first));
    plans[side ^ 1].from.reserve(static_cast<size_t>(n + 2 - first));
    for (int e = 0; e < n; ++e) {
        int l = (a + e) % n;
        plans[side].from.push_back(l);
        if (l == a || l == b) {
            const int end = l == a ? 0 : 1;
            plans[side].end[end] = static_cast<int>(plans[side].from.size()) - 1;
            side ^= 1;
            plans[side].from.push_back(l);
            plans[side].end[end] = static_cast<int>(plans[side].from.size()) - 1;
        }
    }

    Shape* halves[2] = {&half0, &half1};
    ShapeState* states[2] = {&state0, &state1};
    std::vector<int> order[2];
    bool ccw[2];
    for (int h = 0; h < 2; ++h) {
        plans[h].side = plans[h].from;
        ccw[h] = planCounterClockwise(v, turn, plans[h], order[h], states[h]->turn);
    }
    if (ccw[0] || ccw[1]) {
        if (ccw[0]) logPrint(3, "aShape[0] is counter-clockwise");
        if (ccw[1]) logPrint(3, "aShape[1] is counter-clockwise");
        state0 = ShapeState{};
        state1 = ShapeState{};
        return false;
    }
    for (int h = 0; h < 2; ++h) {
        std::vector<Vertex>& out = halves[h]->vertices;
        out.reserve(order[h].size());
        for (int k : order[h]) {
            out.push_back(v[plans[h].from[k]]);
            out.back().side = v[plans[h].side[k]].side;
        }
        states[h]->clean = true;
    }
    return true;
}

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
bool alternativeSplit(const std::vector<Vertex>& v, const std::vector<double>& turn, int a,
                      bool wide, Shape& half0, ShapeState& state0, Shape& half1,
                      ShapeState& state1) {
    const int n = static_cast<int>(v.size());
    std::vector<std::pair<double, int>> candidates;
    for (int c = 0; c < n; ++c) {
        if (c == a || !intoCorner(v, a, v[c].pos)) continue;
        const double dx = v[c].pos.x - v[a].pos.x, dy = v[c].pos.y - v[a].pos.y;
        candidates.emplace_back(dx * dx + dy * dy, c);
    }
    // Shortest first; a heap, since the first few candidates usually settle it.
    std::make_heap(candidates.begin(), candidates.end(), std::greater<>());
    while (!candidates.empty()) {
        std::pop_heap(candidates.begin(), candidates.end(), std::greater<>());
        const int c = candidates.back().second;
        candidates.pop_back();
        if (wide && diagonalCorner(v, a, c) < thinCornerDegrees) continue;
        if (!diagonalInside(v, a, c)) continue;
        if (splitClean(v, turn, a, c, half0, state0, half1, state1)) return true;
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

}  // namespace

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

namespace {


// clipShape with what is known of the shape; the halves of a split come with theirs.
int clipOne(Shape& shape, ShapeState& state, Shape& piece, ShapeState& pieceState) {
    if (shape.vertices.size() < 3) return 0;
    if (state.clean && state.turn.size() == shape.vertices.size()) {
        rotateToLowest(shape.vertices, state.turn);
    } else {
        cleanShape(shape);
        state.turn = allTurns(shape.vertices);
        state.clean = true;
    }
    Box2 box;
    shapeBounds(shape, &box, nullptr);
    if (box.x1 == box.x2 || box.y1 == box.y2) {
        shape.vertices = {};
        state = ShapeState{};
        return 0;
    }

    // The searches take a polygon list; the shape alone is that list. It is moved there and back.
    std::vector<Shape> list(1);
    list[0].vertices = std::move(shape.vertices);
    const std::vector<Vertex>& v = list[0].vertices;
    std::vector<double> turn = std::move(state.turn);
    const int n = static_cast<int>(v.size());
    auto take = [&](Shape& half0, ShapeState& state0, Shape& half1, ShapeState& state1) {
        shape = std::move(half0);
        state = std::move(state0);
        piece = std::move(half1);
        pieceState = std::move(state1);
        return -1;
    };
    bool reflexSeen = false;
    // The first split found whose diagonal makes a needle: taken only when no other will do.
    Shape thin0, thin1;
    ShapeState thinState0, thinState1;
    bool haveThin = false;
    int searched = 0;
    std::vector<int> reflex;
    for (int i = 0; i < n; ++i) {
        if (!(turn[i] > 180)) continue;
        reflexSeen = true;
        reflex.push_back(i);
        logPrint(3, "observer:  %i", i);
        // The left normal of the incoming edge points into the shape.
        Segment into = makeSegment(v[(n + i - 1) % n].pos, v[i].pos);
        Point2 direction{-into.dir.y, into.dir.x};
        int w = visibleWall(0, i, list, direction);
        logPrint(3, "visWall:   %i", w);
        if (w == -1) continue;
        int c = visiblePoint(0, i, list, 1, w);
        logPrint(3, "visVertex: %i", c);
        if (c == -1) continue;
        Shape half0, half1;
        ShapeState state0, state1;
        if (!splitClean(v, turn, i, c, half0, state0, half1, state1)) continue;
        if (diagonalCorner(v, i, c) >= thinCornerDegrees) return take(half0, state0, half1, state1);
        // A needle: the next diagonal from the same corner that makes none, if any.
        if (searched < alternativeCorners) {
            ++searched;
            Shape wide0, wide1;
            ShapeState wideState0, wideState1;
            if (alternativeSplit(v, turn, i, true, wide0, wideState0, wide1, wideState1)) {
                logPrint(3, "split at %i moved off a needle", i);
                return take(wide0, wideState0, wide1, wideState1);
            }
        }
        if (!haveThin) {
            thin0 = std::move(half0);
            thin1 = std::move(half1);
            thinState0 = std::move(state0);
            thinState1 = std::move(state1);
            haveThin = true;
        }
    }
    if (haveThin) return take(thin0, thinState0, thin1, thinState1);
    // The searches found no diagonal at any reflex corner: any diagonal inside the shape still
    // cuts it, a wide one when there is one.
    for (size_t k = 0; k < reflex.size() && static_cast<int>(k) < alternativeCorners; ++k) {
        for (bool wide : {true, false}) {
            Shape half0, half1;
            ShapeState state0, state1;
            if (alternativeSplit(v, turn, reflex[k], wide, half0, state0, half1, state1))
                return take(half0, state0, half1, state1);
        }
    }
    if (reflexSeen) {
        shape.vertices = {};
        piece.vertices = {};
        state = ShapeState{};
        return -2;
    }
    // Every corner is convex: the shape stays as it was.
    shape.vertices = std::move(list[0].vertices);
    state.turn = std::move(turn);
    return 0;
}

}  // namespace

int clipShape(Shape& shape, Shape& piece) {
    ShapeState state, pieceState;
    return clipOne(shape, state, piece, pieceState);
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
