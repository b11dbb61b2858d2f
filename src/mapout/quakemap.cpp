#include "mapout/quakemap.h"

#include <algorithm>
#include <cstdio>

#include "convert/area.h"
#include "driver/prompts.h"
#include "driver/settings.h"
#include "platform/files.h"
#include "sectors/sectormap.h"
#include "support/log.h"

namespace {

constexpr const char* kEol = "\r\n";

// The face line formats. Both are built through the log's formatter, so every number of the
// file follows its specifiers: points rounded half away from zero, rotation floored to two
// decimals, offsets and scales in the shortest form of up to 16 significant digits.
constexpr const char* kPlaneFormat = "( %W ) ( %W ) ( %W ) %s %v %f %v%s";
constexpr const char* kSideFormat = "( %V 1 ) ( %V 1 ) ( %V 0 ) %s %v %f %v%s";

// What differs between the two flavours.
struct Flavour {
    std::string prefix;  // put before every named texture
    const char* suffix;  // appended to every face line
};

Flavour makeFlavour(const std::string& texturePath, int quake1) {
    if (quake1) return {std::string(), ""};
    return {texturePath + "/", " 0 0 0"};
}

// "caulk" for a surface without texture. A reference that resolves to no name (or to an empty
// one) is treated the same way: an empty name would leave the face line without its texture
// field, which no map compiler can read.
std::string textureName(const SectorMap& map, const Surface& surf, const Flavour& flavour) {
    if (surf.texture < 0) return "caulk";
    const char* name = mapName(map, surf.texture);
    if (!name || !*name) return "caulk";
    return flavour.prefix + name;
}

// The texture part of a face line: name, offsets (x, y) and scales (x, y).
struct FaceTexture {
    std::string name;
    Point2 offset, scale;
};

FaceTexture faceTexture(const SectorMap& map, const Surface& surf, const Flavour& flavour) {
    return {textureName(map, surf, flavour), Point2{surf.offsetX, surf.offsetY},
            Point2{surf.scaleX, surf.scaleY}};
}

std::string planeLine(const SectorMap& map, const AreaPlane& plane, const Flavour& flavour) {
    const FaceTexture tex = faceTexture(map, plane.surf, flavour);
    return logFormat(kPlaneFormat, plane.pts[0], plane.pts[1], plane.pts[2], tex.name, tex.offset,
                     plane.surf.rotation, tex.scale, flavour.suffix);
}

// The vertical face through the edge S -> K, written as the points (K, 1), (S, 1), (S, 0).
std::string sideLine(const SectorMap& map, const Vertex& s, const Vertex& k,
                     const Flavour& flavour) {
    const FaceTexture tex = faceTexture(map, s.side, flavour);
    return logFormat(kSideFormat, k.pos, s.pos, s.pos, tex.name, tex.offset, s.side.rotation,
                     tex.scale, flavour.suffix);
}

void appendLine(std::string& out, const std::string& line) {
    out += line;
    out += kEol;
}

// One brush: comment, the two plane lines, then the side lines from the edge (n-2 -> n-1) down
// to (0 -> 1) and last (n-1 -> 0).
void appendBrush(std::string& out, const SectorMap& map, const Area& area, const Shape& shape,
                 int brush, const std::string& topLine, const std::string& bottomLine,
                 const Flavour& flavour) {
    appendLine(out, logFormat("// sector[%i], brush[%i]", area.sector, brush));
    appendLine(out, "{");
    appendLine(out, topLine);
    appendLine(out, bottomLine);
    const int n = static_cast<int>(shape.vertices.size());
    for (int t = 0; t < n; ++t) {
        const Vertex& k = shape.vertices[n - 1 - t];
        const Vertex& s = shape.vertices[(2 * n - t - 2) % n];
        appendLine(out, sideLine(map, s, k, flavour));
    }
    appendLine(out, "}");
}

std::string printfText(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

void appendEntity(std::string& out, const SectorMap& map, const Entity& entity, int number) {
    const char* classname = mapName(map, entity.classname);
    appendLine(out, "// entity " + std::to_string(number));
    appendLine(out, "{");
    appendLine(out, std::string("\"classname\" \"") + (classname ? classname : "") + "\"");
    appendLine(out, "\"angle\" \"" + printfText("%.7g", entity.angle) + "\"");
    appendLine(out, "\"origin\" \"" + numberForm(entity.x) + " " + numberForm(entity.y) + " " +
                        numberForm(entity.z) + "\"");
    appendLine(out, "}");
}

int areaCount(const SectorMap& map) {
    return std::clamp(map.numAreas, 0, static_cast<int>(map.areas.size()));
}

int entityCount(const SectorMap& map) {
    return std::clamp(map.numEntities, 0, static_cast<int>(map.entities.size()));
}

// cleanShape on every shape; the number of shapes whose vertex count changed.
int cleanAreas(SectorMap& map) {
    int changed = 0;
    const int areas = areaCount(map);
    for (int a = 0; a < areas; ++a) {
        for (Shape& shape : map.areas[a].shapes) {
            const size_t before = shape.vertices.size();
            cleanShape(shape);
            if (shape.vertices.size() != before) ++changed;
        }
    }
    return changed;
}

}  // namespace

std::string quakeMapText(const std::string& texturePath, const SectorMap& map, int quake1) {
    const Flavour flavour = makeFlavour(texturePath, quake1);
    std::string out;
    appendLine(out, "// entity 0");
    appendLine(out, "{");
    appendLine(out, "\"classname\" \"worldspawn\"");
    if (quake1) appendLine(out, "\"wad\" \"" + texturePath + ".wad\"");

    int brush = 0;
    const int areas = areaCount(map);
    for (int a = 0; a < areas; ++a) {
        const Area& area = map.areas[a];
        if (area.shapes.empty()) continue;
        const std::string topLine = planeLine(map, area.top, flavour);
        const std::string bottomLine = planeLine(map, area.bottom, flavour);
        for (const Shape& shape : area.shapes) {
            // Fewer than 3 corners cannot bound a solid; cleaned shapes never have 1 or 2.
            if (shape.vertices.size() < 3) continue;
            appendBrush(out, map, area, shape, brush, topLine, bottomLine, flavour);
            ++brush;
        }
    }
    appendLine(out, "}");

    const int entities = entityCount(map);
    for (int e = 0; e < entities; ++e) appendEntity(out, map, map.entities[e], e + 1);
    return out;
}

void writeQuakeMap(const std::string& target, const std::string& texturePath, SectorMap& map,
                   int quake1) {
    logPrint(0, "[[writeQuakeMap]]");
    if (confirmReplace(target, gSettings.flags, FlagReplace) == 0) {
        logPrint(0, "//");
        return;
    }
    logPrint(0, quake1 ? "mapFormat: Quake I" : "mapFormat: Quake II");
    if (map.numAreas == 0) {
        logPrint(0, "No area to write//");
        return;
    }
    const int cleaned = cleanAreas(map);
    if (cleaned != 0) logPrint(0, "Cleaned %i brushes", cleaned);

    // The whole text is built first and written through a temporary file, so the target is
    // either the complete new map or whatever stood there before.
    const int status = fileWriteAtomic(target, quakeMapText(texturePath, map, quake1));
    if (status == -1) {
        logPrint(0, "Can't open %s (write)", target);
    } else if (status != 0) {
        logPrint(-2, "Can't write %s", target);
    }
    logPrint(0, "//");
}
