#pragma once
// The Build bridge: turns a decoded Build or Monolith map into the sector model.
struct BuildMap;
struct SectorMap;

// Fills `out` (cleared first) from `map`; leaves it empty when the map has no sectors or walls.
// File links that point outside their arrays are treated as absent.
void bridgeBuildMap(const BuildMap& map, SectorMap& out);

// Appends the masks of the masked and one-way walls of `map` to `out`.
void bridgeGetMasks(const BuildMap& map, SectorMap& out);
