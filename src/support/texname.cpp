#include "support/texname.h"

namespace {

bool unsafeInName(unsigned char c) {
    switch (c) {
    case '"': case '\'': case '{': case '}': case '(': case ')':     // map compilers' tokens
    case '/': case '\\': case ':': case '*': case '?': case '<': case '>': case '|':  // paths
        return true;
    default:
        return c <= 0x20 || c >= 0x7F;
    }
}

} // namespace

std::string textureOutputName(std::string_view textureName) {
    std::string_view stem = textureName;
    const size_t dot = stem.rfind('.');
    if (dot != std::string_view::npos) stem = stem.substr(0, dot);
    std::string name(stem);
    for (size_t i = 0; i < stem.size(); ++i) {
        const bool dotRun = stem[i] == '.' && ((i + 1 < stem.size() && stem[i + 1] == '.') ||
                                               (i > 0 && stem[i - 1] == '.'));
        // A leading "{" is kept: it marks a cut-out texture, and the compilers read it as such.
        const bool cutOutMark = i == 0 && stem[i] == '{';
        if (dotRun || (!cutOutMark && unsafeInName(static_cast<unsigned char>(stem[i])))) name[i] = '_';
    }
    return name.empty() ? std::string("_") : name;
}

namespace {

bool startsWithSky(std::string_view name) {
    if (name.size() < 3) return false;
    const char* sky = "sky";
    for (size_t i = 0; i < 3; ++i)
        if ((name[i] | 0x20) != sky[i]) return false;
    return true;
}

} // namespace

std::string skyTextureName(std::string_view name) {
    if (startsWithSky(name)) return std::string(name);
    return "sky" + std::string(name);
}

std::string_view sourcePictureName(std::string_view name, bool skyPrefix) {
    if (!name.empty() && name[0] == '{') return name.substr(1);
    if (skyPrefix && startsWithSky(name)) return name.substr(3);
    return name;
}
