#include "convert/clip.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "convert/geometry.h"
#include "convert/sector2area.h"
#include "support/log.h"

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
    logPrint(4, "//");
    return 0;
}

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
    for (int i = 0; i < n; ++i) {
        Segment into = makeSegment(v[(n + i - 1) % n].pos, v[i].pos);
        Segment out = makeSegment(v[i].pos, v[(i + 1) % n].pos);
        if (!(angleBetween(into, out, 360) > 180)) continue;
        reflexSeen = true;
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
        if (splitShape(list[0], i, c, half0, half1)) {
            shape = std::move(half0);
            piece = std::move(half1);
            return -1;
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
