#pragma once
// Plain double-precision points. They live here, at the bottom of the layers, because the log's
// point specifiers ("%v", "%V", "%w", "%W") format them; the geometry builds on them.

struct Point2 {
    double x = 0.0, y = 0.0;
};

struct Point3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

// An axis-aligned box (x1, y1)-(x2, y2), as the "%b" specifier prints it.
struct Box2 {
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
};
