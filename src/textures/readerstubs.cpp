// Stand-ins for the Doom and Jedi picture readers until their modules land: every reader finds
// nothing, so those textures stay empty.
#include "textures/doomtex.h"
#include "textures/jeditex.h"

// No texture definitions yet.
int doomLoadTexName(ResList&, DoomTexDefs&) { return -1; }
// No picture decoded.
int loadDoomArt(MemReader&, Texture&) { return -1; }
// Nothing pasted.
void imageInsert(Texture&, int, int, const Texture&) {}
// Every texture stays empty.
void doomLoadTextures(ResList&, const DoomTexDefs&, TextureSet&) {}
// Nothing held.
void freeDoomTexDefs(DoomTexDefs&) {}
// Every texture stays empty.
int loadJediArt(ResList&, TextureSet&) { return -1; }
