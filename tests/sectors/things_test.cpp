// The thing classes: the built-in Doom tables of both targets, and the user's rules that replace
// or add to them.
#include "sectors/things.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fixtures/logcapture.h"
#include "support/settings.h"

namespace {

std::string classOf(const std::string& source, int quake1) {
    ThingClass c;
    return thingClass(source, quake1, c) ? c.rule.classname : std::string("-");
}

}  // namespace

TEST(ThingClasses, EachKindOfDoomThingInBothTargets) {
    LogCapture cap;
    // Thing numbers of the public Doom documentation, one or more of each kind.
    const struct {
        int type;
        const char* q1;
        const char* q2;
    } rows[] = {
        {1, "info_player_start", "info_player_start"},
        {3, "info_player_coop", "info_player_coop"},
        {11, "info_player_deathmatch", "info_player_deathmatch"},
        {14, "info_teleport_destination", "misc_teleporter_dest"},
        {3004, "monster_army", "monster_soldier_light"},       // former human
        {3001, "monster_wizard", "monster_infantry"},          // imp
        {3005, "monster_shalrath", "monster_hover"},           // cacodemon
        {3003, "monster_shambler", "monster_tank"},            // baron of hell
        {16, "monster_shambler", "monster_supertank"},         // cyberdemon
        {2001, "weapon_supershotgun", "weapon_shotgun"},
        {2006, "weapon_lightning", "weapon_bfg"},
        {2048, "item_spikes", "ammo_bullets"},                 // box of bullets
        {2046, "item_rockets", "ammo_rockets"},
        {8, "-", "item_bandolier"},                            // backpack: none in Quake I
        {2012, "item_health", "item_health_large"},            // medikit
        {2013, "item_health", "item_health_mega"},             // soulsphere
        {2019, "item_armorInv", "item_armor_body"},            // blue armour
        {2022, "item_artifact_invulnerability", "item_invulnerability"},
        {5, "item_key1", "key_blue_key"},
        {38, "item_key2", "key_red_key"},
        {2028, "light", "light"},                              // floor lamp
        {34, "light", "light"},                                // candle
        {2035, "-", "-"},                                      // barrel: a decoration
        {10, "-", "-"},                                        // bloody mess
    };
    for (const auto& r : rows) {
        EXPECT_EQ(classOf(std::to_string(r.type), 1), r.q1) << r.type;
        EXPECT_EQ(classOf(std::to_string(r.type), 0), r.q2) << r.type;
    }
    // Quake I's big ammunition boxes and health kinds come as spawnflags; light sources as keys.
    ThingClass c;
    ASSERT_TRUE(thingClass("2049", 1, c));
    EXPECT_EQ(c.spawnflags, 1);
    ASSERT_TRUE(thingClass("2013", 1, c));
    EXPECT_EQ(c.spawnflags, 2);
    ASSERT_TRUE(thingClass("2049", 0, c));
    EXPECT_EQ(c.spawnflags, 0);
    ASSERT_TRUE(thingClass("46", 0, c));
    EXPECT_EQ(c.kind, KindLight);
    ASSERT_GE(c.rule.keys.size(), 2u);
    EXPECT_EQ(c.rule.keys[0].key, "light");
    // Every built-in number has a class in Quake II and is listed once; only the backpack lacks
    // one in Quake I.
    std::set<int> seen;
    for (int i = 0; i < builtinThingCount(); ++i) {
        const int type = builtinThingType(i);
        EXPECT_TRUE(seen.insert(type).second) << type;
        EXPECT_NE(classOf(std::to_string(type), 0), "-") << type;
        if (type != 8) {
            EXPECT_NE(classOf(std::to_string(type), 1), "-") << type;
        }
    }
    // Sources that are no Doom number have no built-in class.
    EXPECT_EQ(classOf("tile:1", 0), "-");
    EXPECT_EQ(classOf("jedi:PLAYER", 0), "-");
}

TEST(ThingClasses, UserRulesReplaceAndAdd) {
    LogCapture cap;
    ASSERT_EQ(thingTableParse(gSettings.thingTable,
                              "3004 monster_ogre spawnflags 4 target t1\n"
                              "2035 misc_explobox\n"
                              "tile:22 item_health\n",
                              "table"),
              0);
    ThingClass c;
    ASSERT_TRUE(thingClass("3004", 1, c));
    EXPECT_TRUE(c.user);
    EXPECT_EQ(c.rule.classname, "monster_ogre");
    EXPECT_EQ(c.kind, KindMonster);
    EXPECT_EQ(c.spawnflags, 4);  // taken out of the keys
    ASSERT_EQ(c.rule.keys.size(), 1u);
    EXPECT_EQ(c.rule.keys[0].key, "target");
    EXPECT_EQ(classOf("2035", 0), "misc_explobox");  // a decoration given a class
    EXPECT_EQ(classOf("tile:22", 1), "item_health");
    EXPECT_EQ(classOf("3001", 0), "monster_infantry");  // the built-in rule still holds
}
