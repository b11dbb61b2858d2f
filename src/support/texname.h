#pragma once
// The one rule for the name of a texture in the output: the map writer puts it on every face
// line and the texture writers name files and archive entries with it, so that the compilers
// find the extracted texture under the name the map gives.
#include <string>
#include <string_view>

// The texture name without its last extension (from the last "." on), every byte that a map
// compiler or a file name cannot take written as "_": bytes outside printable ASCII (control
// bytes, blanks, 0x7F and above), quotes, braces, parentheses, "/" (so no "//" either), "\", ":",
// "*", "?", "<", ">", "|", and each dot of a ".." run; a leading "{" (the mark of a cut-out
// texture) stays. "_" for an empty result.
std::string textureOutputName(std::string_view name);

// The name under which a sky picture is written for Quake I: the compiler gives sky contents
// only to textures whose name starts with "sky", so any other name gets that prefix ("80" ->
// "sky80"); a name that already starts with it (any case) is kept.
std::string skyTextureName(std::string_view name);

// The source picture a written name stands for: `name` without a leading "{" (the cut-out mark)
// or, when `skyPrefix` is set, without the "sky" that skyTextureName put in front. The name
// itself when it carries neither.
std::string_view sourcePictureName(std::string_view name, bool skyPrefix);
