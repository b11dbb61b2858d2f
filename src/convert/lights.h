#pragma once
// Light from the source's sector brightness. The source engines light a sector evenly at its
// brightness, whatever its size and shape; the light tool lights a brush evenly through its
// minimum light (`_minlight` of the brush's entity), so each sector's brushes carry their
// sector's brightness as their minimum light, and no light entity stands in for it.
#include <string>

struct Mask;
struct SectorMap;

// The minimum light value for a brightness (0 to 1; clamped, at least 0.1) on the light tool's
// scale: full light is "255" for Quake I (lightmap byte 128 after the tool's range of 0.5) and
// "1" for Quake II (a fraction of full light), Doom's brightest sector showing its textures at
// their own colour. Quake I values are whole numbers, Quake II values have three decimals, so
// brightnesses that look alike share one value.
std::string minimumLightValue(double brightness, bool quake1);

// Lights the converted map, after every brush pass: the world's areas go into `func_group`
// brush entities (appended to the entities, key `_minlight`), one per run of areas, in their
// order, whose sectors share a minimum light value (minimumLightValue of Sector::light; areas of
// unknown brightness or of no sector take the world's value). The compiler merges the groups
// back into the world in file order, so the brushes, their order and the sealing are as before.
// A brush entity that already holds areas of lit sectors (and has no `_minlight`) gets the
// value of the brightest of them. Sets the world key `_minlight` (0.1 of full light) and, when
// a sector shows the sky in its ceiling, `_sunlight` (25 x the brightest sky sector's
// brightness: a little daylight where it exceeds a sector's own light) and `_sun_mangle`
// ("45 -60 0": yaw 45, 60 degrees down); keys already set are kept. Returns the number of
// groups written.
int lightSectors(SectorMap& map);

// The brightness a mask shows: that of the brightest sector with a wall that holds it (running
// along the mask through its midpoint, within half a unit): the two the mask stands between,
// or the one left when the other was cut off; without such a wall (the sectors on its two
// sides joined), the sector around its midpoint. -1 when none is found or none has a brightness. For the mask's entity's `_minlight`.
float maskBrightness(const SectorMap& map, const Mask& mask);
