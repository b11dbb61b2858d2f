#pragma once
// Line specials of Doom and Hexen levels that become Quake entities: what a linedef's special
// does (open a door, lower a lift, teleport, end the level), how it is set off and how fast it
// runs. Doom-layout levels carry the vanilla Doom numbers, Hexen-layout and UDMF levels in the
// hexen or zdoom namespaces the Hexen ones (speeds in 1/8 unit per tic, delays in tics).
#include <cstdint>

struct DoomLineDef;

enum SpecialAction { ActionNone, ActionDoor, ActionLift, ActionFloor, ActionStairs, ActionTeleport, ActionExit };

// Where a floor special moves the tagged floors, as Doom and Hexen work it out from the sector
// and its neighbours (a line's own sectors are no neighbours of themselves).
enum FloorTarget {
    FloorLowest,        // the lowest floor of the sector and its neighbours
    FloorHighest,       // the highest neighbouring floor (+ amount: Doom's turbo lower adds 8)
    FloorLowestCeiling, // the lowest neighbouring ceiling, never above its own ceiling
    FloorNextHigher,    // the lowest neighbouring floor above its own
    FloorNextLower,     // the highest neighbouring floor below its own
    FloorBy,            // its own floor + amount (negative: down)
};

// How the player sets the special off: on the line itself (Doom's manual doors, which open the
// sector behind the line), by walking over it, by using it (a switch), by shooting it.
enum SpecialActivation { ActivateManual, ActivateWalk, ActivateSwitch, ActivateGun };

// Doom's key colours.
enum SpecialKey { KeyNone, KeyBlue, KeyYellow, KeyRed };

struct LineSpecial {
    SpecialAction action = ActionNone;
    SpecialActivation activation = ActivateWalk;
    bool repeat = false;      // set off again and again (WR, SR, DR, GR), else once
    int32_t tag = 0;          // the sectors it moves or the destination sector; 0 with manual
    int32_t tid = 0;          // Hexen teleport: the destination thing's tid (0: by the tag)
    double speed = 0.0;       // units per second
    double wait = -1.0;       // seconds a door or lift waits before it returns; below 0: stays
    SpecialKey key = KeyNone;
    bool secret = false;      // a secret exit
    int32_t newMap = -1;      // Hexen Teleport_NewMap: the map number
    FloorTarget floor = FloorLowest;  // a floor special: where the floor stops
    int32_t amount = 0;               // with FloorBy and FloorHighest: units added; stairs: step height
};

// Doom's figures at 35 tics per second: doors 2 units a tic (blazing 8) and wait 150 tics;
// lifts 4 units a tic (blazing 8) and wait 105 tics.
constexpr double kDoorSpeed = 70.0;
constexpr double kBlazingSpeed = 280.0;
constexpr double kDoorWait = 150.0 / 35.0;
constexpr double kLiftSpeed = 140.0;
constexpr double kLiftWait = 3.0;
// Floors move 1 unit a tic (turbo 4); the floors of Doom's changing platforms half a unit.
constexpr double kFloorSpeed = 35.0;
constexpr double kFloorTurbo = 140.0;
constexpr double kPlatRaiseSpeed = 17.5;
// Doom's stairs of 8-unit steps rise a quarter unit a tic, the turbo ones of 16 units 4.
constexpr double kStairSpeed = 8.75;

// What the line's special does; `hexen` reads the Hexen fields (action, args and the activation
// bits of the flags), else the Doom ones (special, tag). False, with `out` reset, for a line
// without special or with one the converter keeps static (crushers, stairs, lights, closing
// doors, monster-only lines, ...). A floor special's end height is left to the caller, which
// knows the sectors.
bool lineSpecial(const DoomLineDef& line, bool hexen, LineSpecial& out);

// True when the line carries any special at all.
bool lineHasSpecial(const DoomLineDef& line, bool hexen);
