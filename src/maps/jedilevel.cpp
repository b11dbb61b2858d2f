#include "maps/jedilevel.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "support/log.h"
#include "support/memreader.h"

namespace {

// The leading decimal number of a token ([+-]digits[.digits][e[+-]digits]), 0 when it has none.
// Words such as "inf" or "nan" and hexadecimal forms are not numbers here, so a value is never
// NaN; a magnitude beyond the double range reads as an infinity, as C's atof gives it.
double levNumber(const std::string& token) {
    size_t i = 0;
    const size_t n = token.size();
    if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
    size_t digits = 0;
    while (i < n && token[i] >= '0' && token[i] <= '9') ++i, ++digits;
    if (i < n && token[i] == '.') {
        ++i;
        while (i < n && token[i] >= '0' && token[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return 0.0;
    if (i < n && (token[i] == 'e' || token[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (token[j] == '+' || token[j] == '-')) ++j;
        if (j < n && token[j] >= '0' && token[j] <= '9') {
            while (j < n && token[j] >= '0' && token[j] <= '9') ++j;
            i = j;
        }
    }
    const std::string prefix = token.substr(0, i);
    return std::strtod(prefix.c_str(), nullptr);
}

float levFloat(const std::string& token) {
    const double v = levNumber(token);
    if (v > FLT_MAX) return std::numeric_limits<float>::infinity();
    if (v < -FLT_MAX) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// The number rounded to the nearest integer, halves to even, held within +-2^53 so that every
// later conversion is defined.
int64_t levInteger(const std::string& token) {
    constexpr double kLimit = 9007199254740992.0;  // 2^53
    double v = levNumber(token);
    if (v > kLimit) v = kLimit;
    if (v < -kLimit) v = -kLimit;
    double r = std::floor(v);
    const double fraction = v - r;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    return static_cast<int64_t>(r);
}

int16_t levIndex(const std::string& token) {  // indices beyond int16 saturate
    const int64_t v = levInteger(token);
    return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
}

uint16_t levCount(const std::string& token) {  // counts are 0..65535
    const int64_t v = levInteger(token);
    return static_cast<uint16_t>(v < 0 ? 0 : v > UINT16_MAX ? UINT16_MAX : v);
}

void readSurface(const LevTokens& t, int at, JediSurface& s) {
    s.texture = levIndex(t.text[at]);
    s.offsetX = levFloat(t.text[at + 1]);
    s.offsetY = levFloat(t.text[at + 2]);
    s.param = levFloat(t.text[at + 3]);
}

// The next line of the text: it ends at LF (a CR just before the LF is dropped too) or at the
// end of the data; like every text read of the system it stops at a zero byte.
void nextLine(MemReader& r, std::string& line) {
    const uint32_t size = r.size < r.data.size() ? r.size : static_cast<uint32_t>(r.data.size());
    if (r.cursor >= size) {
        line.clear();
        uint32_t last = size;
        memSeek(r, last);
        return;
    }
    uint32_t end = r.cursor;
    while (end < size && r.data[end] != '\n') ++end;
    uint32_t stop = end;
    if (stop > r.cursor && stop < size && r.data[stop - 1] == '\r') --stop;
    line.assign(reinterpret_cast<const char*>(r.data.data()) + r.cursor, stop - r.cursor);
    const size_t zero = line.find('\0');
    if (zero != std::string::npos) line.resize(zero);
    uint32_t next = end < size ? end + 1 : size;
    memSeek(r, next);
}

// Parse state of one file.
struct LevParse {
    int line = 0;
    int current = -1;  // current sector index, -1 for none
    int wallCounter = 0;
    int vertexCounter = 0;
    int textureCounter = 0;
    // Records the file may still allocate. Every sector, vertex and wall slot costs one, and the
    // total is bounded by the file's size plus one full 16-bit count, so that a short text cannot
    // make the reader allocate (or zero-fill) without bound by repeating huge counts.
    uint64_t budget = 0;
};

int argumentsError(const LevParse& p, const LevTokens& t, const char* expected) {
    logPrint(-2, std::string("Line %i, found %i arguments but expected ") + expected, p.line,
             t.count);
    return -1;
}

int rangeError(const LevParse& p, const char* what, int64_t index, int count) {
    logPrint(-2, std::string("Line %i, ") + what + "[%i] is out of range (0 to %i)", p.line,
             index, count - 1);
    return -1;
}

int spend(LevParse& p, const char* keyword, uint16_t count) {
    if (count <= p.budget) {
        p.budget -= count;
        return 0;
    }
    logPrint(-2, "Line %i, %s %i is more than the file can describe", p.line, keyword,
             static_cast<int>(count));
    return -1;
}

int parseLine(JediLevel& level, LevParse& p, const LevTokens& t) {
    const std::string& key = t.text[0];
    JediSector* sector = p.current >= 0 ? &level.sectors[p.current] : nullptr;

    if (key == "WALL") {
        if (t.count != 36) return argumentsError(p, t, "36");
        if (!sector) return 0;
        if (p.wallCounter >= sector->numWalls)
            return rangeError(p, "wall", p.wallCounter, sector->numWalls);
        JediWall& w = sector->walls[p.wallCounter++];
        w.leftVertex = levIndex(t.text[2]);
        w.rightVertex = levIndex(t.text[4]);
        readSurface(t, 6, w.middle);
        readSurface(t, 11, w.top);
        readSurface(t, 16, w.bottom);
        w.adjoin = levIndex(t.text[25]);
        w.mirror = levIndex(t.text[27]);
        w.flags = uint32_t(std::clamp<int64_t>(levInteger(t.text[31]), 0, UINT32_MAX));
        w.walkFlags = uint32_t(std::clamp<int64_t>(levInteger(t.text[33]), 0, UINT32_MAX));
    } else if (key == "X:") {
        if (t.count != 4) return argumentsError(p, t, "4");
        if (!sector) return 0;
        if (p.vertexCounter >= sector->numVertices)
            return rangeError(p, "vertex", p.vertexCounter, sector->numVertices);
        JediVertex& v = sector->vertices[p.vertexCounter++];
        v.x = levFloat(t.text[1]);
        v.z = levFloat(t.text[3]);
    } else if (key == "FLOOR" || key == "CEILING") {
        if (t.count != 6 && t.count != 3) return argumentsError(p, t, "6 or 3");
        if (!sector) return 0;
        const bool floor = key == "FLOOR";
        if (t.count == 6)
            readSurface(t, 2, floor ? sector->floor : sector->ceiling);
        else
            (floor ? sector->floorAltitude : sector->ceilingAltitude) = levFloat(t.text[2]);
    } else if (key == "FLAGS" || key == "AMBIENT") {
        // Kept leniently: a level whose line lacks numbers keeps the defaults.
        if (!sector || t.count < 2) return 0;
        const int64_t v = levInteger(t.text[1]);
        if (key == "FLAGS")
            sector->flags = uint32_t(std::clamp<int64_t>(v, 0, UINT32_MAX));
        else
            sector->ambient = int32_t(std::clamp<int64_t>(v, 0, 31));
    } else if (key == "TEXTURE:" || key == "SECTOR" || key == "VERTICES" || key == "WALLS" ||
               key == "PALETTE" || key == "TEXTURES" || key == "NUMSECTORS" || key == "LEV") {
        if (t.count != 2) return argumentsError(p, t, "2");
        const std::string& value = t.text[1];
        if (key == "TEXTURE:") {
            if (p.textureCounter >= level.numTextures)
                return rangeError(p, "texture", p.textureCounter, level.numTextures);
            const size_t keep = value.size() > 3 ? value.size() - 3 : 0;
            listAdd(level.textures, toLower(value.substr(0, keep)));
            ++p.textureCounter;
        } else if (key == "SECTOR") {
            p.current = -1;
            const int64_t index = levInteger(value);
            if (index < 0 || index >= level.numSectors)
                return rangeError(p, "sector", index, level.numSectors);
            p.current = static_cast<int>(index);
            p.wallCounter = 0;
            p.vertexCounter = 0;
        } else if (key == "VERTICES") {
            if (!sector) return 0;
            const uint16_t count = levCount(value);
            if (spend(p, "VERTICES", count) != 0) return -1;
            sector->numVertices = count;
            sector->vertices.assign(count, JediVertex{});
        } else if (key == "WALLS") {
            if (!sector) return 0;
            const uint16_t count = levCount(value);
            if (spend(p, "WALLS", count) != 0) return -1;
            sector->numWalls = count;
            sector->walls.assign(count, JediWall{});
        } else if (key == "PALETTE") {
            level.palette = value;
        } else if (key == "TEXTURES") {
            level.numTextures = levCount(value);
        } else if (key == "NUMSECTORS") {
            const uint16_t count = levCount(value);
            if (spend(p, "NUMSECTORS", count) != 0) return -1;
            // The old sectors are gone, so no sector stays current.
            p.current = -1;
            level.numSectors = count;
            level.sectors.assign(count, JediSector{});
        } else {
            level.version = value;
        }
    }
    return 0;
}

}  // namespace

void levTokenize(std::string_view line, LevTokens& tokens) {
    std::string clean;
    clean.reserve(line.size());
    for (char c : line) {
        if (c == '#') break;
        if (c == '\t') c = ' ';
        if (c == ' ' && (clean.empty() || clean.back() == ' ')) continue;
        clean.push_back(c);
    }
    while (!clean.empty() && clean.back() == ' ') clean.pop_back();
    tokens.text.clear();
    tokens.count = 0;
    size_t start = 0;
    while (start < clean.size()) {
        size_t end = clean.find(' ', start);
        if (end == std::string::npos) end = clean.size();
        tokens.text.push_back(clean.substr(start, end - start));
        start = end + 1;
    }
    tokens.count = static_cast<int>(tokens.text.size());
}

int readJediLevel(MemReader& reader, JediLevel& level) {
    freeJediLevel(level);
    // Hashed, so that each TEXTURE: line finds an earlier spelling of its name in O(1) rather than
    // by a scan of the list (a file of 65535 names would otherwise take seconds).
    listIndexOn(level.textures);
    LevParse p;
    p.budget = uint64_t{reader.data.size()} + 65536;
    uint32_t start = 0;
    memSeek(reader, start);
    std::string line;
    LevTokens tokens;
    for (;;) {
        ++p.line;
        nextLine(reader, line);
        levTokenize(line, tokens);
        if (tokens.count > 0 && parseLine(level, p, tokens) != 0) {
            freeJediLevel(level);
            return -1;
        }
        if (memAtEnd(reader)) break;
    }
    if (level.version != "2.1") {
        logPrint(-2, "Map is version %s, expected 2.1", level.version);
        freeJediLevel(level);
        return -1;
    }
    return 0;
}

void freeJediLevel(JediLevel& level) {
    level.sectors = {};
    level.palette = {};
    level.version = {};
    listClear(level.textures);
    level.numTextures = 0;
    level.numSectors = 0;
}

namespace {

// The number after `key` among the tokens ("X:" "21.5"), 0 when absent or not finite.
float objectField(const LevTokens& t, const char* key) {
    for (int i = 0; i + 1 < t.count; ++i) {
        if (t.text[size_t(i)] != key) continue;
        const float v = std::strtof(t.text[size_t(i + 1)].c_str(), nullptr);
        return std::isfinite(v) ? v : 0.0f;
    }
    return 0.0f;
}

}  // namespace

int readJediObjects(MemReader& reader, std::vector<JediObject>& objects) {
    objects.clear();
    const uint32_t size = memHeldSize(reader);
    const std::string_view text(reinterpret_cast<const char*>(reader.data.data()), size);
    LevTokens t;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        levTokenize(line, t);
        if (t.count == 0) continue;
        const std::string& first = t.text[0];
        if (first == "CLASS:") {
            JediObject o;
            if (t.count > 1) o.className = t.text[1];
            o.x = objectField(t, "X:");
            o.y = objectField(t, "Y:");
            o.z = objectField(t, "Z:");
            o.yaw = objectField(t, "YAW:");
            objects.push_back(std::move(o));
        } else if ((first == "LOGIC:" || first == "TYPE:") && t.count > 1 && !objects.empty()) {
            std::string logic = t.text[1];
            for (char& c : logic) c = char(std::toupper(static_cast<unsigned char>(c)));
            objects.back().logics.push_back(std::move(logic));
        }
    }
    return int(objects.size());
}
