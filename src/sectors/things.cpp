#include "sectors/things.h"

#include <cstdlib>
#include <cstring>

#include "support/settings.h"

namespace {

// One Doom thing number: its class and spawnflags in Quake I and in Quake II (nullptr: the
// target has none), and, for light sources, the keys of the light. The numbers are those of the
// public Doom documentation; Freedoom uses the same. Monsters become the Quake monster nearest in
// strength and manner; items their counterparts (Quake I ammunition boxes take the "big"
// spawnflag 1, its health kinds 1 for the small and 2 for the mega).
struct Builtin {
    int type;
    const char* q1;
    int q1Flags;
    const char* q2;
    const char* lightKeys;  // "light <value> _color <r g b>" for light sources
};

const Builtin kBuiltin[] = {
    // Player starts and teleport destination.
    {1, "info_player_start", 0, "info_player_start", nullptr},
    {2, "info_player_coop", 0, "info_player_coop", nullptr},
    {3, "info_player_coop", 0, "info_player_coop", nullptr},
    {4, "info_player_coop", 0, "info_player_coop", nullptr},
    {11, "info_player_deathmatch", 0, "info_player_deathmatch", nullptr},
    {14, "info_teleport_destination", 0, "misc_teleporter_dest", nullptr},
    // Monsters (Doom hit points in the comments).
    {3004, "monster_army", 0, "monster_soldier_light", nullptr},     // former human, 20
    {84, "monster_army", 0, "monster_soldier_light", nullptr},       // SS guard, 50
    {9, "monster_army", 0, "monster_soldier", nullptr},              // former sergeant, 30
    {65, "monster_enforcer", 0, "monster_soldier_ss", nullptr},      // heavy weapon dude, 70
    {3001, "monster_wizard", 0, "monster_infantry", nullptr},        // imp, 60: fireballs
    {3002, "monster_knight", 0, "monster_berserk", nullptr},         // demon, 150: melee
    {58, "monster_knight", 0, "monster_berserk", nullptr},           // spectre, 150
    {3006, "monster_dog", 0, "monster_flyer", nullptr},              // lost soul, 100: charges
    {3005, "monster_shalrath", 0, "monster_hover", nullptr},         // cacodemon, 400: floats
    {71, "monster_shalrath", 0, "monster_floater", nullptr},         // pain elemental, 400
    {69, "monster_hell_knight", 0, "monster_gladiator", nullptr},    // hell knight, 500
    {3003, "monster_shambler", 0, "monster_tank", nullptr},          // baron of hell, 1000
    {66, "monster_ogre", 0, "monster_chick", nullptr},               // revenant, 300: missiles
    {67, "monster_shambler", 0, "monster_tank", nullptr},            // mancubus, 600
    {68, "monster_enforcer", 0, "monster_gunner", nullptr},          // arachnotron, 500
    {64, "monster_shambler", 0, "monster_medic", nullptr},           // arch-vile, 700: revives
    {16, "monster_shambler", 0, "monster_supertank", nullptr},       // cyberdemon, 4000
    {7, "monster_shambler", 0, "monster_supertank", nullptr},        // spider mastermind, 3000
    // Weapons.
    {2001, "weapon_supershotgun", 0, "weapon_shotgun", nullptr},
    {82, "weapon_supershotgun", 0, "weapon_supershotgun", nullptr},
    {2002, "weapon_nailgun", 0, "weapon_chaingun", nullptr},
    {2003, "weapon_rocketlauncher", 0, "weapon_rocketlauncher", nullptr},
    {2004, "weapon_supernailgun", 0, "weapon_hyperblaster", nullptr},
    {2006, "weapon_lightning", 0, "weapon_bfg", nullptr},
    // Ammunition.
    {2007, "item_spikes", 0, "ammo_bullets", nullptr},
    {2048, "item_spikes", 1, "ammo_bullets", nullptr},
    {2008, "item_shells", 0, "ammo_shells", nullptr},
    {2049, "item_shells", 1, "ammo_shells", nullptr},
    {2010, "item_rockets", 0, "ammo_rockets", nullptr},
    {2046, "item_rockets", 1, "ammo_rockets", nullptr},
    {2047, "item_cells", 0, "ammo_cells", nullptr},
    {17, "item_cells", 1, "ammo_cells", nullptr},
    {8, nullptr, 0, "item_bandolier", nullptr},  // backpack
    // Health, armour and powerups.
    {2014, "item_health", 1, "item_health_small", nullptr},   // health bonus
    {2011, "item_health", 1, "item_health", nullptr},         // stimpack
    {2012, "item_health", 0, "item_health_large", nullptr},   // medikit
    {2013, "item_health", 2, "item_health_mega", nullptr},    // soulsphere
    {83, "item_health", 2, "item_health_mega", nullptr},      // megasphere
    {2015, "item_armor1", 0, "item_armor_shard", nullptr},    // armour bonus
    {2018, "item_armor1", 0, "item_armor_jacket", nullptr},   // green armour
    {2019, "item_armorInv", 0, "item_armor_body", nullptr},   // blue armour
    {2022, "item_artifact_invulnerability", 0, "item_invulnerability", nullptr},
    {2023, "item_artifact_super_damage", 0, "item_quad", nullptr},     // berserk
    {2024, "item_artifact_invisibility", 0, "item_silencer", nullptr}, // partial invisibility
    {2025, "item_artifact_envirosuit", 0, "item_enviro", nullptr},     // radiation suit
    // Keys: Quake I has two, silver and gold.
    {5, "item_key1", 0, "key_blue_key", nullptr},   // blue keycard
    {40, "item_key1", 0, "key_blue_key", nullptr},  // blue skull key
    {6, "item_key2", 0, "key_pass", nullptr},       // yellow keycard
    {39, "item_key2", 0, "key_pass", nullptr},      // yellow skull key
    {13, "item_key2", 0, "key_red_key", nullptr},   // red keycard
    {38, "item_key2", 0, "key_red_key", nullptr},   // red skull key
    // Light sources.
    {2028, "light", 0, "light", "light 250 wait 2.5"},                           // floor lamp
    {85, "light", 0, "light", "light 250 wait 2.5 _color \"0.8 0.9 1\""},        // tall techno lamp
    {86, "light", 0, "light", "light 200 wait 2.5 _color \"0.8 0.9 1\""},        // short techno lamp
    {34, "light", 0, "light", "light 120 wait 2.5 _color \"1 0.85 0.6\""},       // candle
    {35, "light", 0, "light", "light 220 wait 2.5 _color \"1 0.85 0.6\""},       // candelabra
    {44, "light", 0, "light", "light 250 wait 2.5 _color \"0.5 0.6 1\""},        // tall blue torch
    {45, "light", 0, "light", "light 250 wait 2.5 _color \"0.5 1 0.5\""},        // tall green torch
    {46, "light", 0, "light", "light 250 wait 2.5 _color \"1 0.5 0.4\""},        // tall red torch
    {55, "light", 0, "light", "light 180 wait 2.5 _color \"0.5 0.6 1\""},        // short blue torch
    {56, "light", 0, "light", "light 180 wait 2.5 _color \"0.5 1 0.5\""},        // short green torch
    {57, "light", 0, "light", "light 180 wait 2.5 _color \"1 0.5 0.4\""},        // short red torch
    {70, "light", 0, "light", "light 200 wait 2.5 _color \"1 0.7 0.4\""},        // burning barrel
};

const Builtin* builtinFor(int type) {
    for (const Builtin& b : kBuiltin)
        if (b.type == type) return &b;
    return nullptr;
}

// "key value key value" with double-quoted values, as the built-in light keys are written.
void addKeys(ThingRule& rule, const char* text) {
    ThingTable parsed;
    thingTableParse(parsed, std::string("0 x ") + text, "built-in table");
    if (!parsed.rules.empty()) rule.keys = parsed.rules[0].keys;
}

// Takes a "spawnflags" key out of the rule's keys into the class's own flags.
void takeSpawnflags(ThingClass& out) {
    std::vector<EntityKey>& keys = out.rule.keys;
    for (size_t i = 0; i < keys.size();) {
        if (keys[i].key == "spawnflags") {
            out.spawnflags |= int(std::strtol(keys[i].value.c_str(), nullptr, 10));
            keys.erase(keys.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

}  // namespace

int thingKind(std::string_view classname) {
    if (classname.substr(0, 12) == "info_player_") return KindStart;
    if (classname.substr(0, 8) == "monster_") return KindMonster;
    if (classname.substr(0, 5) == "light") return KindLight;
    return KindOther;
}

bool thingClass(std::string_view source, int quake1, ThingClass& out) {
    out = ThingClass{};
    if (const ThingRule* rule = thingTableFind(gSettings.thingTable, source)) {
        out.rule = *rule;
        out.user = true;
    } else {
        // Only Doom thing numbers (plain digits) have built-in classes.
        if (source.empty() || source.find(':') != std::string_view::npos) return false;
        const Builtin* b = builtinFor(std::atoi(std::string(source).c_str()));
        const char* cls = b ? (quake1 ? b->q1 : b->q2) : nullptr;
        if (!cls) return false;
        out.rule.source = std::string(source);
        out.rule.classname = cls;
        out.spawnflags = quake1 ? b->q1Flags : 0;
        if (b->lightKeys) addKeys(out.rule, b->lightKeys);
    }
    takeSpawnflags(out);
    out.kind = thingKind(out.rule.classname);
    return !out.rule.classname.empty();
}

int builtinThingCount() { return int(sizeof kBuiltin / sizeof kBuiltin[0]); }

int builtinThingType(int i) {
    return i >= 0 && i < builtinThingCount() ? kBuiltin[i].type : -1;
}
