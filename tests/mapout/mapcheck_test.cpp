// The .map checker on hand-written maps: sound brushes of both flavours pass, and each kind of
// broken brush or broken line is reported once, at the right place, with a clear message.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/mapcheck.h"

namespace {

// Joins lines with CR LF, the last one included.
std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

// Plane lines of the cube 0..64, outward normals, Quake I fields: top, bottom, +x, -x, +y, -y.
const std::vector<std::string> kCube = {
    "( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) caulk 0 0 0 1 1",
    "( 0 64 0 ) ( 0 0 0 ) ( 64 0 0 ) caulk 0 0 0 1 1",
    "( 64 64 0 ) ( 64 0 0 ) ( 64 0 64 ) caulk 0 0 0 1 1",
    "( 0 0 64 ) ( 0 0 0 ) ( 0 64 0 ) caulk 0 0 0 1 1",
    "( 0 64 64 ) ( 0 64 0 ) ( 64 64 0 ) caulk 0 0 0 1 1",
    "( 64 0 0 ) ( 0 0 0 ) ( 0 0 64 ) caulk 0 0 0 1 1",
};

// A Quake I world holding one brush made of `planes`; the first plane line is line 6.
std::string worldWith(const std::vector<std::string>& planes) {
    std::vector<std::string> lines = {"// entity 0", "{", "\"classname\" \"worldspawn\"", "\"wad\" \"tex.wad\"",
                                      "{"};
    lines.insert(lines.end(), planes.begin(), planes.end());
    lines.push_back("}");
    lines.push_back("}");
    return crlf(lines);
}

std::vector<std::string> cubeWith(size_t index, const std::string& replacement) {
    std::vector<std::string> planes = kCube;
    planes[index] = replacement;
    return planes;
}

std::vector<std::string> cubePlus(const std::string& extra) {
    std::vector<std::string> planes = kCube;
    planes.push_back(extra);
    return planes;
}

// The plane line with its three points in reverse order: the same plane facing the other way.
std::string reversed(const std::string& line) {
    size_t a = line.find(')') + 1, b = line.find(')', a) + 1, c = line.find(')', b) + 1;
    return line.substr(b + 1, c - b - 1) + " " + line.substr(a + 1, b - a - 1) + " " + line.substr(0, a) +
           line.substr(c);
}

std::string scaledCube(double lo, double hi) {
    auto fmt = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.10g", v);
        return std::string(buf);
    };
    std::string L = fmt(lo), H = fmt(hi);
    auto p = [](const std::string& x, const std::string& y, const std::string& z) {
        return "( " + x + " " + y + " " + z + " )";
    };
    const std::string t = " base/wall 0.5 -0.01 12.34 1e-07 2";
    return worldWith({p(H, L, H) + " " + p(L, L, H) + " " + p(L, H, H) + t,
                      p(L, H, L) + " " + p(L, L, L) + " " + p(H, L, L) + t,
                      p(H, H, L) + " " + p(H, L, L) + " " + p(H, L, H) + t,
                      p(L, L, H) + " " + p(L, L, L) + " " + p(L, H, L) + t,
                      p(L, H, H) + " " + p(L, H, L) + " " + p(H, H, L) + t,
                      p(H, L, L) + " " + p(L, L, L) + " " + p(L, L, H) + t});
}

TEST(MapCheck, SoundQuake1CubePassesWithItsSolidMeasured) {
    MapCheckResult r = checkMapText(worldWith(kCube), false);
    ASSERT_TRUE(r.ok()) << r.report();
    EXPECT_EQ(r.report(), "ok");
    EXPECT_EQ(r.entities, 1);
    EXPECT_EQ(r.brushes, 1);
    EXPECT_EQ(r.flavour, MapFlavour::Quake1);
    ASSERT_EQ(r.brushList.size(), 1u);
    const MapCheckBrush& b = r.brushList[0];
    EXPECT_EQ(b.line, 5);
    EXPECT_EQ(b.planes.size(), 6u);
    EXPECT_EQ(b.planes[2].line, 8);
    EXPECT_EQ(b.planes[0].texture, "caulk");
    EXPECT_NEAR(b.volume, 64.0 * 64 * 64, 1e-6);
    for (int a = 0; a < 3; ++a) {
        EXPECT_DOUBLE_EQ(b.mins[a], 0);
        EXPECT_DOUBLE_EQ(b.maxs[a], 64);
    }
    ASSERT_EQ(r.entityList.size(), 1u);
    ASSERT_NE(mapEntityValue(r.entityList[0], "wad"), nullptr);
    EXPECT_EQ(*mapEntityValue(r.entityList[0], "wad"), "tex.wad");
    EXPECT_EQ(mapEntityValue(r.entityList[0], "origin"), nullptr);
}

// The layout of the converter's Quake II output: comments, a triangle prism whose side planes run
// through (K, 1) (S, 1) (S, 0), a sloped top, and a point entity.
TEST(MapCheck, SoundQuake2MapWithPrismAndPointEntityPasses) {
    std::string text = crlf({
        "// entity 0",
        "{",
        "\"classname\" \"worldspawn\"",
        "// sector[3], brush[0]",
        "{",
        "( 64 0 96 ) ( 0 0 128 ) ( 0 64 128 ) base/floor 0 0 0 1 1 0 0 0",
        "( 0 64 0 ) ( 0 0 0 ) ( 64 0 0 ) base/floor 0 0 0 1 1 0 0 0",
        "( 64 0 1 ) ( 0 64 1 ) ( 0 64 0 ) base/wall 0 0 0 1 1 0 0 0",
        "( 0 64 1 ) ( 0 0 1 ) ( 0 0 0 ) base/wall 0 0 0 1 1 0 0 0",
        "( 0 0 1 ) ( 64 0 1 ) ( 64 0 0 ) caulk 0 0 0 1 1 0 0 0",
        "}",
        "}",
        "// entity 1",
        "{",
        "\"classname\" \"info_player_start\"",
        "\"angle\" \"22.5\"",
        "\"origin\" \"16 -8.5 24\"",
        "}",
    });
    MapCheckResult r = checkMapText(text, true);
    ASSERT_TRUE(r.ok()) << r.report();
    EXPECT_EQ(r.entities, 2);
    EXPECT_EQ(r.brushes, 1);
    EXPECT_EQ(r.flavour, MapFlavour::Quake2);
    EXPECT_EQ(r.entityList[1].brushes, 0);
    EXPECT_EQ(*mapEntityValue(r.entityList[1], "classname"), "info_player_start");
    EXPECT_EQ(r.brushList[0].planes[3].texture, "base/wall");
    EXPECT_EQ(r.brushList[0].planes[4].contents, 0);
    EXPECT_GT(r.brushList[0].volume, 0);
    EXPECT_NEAR(r.brushList[0].maxs[2], 128, 1e-6);
}

// Decimal fields, tiny and far-away brushes, and a slope: the tolerances follow the coordinates.
TEST(MapCheck, SoundBrushesPassAtAnyScale) {
    struct Row {
        const char* name;
        std::string text;
        double volume;
    };
    const Row rows[] = {
        {"unit cube with decimal fields", scaledCube(0, 1), 1},
        {"half-unit cube", scaledCube(0.25, 0.75), 0.125},
        {"far cube", scaledCube(500000, 500064), 64.0 * 64 * 64},
        {"cube beyond the default box", scaledCube(-3e6, -2e6), 1e18},
        {"wedge", worldWith(cubeWith(0, "( 64 0 32 ) ( 0 0 64 ) ( 0 64 64 ) caulk 0 0 0 1 1")), 64.0 * 64 * 48},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MapCheckResult r = checkMapText(row.text, MapCheckOptions{});
        ASSERT_TRUE(r.ok()) << r.report();
        ASSERT_EQ(r.brushList.size(), 1u);
        EXPECT_NEAR(r.brushList[0].volume, row.volume, row.volume * 1e-9);
    }
}

// Plane points far from a brush make the test box, and so the tolerance, large; the solid is
// then judged again at its own size. A face one unit wide that bends by 0.11 degrees into its
// neighbour (seen in a converted sliver sector, its sloped top given through a point 134 million
// units away) is a face, while a plane that only touches the solid is still reported.
TEST(MapCheck, FarPlanePointsDoNotCoarsenTheJudgement) {
    const std::vector<std::string> sliver = {
        "( 128 -32 0 ) ( 0 0 0 ) ( 134209594 0 4068826 ) caulk 0 0 0 1 1",
        "( 0 0 -7963 ) ( 128 -32 -7963 ) ( 134209594 0 -7963 ) caulk 0 0 0 1 1",
        "( 128 -32 1 ) ( 0 0 1 ) ( 0 0 0 ) caulk 0 0 0 1 1",
        "( 0 0 1 ) ( 0 -1 1 ) ( 0 -1 0 ) caulk 0 0 0 1 1",
        "( 0 -1 1 ) ( 128 -65568 1 ) ( 128 -65568 0 ) caulk 0 0 0 1 1",
        "( 128 -65568 1 ) ( 128 -32 1 ) ( 128 -32 0 ) caulk 0 0 0 1 1",
    };
    const MapCheckResult sound = checkMapText(worldWith(sliver), false);
    EXPECT_TRUE(sound.ok()) << sound.report();
    EXPECT_GT(sound.brushList.at(0).volume, 0.0);

    std::vector<std::string> touching = cubePlus("( 64 64 64 ) ( 64 0 64 ) ( 0 0 128 ) caulk 0 0 0 1 1");
    touching[0] = "( 64000000 0 64 ) ( 0 0 64 ) ( 0 64000000 64 ) caulk 0 0 0 1 1";
    const MapCheckResult redundant = checkMapText(worldWith(touching), false);
    ASSERT_EQ(redundant.problems.size(), 1u) << redundant.report();
    EXPECT_NE(redundant.problems[0].what.find("plane 6 has no face"), std::string::npos) << redundant.report();
}

// Each broken brush gives exactly one problem, on the line named, saying what is wrong.
TEST(MapCheck, BrokenBrushesAreReportedAtTheirLine) {
    struct Row {
        const char* name;
        std::vector<std::string> planes;
        int line;                      // 5 is the brush's "{", 6 its first plane
        const char* what;              // a piece of the message
        const char* second = nullptr;  // a piece of a second problem's message
        bool measured = false;         // the solid is sound apart from the problem
    };
    const std::string top = kCube[0];
    const std::vector<std::string> lShape = {
        // An L-shaped prism: its outer planes are cut away by the inner corner's planes.
        kCube[0], kCube[1],
        "( 0 64 1 ) ( 0 0 1 ) ( 0 0 0 ) caulk 0 0 0 1 1",      // x >= 0
        "( 32 64 1 ) ( 0 64 1 ) ( 0 64 0 ) caulk 0 0 0 1 1",   // y <= 64
        "( 32 32 1 ) ( 32 64 1 ) ( 32 64 0 ) caulk 0 0 0 1 1", // x <= 32
        "( 64 32 1 ) ( 32 32 1 ) ( 32 32 0 ) caulk 0 0 0 1 1", // y <= 32
        "( 64 0 1 ) ( 64 32 1 ) ( 64 32 0 ) caulk 0 0 0 1 1",  // x <= 64
        "( 0 0 1 ) ( 64 0 1 ) ( 64 0 0 ) caulk 0 0 0 1 1",     // y >= 0
    };
    std::vector<std::string> insideOut;
    for (const std::string& p : kCube) insideOut.push_back(reversed(p));
    const Row rows[] = {
        {"collinear points", cubeWith(0, "( 0 0 64 ) ( 32 0 64 ) ( 64 0 64 ) caulk 0 0 0 1 1"), 6, "collinear"},
        {"repeated point", cubeWith(3, "( 0 0 64 ) ( 0 0 64 ) ( 0 64 0 ) caulk 0 0 0 1 1"), 9, "collinear"},
        {"open: top missing", {kCube.begin() + 1, kCube.end()}, 5, "is open"},
        {"open: two sides missing", {kCube[0], kCube[1], kCube[2], kCube[4]}, 5, "is open"},
        {"inward top", cubeWith(0, reversed(top)), 6, "plane 0 faces into the brush"},
        {"inward side", cubeWith(4, reversed(kCube[4])), 10, "plane 4 faces into the brush"},
        {"inside out", insideOut, 5, "every plane faces into the brush"},
        {"flat: top on the floor", cubeWith(0, "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) caulk 0 0 0 1 1"), 5, "is flat"},
        {"empty: floor above the top", cubePlus("( 0 64 100 ) ( 0 0 100 ) ( 64 0 100 ) caulk 0 0 0 1 1"), 5, "is empty"},
        {"repeated plane", cubePlus("( 32 0 64 ) ( 0 0 64 ) ( 0 32 64 ) caulk 0 0 0 1 1"), 12, "plane 6 repeats plane 0 (line 6)", nullptr,
         true},
        {"redundant plane", cubePlus("( 64 0 100 ) ( 0 0 100 ) ( 0 64 100 ) caulk 0 0 0 1 1"), 12, "plane 6 has no face"},
        {"plane touching an edge only",
         cubePlus("( 64 64 64 ) ( 64 0 64 ) ( 0 0 128 ) caulk 0 0 0 1 1"), 12, "plane 6 has no face"},
        {"non-convex outline", lShape, 9, "plane 3 has no face", "plane 6 has no face"},
        {"too few planes", {kCube[0], kCube[1], kCube[2]}, 5, "has 3 planes"},
        {"huge coordinate", cubeWith(0, "( 1e13 0 64 ) ( 0 0 64 ) ( 0 64 64 ) caulk 0 0 0 1 1"), 5, "beyond 1e+12"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MapCheckResult r = checkMapText(worldWith(row.planes), false);
        ASSERT_EQ(r.problems.size(), row.second ? 2u : 1u) << r.report();
        if (row.second) {
            EXPECT_NE(r.problems[1].what.find(row.second), std::string::npos) << r.report();
        }
        const MapCheckProblem& p = r.problems[0];
        EXPECT_EQ(p.entity, 0);
        EXPECT_EQ(p.brush, 0);
        EXPECT_EQ(p.line, row.line) << r.report();
        EXPECT_NE(p.what.find(row.what), std::string::npos) << r.report();
        EXPECT_EQ(r.brushList.at(0).volume > 0, row.measured);
    }
}

TEST(MapCheck, ReportNamesLineEntityAndBrush) {
    std::vector<std::string> lines = {"{", "\"classname\" \"worldspawn\"", "\"wad\" \"tex.wad\"", "{"};
    lines.insert(lines.end(), kCube.begin(), kCube.end());
    lines.insert(lines.end(), {"}", "{"});
    lines.insert(lines.end(), kCube.begin(), kCube.end() - 1);
    lines.insert(lines.end(), {"}", "}"});
    MapCheckResult r = checkMapText(crlf(lines), false);
    EXPECT_EQ(r.brushes, 2);
    EXPECT_EQ(r.report(), "line 12, entity 0, brush 1: is open: its planes do not enclose a bounded solid");
}

// Line ends, line grammar, entity keys and flavours: one problem each, at the line named.
TEST(MapCheck, BrokenLinesAndEntitiesAreReported) {
    const std::string cube = [] {
        std::string s;
        for (const std::string& p : kCube) s += p + "\r\n";
        return s;
    }();
    const std::string world = "{\r\n\"classname\" \"worldspawn\"\r\n\"wad\" \"tex.wad\"\r\n";
    const std::string q2plane = "( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) caulk 0 0 0 1 1 0 0 0\r\n";
    struct Row {
        const char* name;
        std::string text;
        MapFlavour flavour;
        int line;
        const char* what;
        size_t count = 1;  // problems expected; the named one comes first
    };
    const Row rows[] = {
        {"LF line ends", "{\n\"classname\" \"worldspawn\"\n}\n", MapFlavour::Any, 1, "CR LF (3 such lines)"},
        {"last line unterminated", "{\r\n\"classname\" \"worldspawn\"\r\n}", MapFlavour::Any, 3, "CR LF (1 such line)"},
        {"empty text", "", MapFlavour::Any, 0, "no entity"},
        {"comments only", "// entity 0\r\n\r\n", MapFlavour::Any, 0, "no entity"},
        {"text outside an entity", "\"classname\" \"worldspawn\"\r\n{\r\n\"classname\" \"worldspawn\"\r\n}\r\n",
         MapFlavour::Any, 1, "expected \"{\" to open an entity"},
        {"first entity not worldspawn", "{\r\n\"classname\" \"light\"\r\n}\r\n", MapFlavour::Any, 1,
         "\"light\", not \"worldspawn\""},
        {"no classname", world + "}\r\n{\r\n\"origin\" \"0 0 0\"\r\n}\r\n", MapFlavour::Any, 5,
         "no \"classname\""},
        {"key given twice", world + "\"wad\" \"b.wad\"\r\n}\r\n", MapFlavour::Any, 4, "\"wad\" given twice"},
        {"origin of two numbers", world + "}\r\n{\r\n\"classname\" \"light\"\r\n\"origin\" \"1 2\"\r\n}\r\n",
         MapFlavour::Any, 7, "not three numbers"},
        {"origin not a number", world + "}\r\n{\r\n\"classname\" \"light\"\r\n\"origin\" \"1 2 nan\"\r\n}\r\n",
         MapFlavour::Any, 7, "not three numbers"},
        {"unquoted value", world + "\"message\" hello\r\n}\r\n", MapFlavour::Any, 4, "malformed key/value"},
        {"text after the value", world + "\"a\" \"b\" c\r\n}\r\n", MapFlavour::Any, 4, "malformed key/value"},
        {"garbage in an entity", world + "worldspawn\r\n}\r\n", MapFlavour::Any, 4, "expected a key/value line"},
        {"entity not closed", world, MapFlavour::Any, 1, "entity is not closed"},
        {"brush not closed", world + "{\r\n" + cube, MapFlavour::Any, 4, "brush is not closed", 2},
        {"garbage in a brush", world + "{\r\n" + cube + "\"a\" \"b\"\r\n}\r\n}\r\n", MapFlavour::Any, 11,
         "expected a plane line"},
        {"wad without a name", "{\r\n\"classname\" \"worldspawn\"\r\n\"wad\" \".wad\"\r\n}\r\n", MapFlavour::Quake1, 1,
         "does not name a .wad file"},
        {"wad not a .wad", "{\r\n\"classname\" \"worldspawn\"\r\n\"wad\" \"tex\"\r\n}\r\n", MapFlavour::Quake1, 1,
         "does not name a .wad file"},
        {"Quake II line in a Quake I map", world + "{\r\n" + q2plane + cube.substr(cube.find('\n') + 1) + "}\r\n}\r\n",
         MapFlavour::Quake1, 5, "Quake II plane line in a Quake I map"},
        {"mixed flavours", world + "{\r\n" + q2plane + cube.substr(cube.find('\n') + 1) + "}\r\n}\r\n",
         MapFlavour::Any, 6, "Quake I plane line after Quake II ones"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MapCheckOptions options;
        options.flavour = row.flavour;
        MapCheckResult r = checkMapText(row.text, options);
        ASSERT_EQ(r.problems.size(), row.count) << r.report();
        EXPECT_EQ(r.problems[0].line, row.line) << r.report();
        EXPECT_NE(r.problems[0].what.find(row.what), std::string::npos) << r.report();
    }

    MapCheckOptions lax;
    lax.requireCrlf = false;
    EXPECT_TRUE(checkMapText("{\n\"classname\" \"worldspawn\"\r\n}", lax).ok());
}

// A plane line that cannot be read is reported and its brush is not judged on the other planes.
TEST(MapCheck, UnreadablePlaneLinesAreReportedAndTheirBrushLeftUnjudged) {
    struct Row {
        const char* name;
        std::string plane;
        const char* what;
        size_t count = 1;  // problems expected; the named one comes first
    };
    const Row rows[] = {
        {"field missing", "( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) caulk 0 0 0 1", "has 20 fields"},
        {"bracket glued to a number", "(64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) caulk 0 0 0 1 1", "has 20 fields"},
        {"bracket missing", "( 64 0 64 ) ( 0 0 64 ) [ 0 64 64 ] caulk 0 0 0 1 1", "point 3 is not written"},
        {"bad coordinate", "( 64 0 64 ) ( 0 0 6.4.1 ) ( 0 64 64 ) caulk 0 0 0 1 1", "bad coordinate \"6.4.1\""},
        {"infinite coordinate", "( 64 0 64 ) ( 0 0 inf ) ( 0 64 64 ) caulk 0 0 0 1 1", "bad coordinate \"inf\""},
        {"out-of-range coordinate", "( 64 0 64 ) ( 0 0 1e999 ) ( 0 64 64 ) caulk 0 0 0 1 1", "bad coordinate"},
        {"bad rotation", "( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) caulk 0 0 x 1 1", "bad rotation \"x\""},
        {"bad Quake II field", "( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) caulk 0 0 0 1 1 0 0.5 0", "bad flags field", 2},
        {"texture in quotes", "( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) \"caulk\" 0 0 0 1 1", "bad texture name"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MapCheckResult r = checkMapText(worldWith(cubeWith(0, row.plane)), MapCheckOptions{});
        ASSERT_EQ(r.problems.size(), row.count) << r.report();
        EXPECT_EQ(r.problems[0].line, 6);
        EXPECT_NE(r.problems[0].what.find(row.what), std::string::npos) << r.report();
    }
}

TEST(MapCheck, GarbageIsReportedWithoutEndlessLists) {
    std::string garbage;
    for (int i = 0; i < 5000; ++i) garbage += std::string(1, static_cast<char>(i * 37 % 256)) + "\x01(\"{\n";
    MapCheckResult r = checkMapText(garbage, MapCheckOptions{});
    EXPECT_FALSE(r.ok());
    EXPECT_LE(r.problems.size(), 201u);
    EXPECT_NE(r.problems.back().what.find("more problems not listed"), std::string::npos);
}

TEST(MapCheck, FileThatCannotBeReadIsOneProblem) {
    for (const char* path : {"/nonexistent/dir/x.map", "/"}) {
        SCOPED_TRACE(path);
        MapCheckResult r = checkMapFile(path);
        ASSERT_EQ(r.problems.size(), 1u);
        EXPECT_NE(r.problems[0].what.find("can't read"), std::string::npos);
    }
    std::string path = testing::TempDir() + "mapcheck_cube.map";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string text = worldWith(kCube);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    MapCheckOptions q1;
    q1.flavour = MapFlavour::Quake1;
    EXPECT_TRUE(checkMapFile(path, q1).ok()) << checkMapFile(path, q1).report();
    std::remove(path.c_str());
}

}  // namespace

// Mixed face contents by the compiler's rules, one cube per case: the face fields of the top
// face and of the five others. Quake II: the alpha-test and translucency flags make a window,
// so a cut-out face beside plain hidden faces mixes, and the same flags on every face do not.
// Quake I: sky and liquid names set contents, cut-out and other names are solid.
TEST(MapCheck, MixedFaceContentsAreFoundByTheCompilersRules) {
    struct Case {
        const char *top, *others;
        bool quake2, mixed;
    };
    const Case cases[] = {
        {"a/grate 0 0 0 1 1 0 33554432 0", "caulk 0 0 0 1 1 0 0 0", true, true},
        {"a/grate 0 0 0 1 1 0 33554432 0", "caulk 0 0 0 1 1 0 33554432 0", true, false},
        {"a/glass 0 0 0 1 1 0 16 0", "caulk 0 0 0 1 1 0 33554432 0", true, false},
        {"a/sky 0 0 0 1 1 0 4 0", "caulk 0 0 0 1 1 0 0 0", true, false},
        {"a/water 0 0 0 1 1 32 0 0", "caulk 0 0 0 1 1 0 0 0", true, true},
        {"sky1 0 0 0 1 1", "caulk 0 0 0 1 1", false, true},
        {"sky1 0 0 0 1 1", "sky1 0 0 0 1 1", false, false},
        {"*water 0 0 0 1 1", "*slime 0 0 0 1 1", false, true},
        {"{grate 0 0 0 1 1", "caulk 0 0 0 1 1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.top) + " / " + c.others);
        std::vector<std::string> planes = kCube;
        for (size_t k = 0; k < planes.size(); ++k) {
            const std::string points = planes[k].substr(0, planes[k].rfind(')') + 2);
            planes[k] = points + (k == 0 ? c.top : c.others);
        }
        const MapCheckResult r = checkMapText(worldWith(planes), MapCheckOptions{});
        ASSERT_TRUE(r.ok()) << r.report();
        EXPECT_EQ(mapMixedContents(r).empty(), !c.mixed) << mapMixedContents(r);
    }
}
