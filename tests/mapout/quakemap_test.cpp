#include "mapout/quakemap.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/faceproject.h"
#include "fixtures/logcapture.h"
#include "fixtures/mapcheck.h"
#include "fixtures/textfile.h"
#include "sectors/sectormap.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder for the files of one test, removed afterwards.
struct ScratchFolder {
    fs::path path;
    ScratchFolder() {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "tessmap-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create " << pattern;
        path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

Vertex vtx(double x, double y, int texture = -1) {
    Vertex v;
    v.pos = Point2{x, y};
    v.side.texture = texture;
    return v;
}

// The flat planes of an area in output axes: top at zTop facing up, bottom at zBottom facing
// down.
void flatPlanes(Area& area, double zTop, double zBottom) {
    area.top.pts[0] = Point3{1, 1, zTop};
    area.top.pts[1] = Point3{1, 0, zTop};
    area.top.pts[2] = Point3{0, 0, zTop};
    area.bottom.pts[0] = Point3{0, 0, zBottom};
    area.bottom.pts[1] = Point3{1, 0, zBottom};
    area.bottom.pts[2] = Point3{0, 1, zBottom};
}

// A converted map in output axes (interior right of every edge): a textured triangle of sector
// 3, an area without shapes, a triangle at half-unit corners, and the player start.
SectorMap sampleMap() {
    SectorMap map;
    const int wall = mapAddName(map, "wall");
    const int floor = mapAddName(map, "floor");
    const int start = mapAddName(map, "info_player_start");

    Area textured;
    textured.sector = 3;
    flatPlanes(textured, 16, -16);
    textured.top.surf = Surface{0.5, 2.0, 1.0, 2.0, 12.345, floor};
    Vertex caulked = vtx(0, 64);
    caulked.side.rotation = -0.001;
    textured.shapes.push_back(Shape{{vtx(0, 0, wall), caulked, vtx(64, 0)}});
    map.areas.push_back(textured);

    map.areas.push_back(Area{});  // no shapes: no brush, no brush number

    Area halves;  // sector stays -1, as for a mask
    flatPlanes(halves, 8, 0);
    halves.shapes.push_back(Shape{{vtx(-10.5, -10.5), vtx(-10.5, 10.5), vtx(10.5, -10.5)}});
    map.areas.push_back(halves);
    map.numAreas = 3;

    Entity player;
    player.x = 1.5, player.y = -2, player.z = 0.1;
    player.angle = 22.5f;
    player.classname = start;
    map.entities.push_back(player);
    map.numEntities = 1;
    return map;
}

std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

const char* const kQuake2Text = R"(// entity 0
{
"classname" "worldspawn"
// sector[3], brush[0]
{
( 1 1 16 ) ( 1 0 16 ) ( 0 0 16 ) base/floor 1 2 12.34 0.5 2 0 0 0
( 0 0 -16 ) ( 1 0 -16 ) ( 0 1 -16 ) caulk 0 0 0 1 1 0 0 0
( 64 0 1 ) ( 0 64 1 ) ( 0 64 0 ) caulk 0 0 -0.01 1 1 0 0 0
( 0 64 1 ) ( 0 0 1 ) ( 0 0 0 ) base/wall 0 0 0 1 1 0 0 0
( 0 0 1 ) ( 64 0 1 ) ( 64 0 0 ) caulk 0 0 0 1 1 0 0 0
}
// sector[-1], brush[1]
{
( 1 1 8 ) ( 1 0 8 ) ( 0 0 8 ) caulk 0 0 0 1 1 0 0 0
( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) caulk 0 0 0 1 1 0 0 0
( 11 -11 1 ) ( -11 11 1 ) ( -11 11 0 ) caulk 0 0 0 1 1 0 0 0
( -11 11 1 ) ( -11 -11 1 ) ( -11 -11 0 ) caulk 0 0 0 1 1 0 0 0
( -11 -11 1 ) ( 11 -11 1 ) ( 11 -11 0 ) caulk 0 0 0 1 1 0 0 0
}
}
// entity 1
{
"classname" "info_player_start"
"angle" "22.5"
"origin" "1.5 -2 0.1"
}
)";

const char* const kQuake1Text = R"(// entity 0
{
"classname" "worldspawn"
"wad" "mytex.wad"
// sector[3], brush[0]
{
( 1 1 16 ) ( 1 0 16 ) ( 0 0 16 ) floor 1 2 12.34 0.5 2
( 0 0 -16 ) ( 1 0 -16 ) ( 0 1 -16 ) caulk 0 0 0 1 1
( 64 0 1 ) ( 0 64 1 ) ( 0 64 0 ) caulk 0 0 -0.01 1 1
( 0 64 1 ) ( 0 0 1 ) ( 0 0 0 ) wall 0 0 0 1 1
( 0 0 1 ) ( 64 0 1 ) ( 64 0 0 ) caulk 0 0 0 1 1
}
// sector[-1], brush[1]
{
( 1 1 8 ) ( 1 0 8 ) ( 0 0 8 ) caulk 0 0 0 1 1
( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) caulk 0 0 0 1 1
( 11 -11 1 ) ( -11 11 1 ) ( -11 11 0 ) caulk 0 0 0 1 1
( -11 11 1 ) ( -11 -11 1 ) ( -11 -11 0 ) caulk 0 0 0 1 1
( -11 -11 1 ) ( 11 -11 1 ) ( 11 -11 0 ) caulk 0 0 0 1 1
}
}
// entity 1
{
"classname" "info_player_start"
"angle" "22.5"
"origin" "1.5 -2 0.1"
}
)";

TEST(QuakeMapText, BothFlavoursLineByLine) {
    LogCapture cap;
    const SectorMap map = sampleMap();

    const std::string q2 = quakeMapText("base", map, 0);
    EXPECT_EQ(q2, crlf(kQuake2Text));
    const MapCheckResult r2 = checkMapText(q2, true);
    EXPECT_TRUE(r2.ok()) << r2.report();
    EXPECT_EQ(r2.brushes, 2);

    const std::string q1 = quakeMapText("mytex", map, 1);
    EXPECT_EQ(q1, crlf(kQuake1Text));
    const MapCheckResult r1 = checkMapText(q1, false);
    EXPECT_TRUE(r1.ok()) << r1.report();

    EXPECT_TRUE(cap.text.empty()) << "formatting logs nothing: " << cap.text;
}

TEST(QuakeMapText, TextureNamesAndEmptyPath) {
    LogCapture cap;
    SectorMap map = sampleMap();
    // A reference that names nothing is written as "caulk", never as an empty field.
    map.areas[2].shapes[0].vertices[0].side.texture = 999;

    const std::string q1 = quakeMapText("", map, 1);
    EXPECT_EQ(q1.find("\"wad\""), std::string::npos);  // no WAD named, none listed
    EXPECT_NE(q1.find(" floor 1 2 12.34 0.5 2\r\n"), std::string::npos);

    const std::string q2 = quakeMapText("", map, 0);
    EXPECT_NE(q2.find(" /floor 1 2 "), std::string::npos);
    EXPECT_NE(q2.find(" /wall 0 0 "), std::string::npos);
    EXPECT_EQ(q2.find("/caulk"), std::string::npos);
    EXPECT_EQ(q2.find("\"wad\""), std::string::npos);
    EXPECT_NE(q2.find("( -11 11 1 ) ( -11 -11 1 ) ( -11 -11 0 ) caulk "), std::string::npos);
    for (const std::string& text : {q1, q2}) {
        const MapCheckResult r = checkMapText(text);
        EXPECT_TRUE(r.ok()) << r.report();
    }
}

// Game data may name a texture with any byte: the name keeps printable ASCII but blanks, quotes,
// braces, parentheses and path characters, each other byte written as "_", and loses its last
// extension, as the extracted texture does; a texture path keeps one field too. Each changed
// name is logged once.
TEST(QuakeMapText, TextureNamesStayOneField) {
    LogCapture cap;
    struct Case {
        const char* name;
        const char* texturePath;
        int quake1;
        const char* written;
    };
    const Case cases[] = {
        {"f_\x01", "", 0, " /f__ "},
        {"flo.rff.\x1f\xe9", "tex", 0, " tex/flo.rff "},
        {"flo\x1f\xe9", "tex", 0, " tex/flo__ "},
        {"a b\tc", "", 1, " a_b_c "},
        {"(paren)", "", 1, " _paren_ "},
        {"\"quo'ted\"", "", 1, " _quo_ted_ "},
        {"{x}//y", "", 1, " {x___y "},  // a leading "{" marks a cut-out texture and stays
        {"door", "my tex", 0, " my_tex/door "},
        {"\x80\xff", "", 1, " __ "},
    };
    for (const Case& c : cases) {
        SectorMap map = sampleMap();
        const int ref = mapAddName(map, c.name);
        for (Shape& shape : map.areas[2].shapes)
            for (Vertex& v : shape.vertices) v.side.texture = ref;
        const std::string text = quakeMapText(c.texturePath, map, c.quake1);
        EXPECT_NE(text.find(c.written), std::string::npos) << c.name;
        for (size_t i = 0; i < text.size(); ++i)
            EXPECT_TRUE(text[i] == '\r' || text[i] == '\n' ||
                        (static_cast<unsigned char>(text[i]) >= 0x20 && static_cast<unsigned char>(text[i]) < 0x7F))
                << c.name << " at " << i;
        const MapCheckResult r = checkMapText(text);
        EXPECT_TRUE(r.ok()) << c.name << ": " << r.report();
    }
}

// Offsets, rotations and scales that the source's numbers made infinite or NaN are written as
// their neutral values (0 and 1), which a compiler can read.
TEST(QuakeMapText, NonFiniteTextureValuesAreWrittenNeutral) {
    LogCapture cap;
    SectorMap map = sampleMap();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (Shape& shape : map.areas[2].shapes)
        for (Vertex& v : shape.vertices) {
            v.side.offsetX = nan;
            v.side.offsetY = -inf;
            v.side.rotation = inf;
            v.side.scaleX = nan;
            v.side.scaleY = inf;
        }
    for (int quake1 : {0, 1}) {
        const std::string text = quakeMapText("", map, quake1);
        EXPECT_EQ(text.find(" inf"), std::string::npos);
        EXPECT_EQ(text.find(" nan"), std::string::npos);
        EXPECT_EQ(text.find(" -inf"), std::string::npos);
        const MapCheckResult r = checkMapText(text);
        EXPECT_TRUE(r.ok()) << r.report();
    }
}

TEST(QuakeMapText, NoBrushesNoEntities) {
    LogCapture cap;
    SectorMap map;
    map.areas.resize(2);  // conversion produced only empty areas
    map.numAreas = 2;
    const std::string empty = quakeMapText("base", map, 0);
    EXPECT_EQ(empty, "// entity 0\r\n{\r\n\"classname\" \"worldspawn\"\r\n}\r\n");
    EXPECT_TRUE(checkMapText(empty).ok()) << checkMapText(empty).report();

    const SectorMap full = sampleMap();
    SectorMap noEntities = full;
    noEntities.entities.clear();
    noEntities.numEntities = 0;
    const std::string text = quakeMapText("base", noEntities, 0);
    EXPECT_EQ(text.substr(text.size() - 6), "}\r\n}\r\n");
    EXPECT_EQ(text.find("// entity 1"), std::string::npos);
    EXPECT_TRUE(checkMapText(text).ok()) << checkMapText(text).report();
}

// Writing through a file: the clean-up runs first, the file holds exactly the text.
TEST(WriteQuakeMap, CleansThenWritesTheText) {
    ScratchFolder dir;
    LogCapture cap;
    SectorMap map = sampleMap();
    // A corner in the middle of an edge is cleaned away; a flat triangle is emptied and takes no
    // brush number.
    Area extra;
    flatPlanes(extra, 4, 0);
    extra.shapes.push_back(Shape{{vtx(100, 0), vtx(100, 32), vtx(100, 64), vtx(164, 0)}});
    extra.shapes.push_back(Shape{{vtx(200, 0), vtx(200, 10), vtx(200, 20)}});
    extra.shapes.push_back(Shape{{vtx(300, 0), vtx(300, 64), vtx(364, 0)}});
    map.areas.push_back(extra);
    map.numAreas = 4;

    const std::string target = dir.file("out.map");
    EXPECT_EQ(writeQuakeMap(target, "base", map, 0), 0);
    EXPECT_TRUE(cap.has("-- writeQuakeMap --")) << cap.text;
    EXPECT_TRUE(cap.has("mapFormat: Quake II")) << cap.text;
    EXPECT_TRUE(cap.has("Cleaned 2 brushes")) << cap.text;
    EXPECT_EQ(cap.errors(), 0);

    const std::string text = readText(target);
    EXPECT_EQ(text, quakeMapText("base", map, 0));
    EXPECT_NE(text.find("// sector[-1], brush[3]"), std::string::npos);
    EXPECT_EQ(text.find("brush[4]"), std::string::npos);
    const MapCheckResult r = checkMapFile(target);
    EXPECT_TRUE(r.ok()) << r.report();
    EXPECT_EQ(r.brushes, 4);
    EXPECT_EQ(map.areas[3].shapes[0].vertices.size(), 3u);
    EXPECT_TRUE(map.areas[3].shapes[1].vertices.empty());

    gSettings.flags |= FlagReplace;
    writeQuakeMap(target, "mytex", map, 1);
    EXPECT_TRUE(cap.has("mapFormat: Quake I")) << cap.text;
    EXPECT_EQ(readText(target), quakeMapText("mytex", map, 1)) << "replaced without asking";
    const MapCheckResult q1 = checkMapFile(target, MapCheckOptions{MapFlavour::Quake1});
    EXPECT_TRUE(q1.ok()) << q1.report();
}

// Before writing, shapes go onto the whole units of the file; what rounding breaks is removed, and
// shapes that cannot be solids are left out with a warning rather than written broken.
TEST(WriteQuakeMap, EveryWrittenBrushIsASolid) {
    struct Case {
        const char* name;
        std::vector<Point2> corners;  // output axes: interior right of the edges
        bool swapPlanes;
        size_t written;  // corners of the written brush, 0 when left out
    } cases[] = {
        {"whole units", {{0, 0}, {0, 64}, {64, 0}}, false, 3},
        {"corners that round together", {{0, 0}, {0, 64}, {64, 0}, {0.4, -0.3}}, false, 3},
        {"corner that rounds inwards", {{0, 0}, {0, 3}, {2.4, 2.45}, {4, 2}, {4, 0}}, false, 4},
        {"sliver that rounds flat", {{0, 0}, {0.3, 20}, {0.4, 0}}, false, 0},
        // Off its neighbours' line by 0.0002, but turning by 0.000006 radians: two faces in one
        // plane to a compiler.
        {"corner all but straight on a very long edge",
         {{128, -8392160}, {80, -48}, {80, -16}, {128, 0}}, false, 3},
        // A needle 4 wide and 74 million long: a tip no compiler can close.
        {"tip under 0.0001 radians", {{64, 0}, {73863168, -40960}, {60, 0}}, false, 0},
        {"reflex corner", {{0, 0}, {0, 64}, {64, 64}, {64, 32}, {32, 32}, {32, 0}}, false, 0},
        {"star winding twice",
         {{0, 100}, {59, -81}, {-95, 31}, {95, 31}, {-59, -81}},
         false, 0},
        {"interior on the left", {{0, 0}, {64, 0}, {0, 64}}, false, 0},
        {"top plane under the bottom plane", {{0, 0}, {0, 64}, {64, 0}}, true, 0},
    };
    for (const Case& c : cases) {
        ScratchFolder dir;
        LogCapture cap;
        SectorMap map;
        Area area;
        area.sector = 4;
        flatPlanes(area, 16, 0);
        if (c.swapPlanes) std::swap(area.top, area.bottom);
        Shape shape;
        for (Point2 p : c.corners) shape.vertices.push_back(vtx(p.x, p.y));
        area.shapes.push_back(shape);
        map.areas.push_back(area);
        map.numAreas = 1;

        const std::string target = dir.file("out.map");
        writeQuakeMap(target, "base", map, 0);
        EXPECT_EQ(map.areas[0].shapes[0].vertices.size(), c.written) << c.name;
        const bool warned = cap.has("WARNING: Sector[4]: shape 0 is not a convex solid, left out");
        // Slivers go silently, as cleaning empties them.
        const bool flatSliver = std::string(c.name) == "sliver that rounds flat" ||
                                std::string(c.name) == "tip under 0.0001 radians";
        EXPECT_EQ(warned, c.written == 0 && !flatSliver) << c.name << ": " << cap.text;
        EXPECT_EQ(cap.has("Cleaned 1 brushes"), c.written != c.corners.size()) << c.name;
        const MapCheckResult r = checkMapFile(target);
        EXPECT_TRUE(r.ok()) << c.name << ": " << r.report();
        EXPECT_EQ(r.brushes, c.written ? 1 : 0) << c.name;
    }
}

// The file holds 32-bit whole numbers and the specifiers clamp anything beyond: a wall slab
// past the range (a huge scale) would be written cut off. Shapes reaching beyond, or whose area's
// planes do, are left out with a warning; a shape right at the limits stays.
TEST(WriteQuakeMap, ShapesBeyondTheCoordinateRangeAreLeftOut) {
    const double lo = -2147483648.0, hi = 2147483647.0;
    struct Case {
        const char* name;
        std::vector<Point2> corners;
        double planeZ;  // height of the top plane
        bool written;
    } cases[] = {
        {"at the limits", {{lo, lo}, {lo, hi}, {hi, lo}}, 16, true},
        {"corner past the lowest", {{lo - 4, lo}, {lo, hi}, {hi, lo}}, 16, false},
        {"corner past the highest", {{lo, lo}, {lo, hi + 0.5}, {hi, lo}}, 16, false},
        {"plane past the highest", {{0, 0}, {0, 64}, {64, 0}}, hi + 16, false},
    };
    for (const Case& c : cases) {
        LogCapture cap;
        SectorMap map;
        Area area;
        area.sector = 2;
        flatPlanes(area, c.planeZ, 0);
        Shape shape;
        for (Point2 p : c.corners) shape.vertices.push_back(vtx(p.x, p.y));
        area.shapes.push_back(shape);
        map.areas.push_back(area);
        map.numAreas = 1;

        prepareQuakeMap(map);
        EXPECT_EQ(!map.areas[0].shapes[0].vertices.empty(), c.written) << c.name;
        EXPECT_EQ(cap.has("WARNING: Sector[2]: shape 0 lies beyond the file's coordinate range, left out"),
                  !c.written) << c.name << ": " << cap.text;
        const MapCheckResult r = checkMapText(quakeMapText("base", map, 0));
        EXPECT_TRUE(r.ok()) << c.name << ": " << r.report();
        EXPECT_EQ(r.brushes, c.written ? 1 : 0) << c.name;
    }
}

TEST(WriteQuakeMap, NothingWrittenWithoutAreasOrFolder) {
    ScratchFolder dir;
    {
        LogCapture cap;
        SectorMap empty;
        EXPECT_EQ(writeQuakeMap(dir.file("none.map"), "base", empty, 0), -1);
        EXPECT_TRUE(cap.has("ERROR: No area to write")) << cap.text;
        EXPECT_EQ(cap.errors(), 1);
        EXPECT_FALSE(fs::exists(dir.file("none.map")));
        EXPECT_EQ(gLog.indent, 0) << "the message closes the section";
    }
    {
        LogCapture cap;
        SectorMap map = sampleMap();
        const std::string target = dir.file("missing/out.map");
        EXPECT_EQ(writeQuakeMap(target, "base", map, 0), -1);
        EXPECT_TRUE(cap.has("ERROR: Can't open " + target + " (write)")) << cap.text;
        EXPECT_EQ(cap.errors(), 1);
        EXPECT_FALSE(fs::exists(target));
        EXPECT_EQ(gLog.indent, 0);
    }
}

// Lowers the process's file size limit for one scope: writes beyond it fail with EFBIG, the
// way they fail on a full disk. The signal that would end the process is ignored meanwhile.
struct FileSizeLimit {
    rlimit saved{};
    void (*savedHandler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        savedHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, savedHandler);
    }
};

TEST(WriteQuakeMap, WriteFailureIsAnErrorAndKeepsTheOldFile) {
    ScratchFolder dir;
    LogCapture cap;
    gSettings.flags |= FlagReplace;
    SectorMap map = sampleMap();
    const std::string fresh = dir.file("fresh.map");
    const std::string old = dir.file("old.map");
    writeText(old, "old contents\r\n");
    {
        FileSizeLimit limit(64);  // far less than the map text
        EXPECT_EQ(writeQuakeMap(fresh, "base", map, 0), -1);
        EXPECT_EQ(writeQuakeMap(old, "base", map, 0), -1);
    }
    EXPECT_TRUE(cap.has("ERROR: Can't write " + fresh)) << cap.text;
    EXPECT_TRUE(cap.has("ERROR: Can't write " + old)) << cap.text;
    EXPECT_EQ(cap.errors(), 2);
    EXPECT_FALSE(fs::exists(fresh)) << "no half-written file under the target name";
    EXPECT_EQ(readText(old), "old contents\r\n") << "the old file survives a failed replacement";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

}  // namespace

// ---- Texture mappings ----

// The mapping's texel at p, straight from its definition.
void mappedTexel(const TexMapping& m, const std::array<double, 3>& p, double& s, double& t) {
    s = m.s[0] * p[0] + m.s[1] * p[1] + m.s[2] * p[2] + m.s[3];
    t = m.t[0] * p[0] + m.t[1] * p[1] + m.t[2] * p[2] + m.t[3];
}

// A wall mapping on the edge a -> b (output axes): s runs along the edge at `rateS` texels per
// unit from `s0` at a, t down the wall at `rateT` from `t0` at height 0.
TexMapping wallMapping(Point2 a, Point2 b, double rateS, double rateT, double s0, double t0) {
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    const double dx = (b.x - a.x) / len, dy = (b.y - a.y) / len;
    TexMapping m;
    m.s[0] = rateS * dx, m.s[1] = rateS * dy, m.s[3] = s0 - rateS * (dx * a.x + dy * a.y);
    m.t[2] = -rateT, m.t[3] = t0;
    m.width = 64, m.height = 128;
    return m;
}

// Every face of a polygon room (walls at many angles, among them the ones that tie between two
// base axes), each with its own mapping, far from the origin or near it: the compiler's texels at
// two corners of each face equal the mapping's, also when the wall runs the other way or the
// texture is mirrored or scaled.
TEST(QuakeMapText, TextureMappingsLandOnEveryFace) {
    LogCapture cap;
    struct Case {
        double centreX, centreY, rateS, rateT;
    };
    const Case cases[] = {{0, 0, 1, 1}, {30000, -28000, 1, 1}, {-1000, 500, 0.5, 2}, {20, 20, -1, 1}};
    for (const Case& c : cases) {
        SectorMap map;
        Area area;
        area.sector = 0;
        flatPlanes(area, 64, -32);
        // Corners clockwise (output axes): edges at 0, -30, -45, -90, -135, -150, 150, 120, 90
        // and 45 degrees, and so on around.
        std::vector<Point2> corners;
        const double angles[] = {100, 80, 50, 15, -20, -60, -100, -135, -170, 160, 135};
        for (double a : angles) {
            const double r = 700.0;
            corners.push_back({std::round(c.centreX + r * std::cos(a * M_PI / 180)),
                               std::round(c.centreY + r * std::sin(a * M_PI / 180))});
        }
        std::vector<TexMapping> expected;
        Shape shape;
        for (size_t i = 0; i < corners.size(); ++i) {
            Vertex v = vtx(corners[i].x, corners[i].y, mapAddName(map, "w" + std::to_string(i)));
            const Point2 next = corners[(i + 1) % corners.size()];
            expected.push_back(wallMapping(corners[i], next, c.rateS, c.rateT, 3.5 + i, 7.25));
            v.side.mapping = mapAddMapping(map, expected.back());
            shape.vertices.push_back(v);
        }
        // The floor: a grid turned by 30 degrees and mirrored; the ceiling: a sloped-looking grid
        // with different rates across and along.
        TexMapping top;
        top.s[0] = std::cos(M_PI / 6), top.s[1] = std::sin(M_PI / 6), top.s[3] = 5;
        top.t[0] = std::sin(M_PI / 6), top.t[1] = -std::cos(M_PI / 6), top.t[3] = -3;
        area.top.surf.texture = mapAddName(map, "top");
        area.top.surf.mapping = mapAddMapping(map, top);
        TexMapping bottom;
        bottom.s[0] = 2, bottom.t[1] = -0.5, bottom.s[3] = 1000.25;
        area.bottom.surf.texture = mapAddName(map, "bottom");
        area.bottom.surf.mapping = mapAddMapping(map, bottom);
        area.shapes.push_back(shape);
        map.areas.push_back(area);
        map.numAreas = 1;

        const std::string text = quakeMapText("base", map, 0);
        const MapCheckResult r = checkMapText(text, true);
        ASSERT_TRUE(r.ok()) << r.report();
        ASSERT_EQ(r.brushList.size(), 1u);
        int checked = 0;
        for (const MapCheckPlane& plane : r.brushList[0].planes) {
            const std::string name = plane.texture.substr(plane.texture.find('/') + 1);
            std::array<double, 3> points[2];
            const TexMapping* m = nullptr;
            double width = 0, height = 0;
            if (name == "top" || name == "bottom") {
                m = name == "top" ? &top : &bottom;
                const double z = name == "top" ? 64 : -32;
                points[0] = {c.centreX + 300, c.centreY - 200, z};
                points[1] = {c.centreX - 650, c.centreY + 10, z};
            } else {
                const size_t i = std::stoul(name.substr(1));
                m = &expected[i];
                width = m->width, height = m->height;
                const Point2 a = corners[i], b = corners[(i + 1) % corners.size()];
                points[0] = {a.x, a.y, -32};
                points[1] = {b.x, b.y, 64};
            }
            for (const auto& p : points) {
                double s = 0, t = 0, es = 0, et = 0;
                ASSERT_TRUE(faceTexel(plane, p, s, t));
                mappedTexel(*m, p, es, et);
                EXPECT_LT(texelDistance(s, es, width), 1e-3) << name << " " << c.centreX;
                EXPECT_LT(texelDistance(t, et, height), 1e-3) << name << " " << c.centreX;
            }
            ++checked;
        }
        EXPECT_EQ(checked, int(corners.size()) + 2);
    }
}

// A mask brush: one side alpha-tested, the others caulk. In Quake II every face of the brush
// carries the alpha-test flag, so the compiler gives all of them the same contents (window);
// Quake I faces have no flags. A side whose mapping runs across it (a surface handed on from a
// perpendicular wall) is written with its plain fields instead of an unbounded scale.
TEST(QuakeMapText, MaskBrushFacesAgreeAndCrossMappingsStayPlain) {
    SectorMap map;
    Area area;
    area.sector = -1;
    flatPlanes(area, 64, 0);
    Vertex grate = vtx(0, 0, mapAddName(map, "{grate"));
    grate.side.flags = SurfaceAlphaTest;
    Vertex across = vtx(0, 8, mapAddName(map, "metal"));
    // The mapping of a wall along (1, -1), on the edge (0, 8) -> (6, 14) at right angles to it.
    TexMapping m;
    m.s[0] = std::sqrt(0.5), m.s[1] = -std::sqrt(0.5), m.t[2] = -1, m.width = 64, m.height = 64;
    across.side.mapping = mapAddMapping(map, m);
    area.shapes.push_back(Shape{{grate, across, vtx(6, 14), vtx(64, 14), vtx(64, 0)}});
    map.areas.push_back(area);
    map.numAreas = 1;

    const MapCheckResult q2 = checkMapText(quakeMapText("t", map, 0), true);
    ASSERT_TRUE(q2.ok()) << q2.report();
    ASSERT_EQ(q2.brushList.size(), 1u);
    for (const MapCheckPlane& p : q2.brushList[0].planes) {
        SCOPED_TRACE(p.texture);
        EXPECT_EQ(p.flags, SurfaceAlphaTest);
        if (p.texture == "t/metal") {
            EXPECT_EQ(p.scaleX, 1.0);
            EXPECT_EQ(p.scaleY, 1.0);
        }
    }
    EXPECT_EQ(mapMixedContents(q2), "");
    const MapCheckResult q1 = checkMapText(quakeMapText("t", map, 1), false);
    ASSERT_TRUE(q1.ok()) << q1.report();
    EXPECT_EQ(mapMixedContents(q1), "");
}

// Quake I: a wall slab whose one named face shows the sky's texture (a Doom wall of SKY1) is
// written all sky, so that the compiler's contents agree (sky); a floor brush with a flat on top
// and a sky-named side keeps its faces (it must stay solid), and Quake II keeps every face.
TEST(QuakeMapText, SkyNamedWallSlabsAreAllSkyInQuake1) {
    for (const bool withFlat : {false, true}) {
        SCOPED_TRACE(withFlat ? "floor brush" : "wall slab");
        SectorMap map;
        Area area;
        area.sector = 0;
        flatPlanes(area, 64, 0);
        if (withFlat) area.top.surf.texture = mapAddName(map, "flat");
        area.shapes.push_back(Shape{{vtx(0, 0, mapAddName(map, "SKY1")), vtx(0, 8), vtx(64, 8), vtx(64, 0)}});
        map.areas.push_back(area);
        map.numAreas = 1;
        const MapCheckResult q1 = checkMapText(quakeMapText("", map, 1), false);
        ASSERT_TRUE(q1.ok()) << q1.report();
        int sky = 0;
        for (const MapCheckPlane& p : q1.brushList[0].planes) sky += p.texture == "SKY1";
        EXPECT_EQ(sky, withFlat ? 1 : 6);
        EXPECT_EQ(mapMixedContents(q1).empty(), !withFlat);
        const MapCheckResult q2 = checkMapText(quakeMapText("t", map, 0), true);
        int named = 0;
        for (const MapCheckPlane& p : q2.brushList[0].planes) named += p.texture == "t/SKY1";
        EXPECT_EQ(named, 1);
    }
}

// Walls of freedoom2 MAP13 that run on almost one line, (480, 1744) -> (549, 1728) -> (640, 1707)
// -> (688, 1696), their corners 0.04 to 0.14 units off each other's lines: a face on one of them
// is written on the chord through the chain's ends, which the brushes on either side then share;
// a brush with two edges on the chain keeps its own (its corner and both walls' faces stay).
TEST(QuakeMapText, FacesOnAlmostStraightWallsShareTheChord) {
    const double out[][2] = {{480, 1744}, {549, 1728}, {640, 1707}, {688, 1696}, {688, 1800}, {480, 1800}};
    for (const bool twoEdges : {false, true}) {
        SCOPED_TRACE(twoEdges ? "two edges on the chain" : "one edge on the chain");
        SectorMap map;
        for (int i = 0; i < 6; ++i) {
            Wall w;
            w.x = int32_t(out[i][0]), w.y = -int32_t(out[i][1]);  // the walls keep the model's axes
            w.pt2 = int16_t((i + 1) % 6);
            map.walls.push_back(w);
        }
        Area area;
        area.sector = 0;
        flatPlanes(area, -80, -112);
        const int wall = mapAddName(map, "step");
        if (twoEdges)
            area.shapes.push_back(Shape{{vtx(480, 1800), vtx(640, 1800), vtx(640, 1707, wall), vtx(549, 1728, wall), vtx(480, 1744)}});
        else
            area.shapes.push_back(Shape{{vtx(549, 1728), vtx(608, 1728), vtx(640, 1707, wall)}});
        map.areas.push_back(area);
        map.numAreas = 1;
        const MapCheckResult r = checkMapText(quakeMapText("", map, 1), false);
        ASSERT_TRUE(r.ok()) << r.report();
        ASSERT_EQ(r.brushList.size(), 1u);
        auto hasEdge = [&](double ax, double ay, double bx, double by) {
            for (const MapCheckPlane& p : r.brushList[0].planes) {
                bool a = false, b = false;
                for (const auto& q : p.points) {
                    a = a || (q[0] == ax && q[1] == ay);
                    b = b || (q[0] == bx && q[1] == by);
                }
                if (a && b) return true;
            }
            return false;
        };
        EXPECT_EQ(hasEdge(480, 1744, 688, 1696), !twoEdges);
        EXPECT_EQ(hasEdge(549, 1728, 640, 1707), twoEdges);
    }
}
