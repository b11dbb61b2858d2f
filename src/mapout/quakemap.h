#pragma once
// The Quake map writer: one world entity holding a brush per non-empty shape, then one block per
// entity (a brush entity with its classname, its further keys and its areas' brushes), CR LF
// line ends.
#include <string>

struct SectorMap;

// Writes `map` to `target`, Quake I flavour when quake1 is non-zero (a "wad" key naming
// texturePath + ".wad", bare texture names), Quake II otherwise (names prefixed with
// texturePath + "/", faces ending " 0 0 0"). The map must be converted and flipped to output
// axes (interior of every shape right of its edges).
//
// Asks confirmReplace before replacing an existing file (skipped when the user declines). Before
// writing, every shape is cleaned and put on the whole units the file holds; corners that rounding
// makes coincide, run straight or fold in are removed, and a shape that is no convex solid
// between its area's planes is left out with a warning, so every brush written is sound; so is a
// shape with a corner or plane point beyond the file's 32-bit whole numbers. Shapes
// whose corner count changed are reported as "Cleaned %i brushes". The map's shapes are changed
// in place accordingly.
//
// The text goes through a temporary file beside the target that replaces it only once complete:
// the target is the whole new map or whatever stood there before. A map without areas gives the
// error "No area to write", a file that cannot be created the error "Can't open %s (write)", a
// failed write the error "Can't write %s". 0 = written; 1 = the user kept the existing file;
// -1 = nothing written (one of those errors).
int writeQuakeMap(const std::string& target, const std::string& texturePath, SectorMap& map,
                  int quake1);

// The shape preparation writeQuakeMap does before it writes (see above): cleans every shape,
// puts it on whole units, and leaves out with a warning each shape that is no convex solid
// between its area's planes. Changes the map's shapes in place; returns the number of shapes
// whose corner count changed. For callers that want the text without writing a file.
int prepareQuakeMap(SectorMap& map);

// The whole file text for `map` as it stands: what writeQuakeMap writes after its shape
// preparation. Shapes with fewer than 3 corners are skipped; brush numbers count the written
// brushes from 0. Every number is formatted by the log's specifiers. Logs nothing.
std::string quakeMapText(const std::string& texturePath, const SectorMap& map, int quake1);
