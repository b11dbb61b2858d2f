// make_sample <out.grp>: writes the README's sample level, a small Build map "SAMPLE.MAP" with its
// tiles and palette inside a GRP archive, and beside it "quake2.pal", the destination palette of
// the README's WAL run (see samplemap.h).
#include <cstdio>
#include <string>

#include "samplemap.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample <out.grp>\n");
        return 1;
    }
    const std::string grp = argv[1];
    const size_t slash = grp.find_last_of('/');
    const std::string pal = (slash == std::string::npos ? "" : grp.substr(0, slash + 1)) + "quake2.pal";
    for (const auto& [name, bytes] : {std::pair{grp, sampleGrp()}, std::pair{pal, samplePalette8()}})
        if (writeFixtureFile(name, bytes) != 0) {
            std::fprintf(stderr, "make_sample: cannot write %s\n", name.c_str());
            return 1;
        }
    return 0;
}
