#pragma once
// SectorMap: the one in-memory form every source map becomes, in Build conventions: integer plan
// coordinates with y towards the south, integer heights growing downwards (16 height units per
// plan unit), walls stored as loops of start points, outer loops with positive signed area
// (sum of x(i)*y(i+1) - x(i+1)*y(i) > 0), holes the other way.
//
// A name reference is the byte offset of a name in `names`, or -1 for none.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/area.h"
#include "support/stringlist.h"
#include "support/thingtable.h"

// A sector's ceiling or floor. It slopes about the sector's pivot (Build slopes), or about a
// hinge line of its own when `hinged` is set (Doom slopes, from a line special or a plane
// equation, whose hinge is no wall of the sector in general).
struct Plane {
    Surface surface;
    int32_t z = 0;       // height along the hinge: the sector's pivot segment or `hinge` (downwards)
    double slope = 0.0;  // Build slope: slope/256 height units per plan unit from the hinge line
    bool sky = false;    // drawn as sky: Doom's sky flat, Build's parallax bit, Jedi's exterior
    bool hinged = false;
    double hinge[4] = {0.0, 0.0, 0.0, 0.0};  // x1, y1, x2, y2 of its own hinge, in plan units
};

struct Sector {
    Plane ceiling;
    Plane floor;
    int16_t wallPtr = 0;  // first wall in SectorMap::walls
    int16_t wallNum = 0;  // number of walls
    int32_t pivot[4] = {0, 0, 0, 0};  // x1, y1, x2, y2: the slopes' hinge, set by the clean-up
    float light = -1.0f;  // source brightness, 0 (black) to 1 (full); below 0 when unknown
    int32_t mover = -1;   // the mover (SectorMap::movers) built over this sector; -1 none
};

// One edge of a loop, stored by its start point; its end is the start point of wall pt2.
struct Wall {
    Surface main;    // one-sided wall, or the upper part of a two-sided one
    Surface middle;  // masked middle part (texture -1 when none); carried, not drawn
    Surface lower;   // lower part of a two-sided wall
    int32_t x = 0, y = 0;
    int16_t pt2 = 0;
    int16_t nextWall = -1;
    int16_t nextSector = -1;
};

// A see-through wall part that becomes its own thin brush.
struct Mask {
    Surface surface;  // the face seen from the right of x1,y1 -> x2,y2
    Surface back;     // the face seen from the left (texture -1 when that side shows nothing)
    bool passable = false;  // the player walks through it in the source
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    int32_t zTop = 0;     // the lower of the two ceilings (larger z)
    int32_t zBottom = 0;  // the higher of the two floors (smaller z)
    int32_t entity = -1;  // the brush entity the slab belongs to; -1: a func_wall or
                          // func_illusionary of its own
    double thickness = 0.0;  // plan units the slab reaches right of the line; 0: the wall thickness
};

// A moving part (a door or lift) built over the sectors that name it: the convex pieces of their
// ceiling (a door) or floor (a lift), between zTop and zBottom, belonging to a brush entity.
struct Mover {
    int32_t entity = -1;   // the brush entity (SectorMap::entities)
    bool floor = false;    // pieces of the floor (a lift) rather than of the ceiling (a door)
    int32_t zTop = 0;      // model heights (downwards): zTop < zBottom
    int32_t zBottom = 0;
    Surface top, bottom;   // the surfaces of its top and bottom faces; its sides are those of
                           // the pieces it copies
};

// A point entity for the output: classname, angle and origin, spawnflags when not 0, then its
// further keys in order.
struct Entity {
    double x = 0.0, y = 0.0, z = 0.0;
    float angle = 0.0f;       // yaw in degrees, output convention
    int32_t classname = -1;   // name reference
    bool brushes = false;     // a brush entity: written with its areas' brushes, no origin or angle
                              // (an angle it needs is one of its keys)
    int32_t spawnflags = 0;
    std::vector<EntityKey> keys;
};

struct SectorMap {
    std::vector<Area> areas;
    std::vector<Mask> masks;
    std::vector<Sector> sectors;
    std::vector<Wall> walls;
    std::string mapVersion;   // "Build v7", "Build v7.00", "Doom", ...; empty = not recognised
    std::string paletteName;  // "palette.dat", "blood.pal", "playpal", ...
    StringList names;         // every texture and entity class name, each once
    double startX = 0.0, startY = 0.0;
    int32_t numSectors = 0;
    int32_t numWalls = 0;
    int32_t numAreas = 0;
    int32_t numMasks = 0;
    std::vector<Entity> entities;
    int32_t numEntities = 0;
    std::vector<TexMapping> mappings;  // the surfaces' texture mappings (Surface::mapping)
    std::vector<EntityKey> worldKeys;  // further keys of the world entity (light settings)
    std::vector<Mover> movers;
};

// The line the plane slopes about, as x1, y1, x2, y2: its own hinge, or the sector's pivot.
void planeHinge(const Sector& sector, const Plane& plane, double out[4]);

// Frees everything the map holds; counts 0, start 0.0. Clearing an empty map is harmless.
void mapClear(SectorMap& map);

// listAdd(names, text, 0): the reference of the name (the first spelling met is kept).
int32_t mapAddName(SectorMap& map, std::string_view text);

// Appends a texture mapping and returns its index for Surface::mapping.
int32_t mapAddMapping(SectorMap& map, const TexMapping& mapping);

// The mapping a surface names, or nullptr when it has none (or names one outside the table).
const TexMapping* mapMapping(const SectorMap& map, const Surface& surface);

// The name a reference points at, or nullptr for -1 or a reference outside the list.
const char* mapName(const SectorMap& map, int32_t reference);
