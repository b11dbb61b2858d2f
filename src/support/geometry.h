#pragma once
// 2-D geometry in doubles: segments with their line equation, angles in degrees, the exact tests
// point-on-segment, point-in-polygon, point-in-triangle and segments-cross, the rounding rules,
// sloped heights and the sideways offset of walls.
//
// Every test is exact unless a tolerance is named: point equality is bit-for-bit, a cross product
// "equal to zero" is exactly 0.0. For a directed segment A->B a point P lies *left* when
// (B.x-A.x)(P.y-A.y) - (B.y-A.y)(P.x-A.x) > 0 (x right, y up).
#include "support/vec.h"

// Lengths and angles at or below this are zero (isZero).
constexpr double zeroTolerance = 0.0001;
// A shape corner lying within this distance of the line through its two neighbours is
// degenerate (cleanShape): it runs straight on or folds back without enclosing any area worth a
// face. Judged by distance, never by angle, so a long thin piece keeps its tip.
constexpr double collinearDistance = 0.0001;
constexpr double geomPi = 3.141592653589793;
constexpr double degreesPerRadian = 57.29577951308232;

// A directed segment p1 -> p2; never reordered.
struct Segment {
    Point2 p1, p2;
    Point2 dir;    // unit direction delta / length (non-finite for a zero-length segment)
    Point2 delta;  // p2 - p1
    double length = 0.0;
    double a = 0.0, b = 0.0, c = 0.0;  // a*x + b*y + c = 0; (a, b) is the left normal
};

bool pointsEqual(Point2 a, Point2 b);
Segment makeSegment(Point2 a, Point2 b);
// Lengthens seg by d at both ends (negative d shortens); dir keeps its value.
void extendSegment(Segment& seg, double d);
// The segment a->b moved sideways to its right by d.
Segment offsetSegment(Point2 a, Point2 b, int d);

// Nearest integer, halves away from zero (2.5 -> 3, -2.5 -> -3). NaN gives 0 and values beyond
// the int range give its limits, so broken input never makes an undefined conversion.
int roundHalfAway(double x);
// Nearest integer, ties to even (2.5 -> 2, 3.5 -> 4), with the same guards.
int roundHalfEven(double x);
// abs(x) <= zeroTolerance.
bool isZero(double x);

// v brought into [0, m) by whole multiples of m; m == 0 returns v.
double wrapAngle(double v, int m);
// Angle at corner b from the ray b->c to the ray b->a, in degrees, wrapped by m.
double angleAt(Point2 a, Point2 b, Point2 c, int m);
// angleAt(s1.p1, s1.p2, s2.p2, m), for segments that meet at s1.p2.
double angleBetween(const Segment& s1, const Segment& s2, int m);
// Direction of the ray a->b in degrees, [0, 360); heading(a, a) is 0.
double heading(Point2 a, Point2 b);

// p lies on the closed segment a-b (exact).
bool pointOnSegment(Point2 p, Point2 a, Point2 b);
// The point (px, py) lies inside or on the boundary of the closed polygon of `count` points.
bool pointInPolygon(int px, int py, const Point2* points, int count);
// The closed segments cross; with includeEnds false, segments sharing an end point do not count.
// Parallel segments never cross. `hit` (optional) receives the crossing point.
bool segmentsIntersect(const Segment& s1, const Segment& s2, bool includeEnds, Point2* hit = nullptr);
// p lies in triangle a, b, c: edges a-b and a-c count as inside, edge b-c (but its corners) not.
bool pointInTriangle(Point2 p, Point2 a, Point2 b, Point2 c);
// Height of a sloped surface at p: z - slope * (signed distance of p from seg's line, positive on
// its left), rounded ties to even; slope 0 returns z.
int heightAt(const Segment& seg, int z, double slope, Point2 p);
