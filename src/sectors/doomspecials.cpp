#include "sectors/doomspecials.h"

#include "maps/doomlevel.h"

namespace {

// One vanilla Doom line type, as the public Doom documentation lists it: D (manual), W, S and G
// kinds, once (1) or repeatable (R).
struct DoomType {
    int16_t number;
    SpecialAction action;
    SpecialActivation activation;
    bool repeat;
    double speed;
    double wait;  // below 0: stays open
    SpecialKey key;
    bool secret;
};

constexpr double kStay = -1.0;

const DoomType kDoomTypes[] = {
    // Manual doors: open the sector behind the line.
    {1, ActionDoor, ActivateManual, true, kDoorSpeed, kDoorWait, KeyNone, false},
    {26, ActionDoor, ActivateManual, true, kDoorSpeed, kDoorWait, KeyBlue, false},
    {27, ActionDoor, ActivateManual, true, kDoorSpeed, kDoorWait, KeyYellow, false},
    {28, ActionDoor, ActivateManual, true, kDoorSpeed, kDoorWait, KeyRed, false},
    {31, ActionDoor, ActivateManual, false, kDoorSpeed, kStay, KeyNone, false},
    {32, ActionDoor, ActivateManual, false, kDoorSpeed, kStay, KeyBlue, false},
    {33, ActionDoor, ActivateManual, false, kDoorSpeed, kStay, KeyRed, false},
    {34, ActionDoor, ActivateManual, false, kDoorSpeed, kStay, KeyYellow, false},
    {117, ActionDoor, ActivateManual, true, kBlazingSpeed, kDoorWait, KeyNone, false},
    {118, ActionDoor, ActivateManual, false, kBlazingSpeed, kStay, KeyNone, false},
    // Tagged doors that open (open-stay or open-wait-close).
    {2, ActionDoor, ActivateWalk, false, kDoorSpeed, kStay, KeyNone, false},
    {4, ActionDoor, ActivateWalk, false, kDoorSpeed, kDoorWait, KeyNone, false},
    {86, ActionDoor, ActivateWalk, true, kDoorSpeed, kStay, KeyNone, false},
    {90, ActionDoor, ActivateWalk, true, kDoorSpeed, kDoorWait, KeyNone, false},
    {108, ActionDoor, ActivateWalk, false, kBlazingSpeed, kDoorWait, KeyNone, false},
    {109, ActionDoor, ActivateWalk, false, kBlazingSpeed, kStay, KeyNone, false},
    {105, ActionDoor, ActivateWalk, true, kBlazingSpeed, kDoorWait, KeyNone, false},
    {106, ActionDoor, ActivateWalk, true, kBlazingSpeed, kStay, KeyNone, false},
    {29, ActionDoor, ActivateSwitch, false, kDoorSpeed, kDoorWait, KeyNone, false},
    {103, ActionDoor, ActivateSwitch, false, kDoorSpeed, kStay, KeyNone, false},
    {111, ActionDoor, ActivateSwitch, false, kBlazingSpeed, kDoorWait, KeyNone, false},
    {112, ActionDoor, ActivateSwitch, false, kBlazingSpeed, kStay, KeyNone, false},
    {133, ActionDoor, ActivateSwitch, false, kBlazingSpeed, kStay, KeyBlue, false},
    {135, ActionDoor, ActivateSwitch, false, kBlazingSpeed, kStay, KeyRed, false},
    {137, ActionDoor, ActivateSwitch, false, kBlazingSpeed, kStay, KeyYellow, false},
    {63, ActionDoor, ActivateSwitch, true, kDoorSpeed, kDoorWait, KeyNone, false},
    {61, ActionDoor, ActivateSwitch, true, kDoorSpeed, kStay, KeyNone, false},
    {114, ActionDoor, ActivateSwitch, true, kBlazingSpeed, kDoorWait, KeyNone, false},
    {115, ActionDoor, ActivateSwitch, true, kBlazingSpeed, kStay, KeyNone, false},
    {99, ActionDoor, ActivateSwitch, true, kBlazingSpeed, kStay, KeyBlue, false},
    {134, ActionDoor, ActivateSwitch, true, kBlazingSpeed, kStay, KeyRed, false},
    {136, ActionDoor, ActivateSwitch, true, kBlazingSpeed, kStay, KeyYellow, false},
    {46, ActionDoor, ActivateGun, true, kDoorSpeed, kStay, KeyNone, false},
    // Lifts: lower to the lowest neighbouring floor, wait, rise again.
    {10, ActionLift, ActivateWalk, false, kLiftSpeed, kLiftWait, KeyNone, false},
    {88, ActionLift, ActivateWalk, true, kLiftSpeed, kLiftWait, KeyNone, false},
    {121, ActionLift, ActivateWalk, false, kBlazingSpeed, kLiftWait, KeyNone, false},
    {120, ActionLift, ActivateWalk, true, kBlazingSpeed, kLiftWait, KeyNone, false},
    {21, ActionLift, ActivateSwitch, false, kLiftSpeed, kLiftWait, KeyNone, false},
    {62, ActionLift, ActivateSwitch, true, kLiftSpeed, kLiftWait, KeyNone, false},
    {122, ActionLift, ActivateSwitch, false, kBlazingSpeed, kLiftWait, KeyNone, false},
    {123, ActionLift, ActivateSwitch, true, kBlazingSpeed, kLiftWait, KeyNone, false},
    // Teleporters (the monster-only ones stay static).
    {39, ActionTeleport, ActivateWalk, false, 0.0, kStay, KeyNone, false},
    {97, ActionTeleport, ActivateWalk, true, 0.0, kStay, KeyNone, false},
    // Exits.
    {11, ActionExit, ActivateSwitch, false, 0.0, kStay, KeyNone, false},
    {52, ActionExit, ActivateWalk, false, 0.0, kStay, KeyNone, false},
    {51, ActionExit, ActivateSwitch, false, 0.0, kStay, KeyNone, true},
    {124, ActionExit, ActivateWalk, false, 0.0, kStay, KeyNone, true},
};

// The vanilla floor movers, as the public Doom documentation lists them (the crushing ones and
// the stairs stay static). Every one stays where it stops.
struct DoomFloor {
    int16_t number;
    SpecialActivation activation;
    bool repeat;
    double speed;
    FloorTarget target;
    int32_t amount;
};

const DoomFloor kDoomFloors[] = {
    // Lower to the lowest floor around (37 and 84 also take its flat).
    {38, ActivateWalk, false, kFloorSpeed, FloorLowest, 0},
    {37, ActivateWalk, false, kFloorSpeed, FloorLowest, 0},
    {82, ActivateWalk, true, kFloorSpeed, FloorLowest, 0},
    {84, ActivateWalk, true, kFloorSpeed, FloorLowest, 0},
    {23, ActivateSwitch, false, kFloorSpeed, FloorLowest, 0},
    {60, ActivateSwitch, true, kFloorSpeed, FloorLowest, 0},
    // Lower to the highest neighbouring floor; the turbo ones to 8 above it.
    {19, ActivateWalk, false, kFloorSpeed, FloorHighest, 0},
    {83, ActivateWalk, true, kFloorSpeed, FloorHighest, 0},
    {102, ActivateSwitch, false, kFloorSpeed, FloorHighest, 0},
    {45, ActivateSwitch, true, kFloorSpeed, FloorHighest, 0},
    {36, ActivateWalk, false, kFloorTurbo, FloorHighest, 8},
    {98, ActivateWalk, true, kFloorTurbo, FloorHighest, 8},
    {71, ActivateSwitch, false, kFloorTurbo, FloorHighest, 8},
    {70, ActivateSwitch, true, kFloorTurbo, FloorHighest, 8},
    // Raise to the lowest neighbouring ceiling.
    {5, ActivateWalk, false, kFloorSpeed, FloorLowestCeiling, 0},
    {91, ActivateWalk, true, kFloorSpeed, FloorLowestCeiling, 0},
    {101, ActivateSwitch, false, kFloorSpeed, FloorLowestCeiling, 0},
    {64, ActivateSwitch, true, kFloorSpeed, FloorLowestCeiling, 0},
    {24, ActivateGun, false, kFloorSpeed, FloorLowestCeiling, 0},
    // Raise to the next higher neighbouring floor (the platforms that also take its flat slower).
    {119, ActivateWalk, false, kFloorSpeed, FloorNextHigher, 0},
    {128, ActivateWalk, true, kFloorSpeed, FloorNextHigher, 0},
    {18, ActivateSwitch, false, kFloorSpeed, FloorNextHigher, 0},
    {69, ActivateSwitch, true, kFloorSpeed, FloorNextHigher, 0},
    {130, ActivateWalk, false, kFloorTurbo, FloorNextHigher, 0},
    {129, ActivateWalk, true, kFloorTurbo, FloorNextHigher, 0},
    {131, ActivateSwitch, false, kFloorTurbo, FloorNextHigher, 0},
    {132, ActivateSwitch, true, kFloorTurbo, FloorNextHigher, 0},
    {22, ActivateWalk, false, kPlatRaiseSpeed, FloorNextHigher, 0},
    {95, ActivateWalk, true, kPlatRaiseSpeed, FloorNextHigher, 0},
    {20, ActivateSwitch, false, kPlatRaiseSpeed, FloorNextHigher, 0},
    {68, ActivateSwitch, true, kPlatRaiseSpeed, FloorNextHigher, 0},
    {47, ActivateGun, false, kPlatRaiseSpeed, FloorNextHigher, 0},
    // Raise by a fixed amount.
    {58, ActivateWalk, false, kFloorSpeed, FloorBy, 24},
    {59, ActivateWalk, false, kFloorSpeed, FloorBy, 24},
    {92, ActivateWalk, true, kFloorSpeed, FloorBy, 24},
    {93, ActivateWalk, true, kFloorSpeed, FloorBy, 24},
    {15, ActivateSwitch, false, kPlatRaiseSpeed, FloorBy, 24},
    {66, ActivateSwitch, true, kPlatRaiseSpeed, FloorBy, 24},
    {14, ActivateSwitch, false, kPlatRaiseSpeed, FloorBy, 32},
    {67, ActivateSwitch, true, kPlatRaiseSpeed, FloorBy, 32},
    {140, ActivateSwitch, false, kFloorSpeed, FloorBy, 512},
};

// Hexen line flags: the special repeats, and how it is set off (bits 10 to 12).
constexpr int kHexenRepeat = 0x0200;
constexpr int kSpacCross = 0, kSpacUse = 1, kSpacImpact = 3;

// Hexen specials (the numbers of the Hexen and ZDoom documentation).
constexpr int kDoorOpen = 11, kDoorRaise = 12, kDoorLockedRaise = 13;
constexpr int kPlatDownWaitUpStay = 62;
constexpr int kFloorLowerByValue = 20, kFloorLowerToLowest = 21, kFloorLowerToNearest = 22,
              kFloorRaiseByValue = 23, kFloorRaiseToHighest = 24, kFloorRaiseToNearest = 25,
              kFloorRaiseByValueTimes8 = 35, kFloorLowerByValueTimes8 = 36;
// ZDoom's Floor_LowerToHighest (tag, speed, adjust): its adjustment is the byte less 128.
constexpr int kFloorLowerToHighest = 242;
constexpr int kTeleport = 70, kTeleportNoFog = 71, kTeleportNewMap = 74;
constexpr int kExitNormal = 243, kExitSecret = 244;

// A Hexen speed (1/8 unit a tic) in units a second.
double hexenSpeed(int32_t arg) { return double(arg) * 35.0 / 8.0; }

// The ZDoom lock numbers of the three colours (cards, skulls, either).
SpecialKey hexenLock(int32_t lock) {
    switch (lock) {
        case 1: case 4: case 129: return KeyRed;
        case 2: case 5: case 130: return KeyBlue;
        case 3: case 6: case 131: return KeyYellow;
        default: return KeyNone;
    }
}

bool hexenSpecial(const DoomLineDef& line, LineSpecial& out) {
    const int spac = (line.lineFlags >> 10) & 7;
    out.repeat = (line.lineFlags & kHexenRepeat) != 0;
    if (spac == kSpacCross) out.activation = ActivateWalk;
    else if (spac == kSpacUse) out.activation = ActivateSwitch;
    else if (spac == kSpacImpact) out.activation = ActivateGun;
    else return false;  // monsters, projectiles and pushes stay static
    const int32_t* a = line.args;
    switch (line.action) {
        case kDoorOpen:
        case kDoorRaise:
        case kDoorLockedRaise: {
            out.action = ActionDoor;
            out.tag = a[0];
            out.speed = hexenSpeed(a[1]);
            const int32_t delay = line.action == kDoorOpen ? 0 : a[2];
            out.wait = delay > 0 ? delay / 35.0 : kStay;
            if (line.action == kDoorLockedRaise) out.key = hexenLock(a[3]);
            // Tag 0: the sector behind the line, as Doom's manual doors.
            if (out.tag == 0) out.activation = ActivateManual;
            return out.speed > 0.0;
        }
        case kPlatDownWaitUpStay:
            out.action = ActionLift;
            out.tag = a[0];
            out.speed = hexenSpeed(a[1]);
            out.wait = a[2] / 35.0;
            return out.tag != 0 && out.speed > 0.0;
        case kFloorLowerByValue:
        case kFloorLowerToLowest:
        case kFloorLowerToNearest:
        case kFloorRaiseByValue:
        case kFloorRaiseToHighest:
        case kFloorRaiseToNearest:
        case kFloorRaiseByValueTimes8:
        case kFloorLowerByValueTimes8:
        case kFloorLowerToHighest: {
            out.action = ActionFloor;
            out.tag = a[0];
            out.speed = hexenSpeed(a[1]);
            out.wait = kStay;
            switch (line.action) {
                case kFloorLowerByValue: out.floor = FloorBy, out.amount = -a[2]; break;
                case kFloorLowerByValueTimes8: out.floor = FloorBy, out.amount = -8 * a[2]; break;
                case kFloorRaiseByValue: out.floor = FloorBy, out.amount = a[2]; break;
                case kFloorRaiseByValueTimes8: out.floor = FloorBy, out.amount = 8 * a[2]; break;
                case kFloorLowerToLowest: out.floor = FloorLowest; break;
                case kFloorLowerToNearest: out.floor = FloorNextLower; break;
                case kFloorRaiseToHighest: out.floor = FloorHighest; break;
                case kFloorLowerToHighest: out.floor = FloorHighest, out.amount = a[2] - 128; break;
                default: out.floor = FloorNextHigher; break;
            }
            return out.tag != 0 && out.speed > 0.0;
        }
        case kTeleport:
        case kTeleportNoFog:
            out.action = ActionTeleport;
            out.tid = a[0];
            out.tag = line.action == kTeleport ? a[1] : a[2];
            return out.tid != 0 || out.tag != 0;
        case kTeleportNewMap:
            out.action = ActionExit;
            out.newMap = a[0];
            return true;
        case kExitNormal:
        case kExitSecret:
            out.action = ActionExit;
            out.secret = line.action == kExitSecret;
            return true;
        default: return false;
    }
}

}  // namespace

bool lineHasSpecial(const DoomLineDef& line, bool hexen) {
    return hexen ? line.action != 0 : line.special != 0;
}

bool lineSpecial(const DoomLineDef& line, bool hexen, LineSpecial& out) {
    out = LineSpecial{};
    if (hexen) {
        if (!hexenSpecial(line, out)) {
            out = LineSpecial{};
            return false;
        }
        return true;
    }
    for (const DoomType& t : kDoomTypes) {
        if (t.number != line.special) continue;
        out.action = t.action;
        out.activation = t.activation;
        out.repeat = t.repeat;
        out.speed = t.speed;
        out.wait = t.wait;
        out.key = t.key;
        out.secret = t.secret;
        out.tag = t.activation == ActivateManual ? 0 : line.tag;
        // Tag 0 would set off every untagged sector in Doom: such lines are left static.
        if (t.activation != ActivateManual && t.action != ActionExit && out.tag == 0) break;
        return true;
    }
    // Stairs: S1 7 and W1 8 of 8-unit steps, W1 100 and S1 127 turbo of 16.
    static const struct {
        int16_t number;
        SpecialActivation activation;
        double speed;
        int32_t step;
    } kStairs[] = {{7, ActivateSwitch, kStairSpeed, 8},
                   {8, ActivateWalk, kStairSpeed, 8},
                   {100, ActivateWalk, kFloorTurbo, 16},
                   {127, ActivateSwitch, kFloorTurbo, 16}};
    for (const auto& st : kStairs) {
        if (st.number != line.special || line.tag == 0) continue;
        out.action = ActionStairs;
        out.activation = st.activation;
        out.speed = st.speed;
        out.wait = kStay;
        out.tag = line.tag;
        out.amount = st.step;
        return true;
    }
    for (const DoomFloor& f : kDoomFloors) {
        if (f.number != line.special) continue;
        if (line.tag == 0) break;  // would move every untagged sector in Doom: left static
        out.action = ActionFloor;
        out.activation = f.activation;
        out.repeat = f.repeat;
        out.speed = f.speed;
        out.wait = kStay;
        out.tag = line.tag;
        out.floor = f.target;
        out.amount = f.amount;
        return true;
    }
    out = LineSpecial{};
    return false;
}
