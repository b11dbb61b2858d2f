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

// Hexen line flags: the special repeats, and how it is set off (bits 10 to 12).
constexpr int kHexenRepeat = 0x0200;
constexpr int kSpacCross = 0, kSpacUse = 1, kSpacImpact = 3;

// Hexen specials (the numbers of the Hexen and ZDoom documentation).
constexpr int kDoorOpen = 11, kDoorRaise = 12, kDoorLockedRaise = 13;
constexpr int kPlatDownWaitUpStay = 62;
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
    out = LineSpecial{};
    return false;
}
