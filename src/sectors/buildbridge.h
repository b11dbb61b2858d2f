#pragma once
// The Build bridge: turns a decoded Build or Monolith map into the sector model.
struct BuildMap;
struct SectorMap;
struct TextureSizes;

// Fills `out` (cleared first) from `map`; leaves it empty when the map has no sectors or walls.
// File links that point outside their arrays are treated as absent. Each sector's light comes
// from its floor shade over `shades` shades (the palette's count; 0: 32 for Build, 64 for
// Blood). The player start becomes an entity, and so does every sprite whose tile the user's
// thing table names ("tile:<n>"), 24 units above the sprite's z inside its sector's open space.
// With `sizes` (the tiles' sizes by number), walls, floors and ceilings are placed as the Build
// engine draws them.
void bridgeBuildMap(const BuildMap& map, SectorMap& out, int shades = 0, TextureSizes* sizes = nullptr);

// Appends the masks of the masked and one-way walls of `map` to `out`: one per opening (the two
// walls of a masked pair share it, each side showing its own wall's overpicnum), named "{" +
// tile, alpha-tested, placed as the engine draws a masked wall when `sizes` knows the tile, and
// passable when neither wall has the blocking bit.
void bridgeGetMasks(const BuildMap& map, SectorMap& out, TextureSizes* sizes = nullptr);
