#pragma once
// The Quake map writer: one world entity holding a brush per non-empty shape, then one block per
// point entity, CR LF line ends.
#include <string>

struct SectorMap;

// Writes `map` to `target` (Quake I flavour when quake1 is non-zero). Asks before replacing an
// existing file; writes through a temporary file so a failed write leaves nothing half-written.
// All outcomes are reported through the log.
void writeQuakeMap(const std::string& target, const std::string& texturePath, SectorMap& map,
                   int quake1);

// The whole file text, as writeQuakeMap would write it (after its shape clean-up).
std::string quakeMapText(const std::string& texturePath, const SectorMap& map, int quake1);
