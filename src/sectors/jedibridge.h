#pragma once
// The Jedi bridge: turns a decoded Jedi level into the sector model. A Jedi sector lists its
// walls in no particular loop order; they are gathered as loose segments, closed into loops by
// the wall linking and order solver, and written with the model's units (plan x 128, the file's z
// becoming y x -128, heights x 2048, each rounded down). Jedi levels give no masks or entities.
struct JediLevel;
struct SectorMap;
struct WallGroup;

// Fills `out` (cleared first) from `level`; empty when the level has no sectors.
void bridgeJediLevel(const JediLevel& level, SectorMap& out);

// Fills `group` (cleared first) with the walls of sector s, in the sector's wall order: start at
// the right vertex, end at the left one; surfaces A, B, C from the top, middle and bottom
// textures. A wall naming a vertex outside the sector's vertices is skipped with a warning.
void jediGroupWalls(const JediLevel& level, int sector, WallGroup& group);
