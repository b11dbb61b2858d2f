#pragma once
// The Doom bridge: turns a decoded Doom or Hexen level into the sector model. A Doom sector is
// the set of linedefs that name it on one side; those are gathered per sector as loose segments,
// closed into loops by the wall linking and order solver, and written with the model's units
// (plan x 16 with y negated, heights x -256). Two-sided linedefs with a middle texture become
// masks; the things a thing table names become entities.
#include <string>

struct DoomLevel;
struct SectorMap;
struct WallGroup;
struct TextureSizes;

// Fills `out` (cleared first) from `level`; empty when the level lacks vertices, sectors,
// linedefs or sidedefs. Linedefs naming vertices or sidedefs outside their arrays, and sidedefs
// naming sectors outside theirs, are skipped with a warning that names them. `sizes` (may be
// null) gives the wall textures' sizes, which placing them needs.
// Every wall part takes the sidedef of the sector it faces and is placed by Doom's rules (see
// doombridge.cpp); flats lie on the 64 grid; sky flats become the texture `sky`, flagged as sky.
//
// Doors and lifts that line specials open (sectors/doomspecials.h) are bridged open: a door's
// ceiling at the lowest neighbouring ceiling less 4, a lift's floor at the lowest floor around
// it; each gets a mover (a func_door rising out of the opening, a func_plat, or a func_door
// moving down when lines away from the lift set it off), whose side faces show the neighbours'
// uppers (lowers for a lift) placed as the level starts. The lines that set them off become
// trigger_once/trigger_multiple slabs across the line or func_button slabs on the switch face,
// aimed at the movers' target names; teleport lines a trigger_teleport aimed at the
// destination's targetname; exit lines the change to the level after `levelName` (Quake I a
// trigger_changelevel, Quake II a target_changelevel set off by a trigger or button). Logs how
// many line specials stay static.
void bridgeStuff(const DoomLevel& level, SectorMap& out, TextureSizes* sizes = nullptr,
                 const std::string& sky = "sky1", const std::string& levelName = std::string());

// Fills `group` (cleared first) with the segments of sector s: one per linedef with s on exactly
// one side, run so that the sector's outer boundary has negative signed area. Linedefs whose
// indices leave their arrays are passed over.
void bridgeGroupWalls(const DoomLevel& level, int sector, WallGroup& group);

// Appends a mask for every two-sided linedef with a middle texture on either side: each side's
// surface (surface: right, back: left) is the middle texture named "{" + name, cut out (alpha
// test), placed from the top of the opening (its bottom when lower-unpegged); the mask spans the
// part of the opening the textures reach (they are drawn once vertically); passable when the
// line lacks the impassable flag.
void bridgeGetMasks(const DoomLevel& level, SectorMap& out, TextureSizes* sizes = nullptr);

// The sky texture of a level by its name: SKYn for episode n of Doom (ExMy), SKY1, SKY2 or SKY3
// for Doom II's MAP01-11, 12-20 and 21 on; "sky1" for any other name. Lower case.
std::string doomSkyTexture(const std::string& levelName);

// Appends an entity for every thing of the level that a thing table gives a class
// (sectors/things.h; the target is gSettings' Quake I flag): at the thing's position, its angle,
// its skill, multiplayer and ambush flags as Quake spawnflags (thingSpawnflags), with the keys of
// its rule. A player start is placed 24 units above the floor of the sector that holds it (plus a
// Hexen thing's own height); other things the same, kept inside the sector's open space; light
// sources 48 units up. Of several player n starts (n = 1 to 4) only the last is kept, as Doom
// does, the others are left out with a warning; so is a thing in no sector. Logs the number of
// things without a class.
void bridgeDoomThings(const DoomLevel& level, SectorMap& out);
