#pragma once
// Jedi BM pictures: one resource per texture (its name + ".bm"), stored column by column from the
// bottom up, uncompressed or run-length compressed; a multiple BM gives its first picture.
#include "resources/reslist.h"
#include "textures/textureset.h"

// Fills every texture of `set` from its BM resource. 0 after the pass (textures without a BM
// stay empty); the pass ends early at the first invalid BM.
int loadJediArt(ResList& directory, TextureSet& set);
