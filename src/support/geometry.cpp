#include "support/geometry.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// Clamps a finite or infinite double to the int range; NaN gives 0.
int clampToInt(double x) {
    if (std::isnan(x)) return 0;
    if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(x);
}

void setLine(Segment& s) {
    s.delta = {s.p2.x - s.p1.x, s.p2.y - s.p1.y};
    double dx = s.p1.x - s.p2.x, dy = s.p1.y - s.p2.y;
    s.length = std::sqrt(dx * dx + dy * dy);
    s.a = s.p1.y - s.p2.y;
    s.b = s.p2.x - s.p1.x;
    s.c = s.p1.x * s.p2.y - s.p2.x * s.p1.y;
}

}  // namespace

bool pointsEqual(Point2 a, Point2 b) {
    return a.x == b.x && a.y == b.y;
}

Segment makeSegment(Point2 a, Point2 b) {
    Segment s;
    s.p1 = a;
    s.p2 = b;
    setLine(s);
    s.dir = {s.delta.x / s.length, s.delta.y / s.length};
    return s;
}

void extendSegment(Segment& seg, double d) {
    seg.p1 = {seg.p1.x - d * seg.dir.x, seg.p1.y - d * seg.dir.y};
    seg.p2 = {seg.p2.x + d * seg.dir.x, seg.p2.y + d * seg.dir.y};
    setLine(seg);
}

Segment offsetSegment(Point2 a, Point2 b, int d) {
    double h = heading(b, a);
    double r = (geomPi * h - 90.0 * geomPi) / 180.0;
    double ox = std::cos(r) * d, oy = std::sin(r) * d;
    return makeSegment({a.x - ox, a.y - oy}, {b.x - ox, b.y - oy});
}

int roundHalfAway(double x) {
    if (std::isnan(x)) return 0;
    if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
    double t = std::trunc(x);
    if (std::fabs(x - t) >= 0.5) t += x > 0 ? 1.0 : -1.0;
    return clampToInt(t);
}

int roundHalfEven(double x) {
    // nearbyint honours the current rounding mode, which is ties-to-even by default.
    if (std::isnan(x)) return 0;
    return clampToInt(std::nearbyint(x));
}

bool isZero(double x) {
    return std::fabs(x) <= zeroTolerance;
}

double wrapAngle(double v, int m) {
    if (m == 0) return v;
    if (!std::isfinite(v)) return v;
    // A negative modulus would make the subtraction loop run away; its magnitude is meant.
    double mod = std::fabs(static_cast<double>(m));
    // fmod equals repeated subtraction of m exactly (each step is exact), without the loop's
    // cost on huge values. The negative branch adds m once, as the loop's last step does.
    if (v >= mod) return std::fmod(v, mod);
    if (v < 0) {
        double r = std::fmod(v, mod);
        if (r < 0) r += mod;
        return r == 0.0 ? 0.0 : r;
    }
    return v;
}

double angleAt(Point2 a, Point2 b, Point2 c, int m) {
    double v = (std::atan2(a.y - b.y, a.x - b.x) - std::atan2(c.y - b.y, c.x - b.x)) *
               degreesPerRadian;
    return wrapAngle(v, m);
}

double angleBetween(const Segment& s1, const Segment& s2, int m) {
    return angleAt(s1.p1, s1.p2, s2.p2, m);
}

double heading(Point2 a, Point2 b) {
    return wrapAngle(std::atan2(b.y - a.y, b.x - a.x) * degreesPerRadian, 360);
}

bool pointOnSegment(Point2 p, Point2 a, Point2 b) {
    bool inX = (a.x <= p.x && p.x <= b.x) || (b.x <= p.x && p.x <= a.x);
    bool inY = (a.y <= p.y && p.y <= b.y) || (b.y <= p.y && p.y <= a.y);
    if (!inX || !inY) return false;
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) == 0.0;
}

bool pointInPolygon(int px, int py, const Point2* points, int count) {
    if (!points || count <= 0) return false;
    Point2 p{static_cast<double>(px), static_cast<double>(py)};
    Point2 prev = points[count - 1];
    for (int i = 0; i < count; ++i) {
        if (pointOnSegment(p, points[i], prev)) return true;
        prev = points[i];
    }
    bool inside = false;
    prev = points[count - 1];
    for (int i = 0; i < count; ++i) {
        Point2 cur = points[i];
        if ((cur.y < p.y && prev.y >= p.y) || (prev.y < p.y && cur.y >= p.y)) {
            double x = cur.x + (p.y - cur.y) / (prev.y - cur.y) * (prev.x - cur.x);
            if (x < p.x) inside = !inside;
        }
        prev = cur;
    }
    return inside;
}

bool segmentsIntersect(const Segment& s1, const Segment& s2, bool includeEnds, Point2* hit) {
    if (!includeEnds && (pointsEqual(s1.p2, s2.p1) || pointsEqual(s1.p2, s2.p2) ||
                         pointsEqual(s1.p1, s2.p1) || pointsEqual(s1.p1, s2.p2)))
        return false;
    double denom = s1.delta.x * s2.delta.y - s2.delta.x * s1.delta.y;
    if (denom == 0.0) return false;
    Point2 w{s1.p1.x - s2.p1.x, s1.p1.y - s2.p1.y};
    // Written as "inside the closed range" so that NaN positions never count as a crossing.
    double u = (s1.delta.x * w.y - s1.delta.y * w.x) / denom;
    if (!(u >= 0.0 && u <= 1.0)) return false;
    double t = (s2.delta.x * w.y - s2.delta.y * w.x) / denom;
    if (!(t >= 0.0 && t <= 1.0)) return false;
    if (hit) *hit = {s1.p1.x + t * s1.delta.x, s1.p1.y + t * s1.delta.y};
    return true;
}

bool pointInTriangle(Point2 p, Point2 a, Point2 b, Point2 c) {
    if (pointsEqual(p, a) || pointsEqual(p, b) || pointsEqual(p, c)) return true;
    Point2 ac{c.x - a.x, c.y - a.y}, ab{b.x - a.x, b.y - a.y}, ap{p.x - a.x, p.y - a.y};
    double dcc = ac.x * ac.x + ac.y * ac.y;
    double dbc = ab.x * ac.x + ab.y * ac.y;
    double dbb = ab.x * ab.x + ab.y * ab.y;
    double dpc = ap.x * ac.x + ap.y * ac.y;
    double dpb = ap.x * ab.x + ap.y * ab.y;
    double inv = 1.0 / (dbb * dcc - dbc * dbc);
    double u = (dpc * dbb - dpb * dbc) * inv;
    double v = (dpb * dcc - dpc * dbc) * inv;
    return u >= 0.0 && v >= 0.0 && u + v < 1.0;
}

int heightAt(const Segment& seg, int z, double slope, Point2 p) {
    if (slope == 0.0) return z;
    double d = (seg.a * p.x + seg.b * p.y + seg.c) / std::sqrt(seg.a * seg.a + seg.b * seg.b);
    // A zero-length hinge (or NaN input) has no distance: the surface is taken as level.
    if (!std::isfinite(d)) return z;
    return roundHalfEven(static_cast<double>(z) - slope * d);
}
