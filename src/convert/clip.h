#pragma once
// Convex clipping: cuts every shape of an area into convex pieces along diagonals from reflex
// corners.
#include "convert/area.h"

// 0 all shapes convex; -1 a shape cannot be made convex ("failed to clip", logged).
[[nodiscard]] int areaClip(Area& area);
// 0 nothing to split; -1 split done (`shape` keeps one half, `piece` gets the other);
// -2 reflex corners but no split possible.
int clipShape(Shape& shape, Shape& piece);
// Cuts `shape` along the diagonal between vertices a and b; false when a half runs the wrong way.
bool splitShape(const Shape& shape, int a, int b, Shape& half0, Shape& half1);
