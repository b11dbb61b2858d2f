#include "convert/start.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/logcapture.h"
#include "sectors/modelmaps.h"
#include "sectors/sectormap.h"

namespace {

// A room of 100 x 100, 64 high, with a pillar; a low room of 30 beside it; one entity.
SectorMap roomsWith(double x, double y, double z, const char* classname = "info_player_start") {
    SectorMap map;
    addModelSector(map, {{{0, 0}, {100, 0}, {100, 100}, {0, 100}},
                         {{40, 40}, {40, 60}, {60, 60}, {60, 40}}},
                   -64, 0);
    addModelSector(map, {{{200, 0}, {300, 0}, {300, 100}, {200, 100}}}, -30, 0);
    for (Sector& s : map.sectors) {
        const Wall& w = map.walls[size_t(s.wallPtr)];
        const Wall& n = map.walls[size_t(w.pt2)];
        s.pivot[0] = w.x, s.pivot[1] = w.y, s.pivot[2] = n.x, s.pivot[3] = n.y;
    }
    Entity e;
    e.x = x, e.y = y, e.z = z;  // output axes: y north, z up
    e.classname = mapAddName(map, classname);
    map.entities.push_back(e);
    map.numEntities = 1;
    return map;
}

}  // namespace

TEST(PlaceStartsInOpen, StartsOnOrOutsideTheirRoomMoveIntoIt) {
    struct Row {
        const char* name;
        double x, y, z;
        const char* classname;
        double want;
        bool warned;
    } rows[] = {
        {"in the open", 20, -20, 30, "info_player_start", 30, false},
        {"on the floor", 20, -20, 0, "info_player_start", 24, true},
        {"on the ceiling", 20, -20, 64, "info_player_start", 24, true},
        {"above the ceiling", 20, -20, 90, "info_player_start", 24, true},
        {"below the floor", 20, -20, -7, "info_player_start", 24, true},
        {"on the floor of a room lower than 48", 250, -50, 0, "info_player_start", 15, true},
        {"on the room's outline", 0, -50, 0, "info_player_start", 24, true},
        {"inside the pillar: in no room", 50, -50, 0, "info_player_start", 0, false},
        {"outside every room", 500, -50, 0, "info_player_start", 0, false},
        {"another entity", 20, -20, 0, "light", 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LogCapture cap;
        SectorMap map = roomsWith(r.x, r.y, r.z, r.classname);
        EXPECT_EQ(placeStartsInOpen(map), r.warned ? 1 : 0);
        EXPECT_EQ(map.entities[0].z, r.want);
        EXPECT_EQ(map.entities[0].x, r.x);
        EXPECT_EQ(map.entities[0].y, r.y);
        EXPECT_EQ(cap.warnings(), r.warned ? 1 : 0) << cap.text;
    }
    LogCapture cap;
    SectorMap map = roomsWith(20, -20, 90);
    placeStartsInOpen(map);
    EXPECT_TRUE(cap.has("Player start at height 90 is not inside sector[0] (floor 0, ceiling 64): "
                        "moved to 24"))
        << cap.text;
}
