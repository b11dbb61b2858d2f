#include "convert/triangulate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <queue>
#include <utility>

#include "support/geometry.h"

namespace {

// Bounds on the work of the fallback, which only meets the odd sector: the corners of the nearest
// ones a hole's channel may run to, and the corners of one outline the ear clipper takes on
// (its cost grows with their square at best). Past them the part is left out.
constexpr size_t kChannelCandidates = 256;
constexpr size_t kMostCorners = 4096;
// Bounds on the corners and edges the channel searches and the ear clipper look at, for one
// sector's loops, and on those the merging of the triangles looks at: past the first, the part
// at hand is left out; past the second, the remaining triangles stay as they are (more pieces,
// the same cover).
constexpr int64_t kCutWork = 200'000'000;
constexpr int64_t kMergeWork = 100'000'000;

double cross(Point2 a, Point2 b, Point2 c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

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

struct Edge {
    Point2 a, b;
    Surface side;
    bool alive = true;
};

double twiceArea(const std::vector<Vertex>& v) {
    double sum = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const Point2 a = v[i].pos, b = v[(i + 1) % v.size()].pos;
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

// Every loop edge, split wherever a corner of any loop lies inside it.
std::vector<Edge> splitEdges(const std::vector<Shape>& loops) {
    std::vector<Edge> whole;
    std::vector<Point2> points;
    for (const Shape& loop : loops) {
        const std::vector<Vertex>& v = loop.vertices;
        for (size_t i = 0; i < v.size(); ++i) {
            const Point2 a = v[i].pos, b = v[(i + 1) % v.size()].pos;
            points.push_back(a);
            if (!pointsEqual(a, b)) whole.push_back(Edge{a, b, v[i].side});
        }
    }
    std::sort(points.begin(), points.end(), PointLess{});
    points.erase(std::unique(points.begin(), points.end(),
                             [](Point2 p, Point2 q) { return pointsEqual(p, q); }),
                 points.end());
    std::vector<Edge> out;
    for (const Edge& e : whole) {
        const double lo = std::min(e.a.x, e.b.x), hi = std::max(e.a.x, e.b.x);
        auto first = std::lower_bound(points.begin(), points.end(), Point2{lo, -INFINITY}, PointLess{});
        std::vector<std::pair<double, Point2>> cuts;
        const Point2 d{e.b.x - e.a.x, e.b.y - e.a.y};
        for (auto it = first; it != points.end() && it->x <= hi; ++it) {
            if (pointsEqual(*it, e.a) || pointsEqual(*it, e.b) || !pointOnSegment(*it, e.a, e.b))
                continue;
            cuts.emplace_back((it->x - e.a.x) * d.x + (it->y - e.a.y) * d.y, *it);
        }
        std::sort(cuts.begin(), cuts.end(),
                  [](const auto& p, const auto& q) { return p.first < q.first; });
        Point2 from = e.a;
        for (const auto& cut : cuts) {
            out.push_back(Edge{from, cut.second, e.side});
            from = cut.second;
        }
        out.push_back(Edge{from, e.b, e.side});
    }
    return out;
}

// Edges that meet running opposite ways bound nothing between them (a hole's edge lying on the
// outline, two holes sharing an edge): both go.
void cancelOpposites(std::vector<Edge>& edges) {
    std::map<EdgeKey, std::vector<int>, EdgeLess> open;
    for (int i = 0; i < static_cast<int>(edges.size()); ++i) {
        auto found = open.find({edges[i].b, edges[i].a});
        if (found != open.end() && !found->second.empty()) {
            edges[found->second.back()].alive = false;
            found->second.pop_back();
            edges[i].alive = false;
            continue;
        }
        open[{edges[i].a, edges[i].b}].push_back(i);
    }
}

// Walks the remaining edges into closed loops, the region always on the left: at a corner where
// several edges leave, the one turning furthest right from the way back is taken, which keeps
// loops that touch at a point apart. False when an edge leads nowhere.
bool walkLoops(const std::vector<Edge>& edges, std::vector<std::vector<Vertex>>& loops) {
    std::map<Point2, std::vector<int>, PointLess> leaving;
    for (int i = 0; i < static_cast<int>(edges.size()); ++i)
        if (edges[i].alive) leaving[edges[i].a].push_back(i);
    std::vector<char> used(edges.size(), 0);
    bool closed = true;
    for (int start = 0; start < static_cast<int>(edges.size()); ++start) {
        if (!edges[start].alive || used[start]) continue;
        std::vector<Vertex> loop;
        int e = start;
        for (;;) {
            used[e] = 1;
            loop.push_back(Vertex{edges[e].a, edges[e].side});
            const Point2 v = edges[e].b;
            const double back = heading(v, edges[e].a);
            int next = -1;
            double best = 0;
            for (int candidate : leaving[v]) {
                double turn = wrapAngle(back - heading(v, edges[candidate].b), 360);
                if (turn <= 0) turn = 360;
                if (next == -1 || turn < best) next = candidate, best = turn;
            }
            if (next == start) break;
            if (next == -1 || used[next]) {
                closed = false;
                loop.clear();
                break;
            }
            e = next;
        }
        if (loop.size() >= 3) loops.push_back(std::move(loop));
    }
    return closed;
}

// Even-odd test of a point against a loop (boundary points may go either way).
bool insideLoop(const std::vector<Vertex>& loop, Point2 p) {
    bool inside = false;
    for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
        const Point2 a = loop[i].pos, b = loop[j].pos;
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// The direction from corner i to q leaves into the region (interior left of the edges).
bool intoCorner(const std::vector<Vertex>& v, size_t i, Point2 q) {
    const size_t n = v.size();
    const Point2 p = v[i].pos, prev = v[(i + n - 1) % n].pos, next = v[(i + 1) % n].pos;
    if (cross(prev, p, next) >= 0.0) return cross(p, q, prev) > 0.0 && cross(q, p, next) > 0.0;
    return !(cross(p, q, next) >= 0.0 && cross(q, p, prev) >= 0.0);
}

// q lies on the line of one of the edges at corner i: a channel there would run along an edge.
bool alongEdge(const std::vector<Vertex>& v, size_t i, Point2 q) {
    const size_t n = v.size();
    const Point2 p = v[i].pos;
    return cross(p, q, v[(i + n - 1) % n].pos) == 0.0 || cross(p, q, v[(i + 1) % n].pos) == 0.0;
}

bool crossesAny(const Segment& s, const std::vector<Vertex>& loop, int64_t& work) {
    work += static_cast<int64_t>(loop.size());
    for (size_t e = 0; e < loop.size(); ++e) {
        if (segmentsIntersect(s, makeSegment(loop[e].pos, loop[(e + 1) % loop.size()].pos), false))
            return true;
    }
    return false;
}

// Cuts a channel from the hole's east-most corner to the nearest corner of the outline it can
// see, and runs the outline around the hole through it. False when no corner can be reached.
bool bridgeHole(std::vector<Vertex>& outline, const std::vector<Vertex>& hole,
                const std::vector<const std::vector<Vertex>*>& others, int64_t& work) {
    size_t m = 0;
    for (size_t i = 1; i < hole.size(); ++i)
        if (hole[i].pos.x > hole[m].pos.x) m = i;
    const Point2 from = hole[m].pos;
    std::vector<std::pair<double, size_t>> candidates;
    for (size_t i = 0; i < outline.size(); ++i) {
        const double dx = outline[i].pos.x - from.x, dy = outline[i].pos.y - from.y;
        candidates.emplace_back(dx * dx + dy * dy, i);
    }
    std::sort(candidates.begin(), candidates.end());
    if (candidates.size() > kChannelCandidates) candidates.resize(kChannelCandidates);
    for (const auto& [distance, i] : candidates) {
        if (work > kCutWork) return false;
        bool ok = distance == 0.0;  // the hole touches the outline at this corner
        if (!ok) {
            const Segment channel = makeSegment(from, outline[i].pos);
            ok = intoCorner(outline, i, from) && intoCorner(hole, m, outline[i].pos) &&
                 !alongEdge(outline, i, from) && !alongEdge(hole, m, outline[i].pos) &&
                 !crossesAny(channel, outline, work) && !crossesAny(channel, hole, work);
            for (size_t k = 0; ok && k < others.size(); ++k) ok = !crossesAny(channel, *others[k], work);
        }
        if (!ok) continue;
        std::vector<Vertex> merged(outline.begin(), outline.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        merged.back().side = Surface{};  // the channel into the hole
        for (size_t k = 0; k < hole.size(); ++k) merged.push_back(hole[(m + k) % hole.size()]);
        merged.push_back(Vertex{from, Surface{}});  // the channel back
        merged.push_back(outline[i]);
        merged.insert(merged.end(), outline.begin() + static_cast<std::ptrdiff_t>(i) + 1, outline.end());
        outline = std::move(merged);
        return true;
    }
    return false;
}

// p lies in the closed triangle a, b, c (counter-clockwise).
bool inTriangle(Point2 p, Point2 a, Point2 b, Point2 c) {
    return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

// Ear clipping of one outline (holes bridged in, corners may repeat). Appends the triangles;
// false when no ear is left before the outline is used up, or the work runs past its bound.
bool clipEars(std::vector<Vertex> v, std::vector<std::vector<Vertex>>& triangles, int64_t& work) {
    std::vector<size_t> prev(v.size()), next(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        prev[i] = (i + v.size() - 1) % v.size();
        next[i] = (i + 1) % v.size();
    }
    size_t count = v.size(), i = 0, stalled = 0;
    auto remove = [&](size_t k) {
        next[prev[k]] = next[k];
        prev[next[k]] = prev[k];
        --count;
    };
    while (count >= 3) {
        if (stalled > count || work > kCutWork) return false;
        work += static_cast<int64_t>(count);
        const size_t p = prev[i], n = next[i];
        const Point2 a = v[p].pos, b = v[i].pos, c = v[n].pos;
        if (pointsEqual(b, c) || cross(a, b, c) == 0.0) {
            // A repeated corner, a straight one or a fold: no area to cut off. (A spike out and
            // back leaves its two ends on one point, which the next step removes.)
            remove(i);
            i = p;
            stalled = 0;
            continue;
        }
        bool ear = cross(a, b, c) > 0.0;
        for (size_t k = next[n]; ear && k != p; k = next[k]) {
            const Point2 q = v[k].pos;
            if (pointsEqual(q, a) || pointsEqual(q, b) || pointsEqual(q, c)) continue;
            if (inTriangle(q, a, b, c)) ear = false;
        }
        if (ear) {
            // The cut must not cross any edge (corners met twice can hide one from the test).
            const Segment cut = makeSegment(a, c);
            for (size_t k = next[n]; ear && k != p; k = next[k]) {
                if (segmentsIntersect(cut, makeSegment(v[k].pos, v[next[k]].pos), false)) ear = false;
            }
        }
        if (!ear) {
            i = n;
            ++stalled;
            continue;
        }
        // c's edge is the cut, unless this is the last triangle, whose edges are all the outline's.
        triangles.push_back({v[p], v[i], count == 3 ? v[n] : Vertex{c, Surface{}}});
        v[p].side = Surface{};  // p's edge is now the cut
        remove(i);
        i = p;
        stalled = 0;
    }
    return true;
}

// Merges pieces across their shared inner edges wherever the union stays convex. The merges are
// those of scanning the pieces and their edges in order, joining the first piece and edge whose
// twin (the same edge run the other way, in the last piece and at the last edge that has it)
// gives a convex union, and starting the scan again after each join. Pieces keep their places
// (the union takes the first one's, the other drops out), an index of the edges finds the twins,
// and a piece whose joins all fail is looked at again only once a piece next to it has changed,
// so that a join costs about the size of the two pieces instead of a pass over all of them.
// `work` counts the corners the joins look at; merging stops once it reaches `budget`, which
// leaves more pieces than needed but still a cover.
void mergePieces(std::vector<std::vector<Vertex>>& pieces, int64_t& work, int64_t budget) {
    if (pieces.size() < 2) return;
    // Directed edge -> (piece, place of the edge in it) of every piece having it; the twin of an
    // edge is the largest pair of its reversal, the one a map of every edge written in order
    // keeps.
    using Place = std::pair<size_t, size_t>;
    std::map<EdgeKey, std::vector<Place>, EdgeLess> edges;
    auto index = [&](size_t p, bool add) {
        const std::vector<Vertex>& v = pieces[p];
        for (size_t k = 0; k < v.size(); ++k) {
            const EdgeKey key{v[k].pos, v[(k + 1) % v.size()].pos};
            if (add) {
                edges[key].push_back({p, k});
                continue;
            }
            const auto found = edges.find(key);
            if (found == edges.end()) continue;
            std::vector<Place>& at = found->second;
            const auto it = std::find(at.begin(), at.end(), Place{p, k});
            if (it != at.end()) at.erase(it);
            if (at.empty()) edges.erase(found);
        }
    };
    for (size_t p = 0; p < pieces.size(); ++p) index(p, true);
    std::vector<char> alive(pieces.size(), 1), queued(pieces.size(), 1);
    std::priority_queue<size_t, std::vector<size_t>, std::greater<size_t>> open;
    for (size_t p = 0; p < pieces.size(); ++p) open.push(p);
    auto reopen = [&](size_t p) {
        if (alive[p] && !queued[p]) {
            queued[p] = 1;
            open.push(p);
        }
    };
    // Every piece across an edge of piece p (they may find a join with what p becomes).
    auto reopenNeighbours = [&](size_t p) {
        const std::vector<Vertex>& v = pieces[p];
        for (size_t k = 0; k < v.size(); ++k) {
            const auto found = edges.find({v[(k + 1) % v.size()].pos, v[k].pos});
            if (found == edges.end()) continue;
            for (const Place& q : found->second) reopen(q.first);
        }
    };
    while (!open.empty() && work < budget) {
        const size_t p = open.top();
        open.pop();
        queued[p] = 0;
        if (!alive[p]) continue;
        const std::vector<Vertex>& P = pieces[p];
        const size_t np = P.size();
        for (size_t k = 0; k < np; ++k) {
            const Point2 a = P[k].pos, b = P[(k + 1) % np].pos;
            const auto twin = edges.find({b, a});
            ++work;
            if (twin == edges.end()) continue;
            const auto [q, m] = *std::max_element(twin->second.begin(), twin->second.end());
            if (q == p) continue;
            const std::vector<Vertex>& Q = pieces[q];
            const size_t nq = Q.size();
            // The union, P from b round to a and then Q after a round to before b, must be
            // convex at b (between Q's corner before b and P's after it) and at a (between P's
            // corner before it and Q's after it).
            if (nq < 3 || cross(Q[(m + nq - 1) % nq].pos, b, P[(k + 2) % np].pos) < 0.0 ||
                cross(P[(k + np - 1) % np].pos, a, Q[(m + 2) % nq].pos) < 0.0)
                continue;
            work += static_cast<int64_t>(np + nq);
            std::vector<Vertex> u;
            u.reserve(np + nq);
            for (size_t t = 1; t <= np; ++t) u.push_back(P[(k + t) % np]);
            u.back().side = Q[(m + 1) % nq].side;  // a's edge now runs on into Q
            for (size_t t = 2; t < nq; ++t) u.push_back(Q[(m + t) % nq]);
            reopenNeighbours(p);
            reopenNeighbours(q);
            index(p, false);
            index(q, false);
            pieces[p] = std::move(u);
            pieces[q].clear();
            alive[q] = 0;
            index(p, true);
            reopen(p);
            break;
        }
    }
    size_t kept = 0;
    for (size_t p = 0; p < pieces.size(); ++p) {
        if (!alive[p]) continue;
        if (kept != p) pieces[kept] = std::move(pieces[p]);
        ++kept;
    }
    pieces.resize(kept);
}

}  // namespace

void mergeConvexPieces(std::vector<Shape>& pieces) {
    std::vector<std::vector<Vertex>> rings;
    for (Shape& s : pieces) rings.push_back(std::move(s.vertices));
    int64_t work = 0;
    mergePieces(rings, work, kMergeWork);
    pieces.clear();
    for (std::vector<Vertex>& r : rings) pieces.push_back(Shape{std::move(r)});
}

std::vector<Shape> convexPieces(const std::vector<Shape>& loops, bool* complete) {
    bool whole = true;
    std::vector<Shape> result;
    for (const Shape& loop : loops) {
        for (const Vertex& v : loop.vertices) {
            if (!std::isfinite(v.pos.x) || !std::isfinite(v.pos.y)) {
                if (complete) *complete = false;
                return result;
            }
        }
    }
    std::vector<Edge> edges = splitEdges(loops);
    cancelOpposites(edges);
    std::vector<std::vector<Vertex>> walked;
    whole = walkLoops(edges, walked) && whole;

    std::vector<std::vector<Vertex>> outlines, holes;
    for (std::vector<Vertex>& loop : walked) {
        const double area = twiceArea(loop);
        if (area > 0) outlines.push_back(std::move(loop));
        else if (area < 0) holes.push_back(std::move(loop));
    }
    // Each hole goes into the smallest outline holding a point just inside the region beside it.
    std::vector<std::vector<size_t>> holesOf(outlines.size());
    for (size_t h = 0; h < holes.size(); ++h) {
        const Point2 a = holes[h][0].pos, b = holes[h][1].pos;
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const Point2 beside{(a.x + b.x) / 2 - (b.y - a.y) / length * 1e-6 * std::max(1.0, length),
                            (a.y + b.y) / 2 + (b.x - a.x) / length * 1e-6 * std::max(1.0, length)};
        size_t best = outlines.size();
        for (size_t o = 0; o < outlines.size(); ++o) {
            if (!insideLoop(outlines[o], beside)) continue;
            if (best == outlines.size() || twiceArea(outlines[o]) < twiceArea(outlines[best])) best = o;
        }
        if (best == outlines.size()) {
            whole = false;  // a hole in no outline: nothing of it to cut away
            continue;
        }
        // A hole lying inside another hole of the same outline, with no outline between them,
        // bounds nothing of the region (the loops around it and the sector's own walls cross
        // over from another sector's floor): it has no area to cut away and is left out.
        int depth = 0;
        for (size_t o = 0; o < outlines.size(); ++o) depth += insideLoop(outlines[o], beside) ? 1 : 0;
        for (size_t k = 0; k < holes.size(); ++k) {
            if (k != h && insideLoop(holes[k], beside)) --depth;
        }
        if (depth <= 0) continue;
        holesOf[best].push_back(h);
    }

    std::vector<std::vector<Vertex>> pieces;
    int64_t cutWork = 0, mergeWork = 0;
    for (size_t o = 0; o < outlines.size(); ++o) {
        std::vector<Vertex> outline = outlines[o];
        std::vector<size_t> order = holesOf[o];
        auto eastMost = [&](size_t h) {
            double x = -INFINITY;
            for (const Vertex& v : holes[h]) x = std::max(x, v.pos.x);
            return x;
        };
        std::sort(order.begin(), order.end(), [&](size_t l, size_t r) { return eastMost(l) > eastMost(r); });
        bool bridged = true;
        for (size_t k = 0; k < order.size() && bridged; ++k) {
            std::vector<const std::vector<Vertex>*> rest;
            for (size_t r = k + 1; r < order.size(); ++r) rest.push_back(&holes[order[r]]);
            bridged = bridgeHole(outline, holes[order[k]], rest, cutWork);
        }
        std::vector<std::vector<Vertex>> triangles;
        if (!bridged || outline.size() > kMostCorners || !clipEars(outline, triangles, cutWork)) {
            whole = false;  // this part is left out rather than covered wrongly
            continue;
        }
        mergePieces(triangles, mergeWork, kMergeWork);
        pieces.insert(pieces.end(), triangles.begin(), triangles.end());
    }
    for (std::vector<Vertex>& piece : pieces) {
        Shape shape{std::move(piece)};
        if (cleanShape(shape)) result.push_back(std::move(shape));
    }
    if (complete) *complete = whole;
    return result;
}
