#pragma once
// Jedi levels: LEV text files of version 2.1, parsed line by line into one raw record. Only what
// the converter needs is kept: altitudes, texture references, vertices and the wall-to-vertex
// links. Lines end at LF or CR LF; "#" starts a comment; keywords compare case-sensitively.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/stringlist.h"

struct MemReader;

struct JediSurface {
    int16_t texture = 0;  // index into JediLevel::textures
    float offsetX = 0;
    float offsetY = 0;
    float param = 0;
};

struct JediVertex {
    float x = 0;
    float z = 0;
};

struct JediWall {
    JediSurface top;     // TOP:
    JediSurface middle;  // MID:
    JediSurface bottom;  // BOT:
    int16_t leftVertex = 0;   // indices into the sector's vertices
    int16_t rightVertex = 0;
    int16_t adjoin = -1;      // ADJOIN: the sector on the other side, -1 for a solid wall
    int16_t mirror = -1;      // MIRROR: that sector's wall
    uint32_t flags = 0;       // first number of FLAGS: (1: an adjoined wall shows its MID
                              // texture, 4: texture flipped horizontally)
    uint32_t walkFlags = 0;   // third number of FLAGS (2: neither player nor enemies pass)
};

struct JediSector {
    std::vector<JediVertex> vertices;  // sized by VERTICES, zero-filled
    std::vector<JediWall> walls;       // sized by WALLS, zero-filled
    float ceilingAltitude = 0;
    JediSurface ceiling;
    float floorAltitude = 0;
    JediSurface floor;
    uint16_t numWalls = 0;
    uint16_t numVertices = 0;
    uint32_t flags = 0;   // first number of FLAGS (1: exterior, no ceiling; 128: pit, no floor)
    int32_t ambient = 0;  // AMBIENT light, 0 (dark) to 31 (bright)
};

struct JediLevel {
    std::vector<JediSector> sectors;  // sized by NUMSECTORS, zero-filled
    std::string palette;              // second token of the PALETTE line; empty: none
    std::string version;              // second token of the LEV line; empty: none
    StringList textures;              // TEXTURE: names, lower-cased, without their last 3 chars
    uint16_t numTextures = 0;         // from TEXTURES
    uint16_t numSectors = 0;          // from NUMSECTORS
};

// One line cut into tokens.
struct LevTokens {
    std::vector<std::string> text;
    int count = 0;  // 0 for an empty or comment-only line
};

// Cuts `line` into tokens: "#" ends the line, tabs count as spaces, runs of spaces separate
// tokens, leading and trailing spaces are dropped.
void levTokenize(std::string_view line, LevTokens& tokens);

// Parses a whole LEV file. 0 = parsed and the LEV line says "2.1". -1 = the first error is
// logged (naming the line) and the record has been freed. Counts from the file are clamped to
// 0..65535, and the records they allocate are bounded by what the file's size could describe.
[[nodiscard]] int readJediLevel(MemReader& reader, JediLevel& level);

// Releases every sector's vertices and walls, the sectors, the texts and the texture list;
// counts become 0.
void freeJediLevel(JediLevel& level);

// One object of a Jedi level's .O file: its CLASS, position (X, Y, Z in the LEV's units, Y
// growing downwards like the altitudes), YAW in degrees and the LOGIC (or TYPE) names of its
// sequence, upper-cased.
struct JediObject {
    std::string className;
    float x = 0, y = 0, z = 0;
    float yaw = 0;
    std::vector<std::string> logics;
};

// Parses the objects of an .O file: every "CLASS:" line starts an object (its X:, Y:, Z:, YAW:
// fields on that line), and each "LOGIC:" or "TYPE:" line up to the next object adds a logic.
// Other lines are passed over; values that do not read as finite numbers count as 0. Lines end
// at LF or CR LF; "#" starts a comment. Returns the number of objects read.
int readJediObjects(MemReader& reader, std::vector<JediObject>& objects);
