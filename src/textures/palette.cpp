#include "textures/palette.h"

// Loading and the conversion table are filled in with the texture writers; freeing is shared.
void freePalette(Palette& palette) {
    palette.table.clear();
    palette.table.shrink_to_fit();
    palette.colours.clear();
    palette.colours.shrink_to_fit();
}
