#pragma once
// Whole-map transforms: scaling to output units, centring on the origin and the axis flip.
#include "support/settings.h"
#include "support/vec.h"

struct SectorMap;

// Scales walls, planes (their own hinges too), pivots, masks, movers and entities (kxy = scale.x/16, kz = scale.y/256); turns the
// entities' y and z over.
void scaleMap(SectorMap& map, const MapScale& scale);
// The largest scale, per factor, under which every coordinate scaleMap rounds stays inside the
// 32-bit range (beyond it the rounding would clamp and distort the map); infinity for a factor
// that moves nothing (all zero) and for an empty map.
MapScale largestMapScale(const SectorMap& map);
// Moves the map so that the bounding box of its walls is centred on the origin.
void centreMap(SectorMap& map);
// Bounds of all walls' start points; either output may be null; nothing for fewer than 2 walls.
void mapBounds(const SectorMap& map, Box2* box, Point2* size);
// Negates y and z of every area plane point and y of every shape vertex.
void flipAxes(SectorMap& map);
