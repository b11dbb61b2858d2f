// make_sample <out.grp>: writes the README's sample level, a small Build map "SAMPLE.MAP" inside
// a GRP archive (see samplemap.h).
#include <cstdio>

#include "samplemap.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample <out.grp>\n");
        return 1;
    }
    if (writeFixtureFile(argv[1], sampleGrp()) != 0) {
        std::fprintf(stderr, "make_sample: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
