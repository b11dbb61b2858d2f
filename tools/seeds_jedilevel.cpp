// Writes the seed corpus of fuzz_jedilevel: a small two-room LEV text with CR LF and with LF
// line ends, made with the fixture writer. Usage: seeds_jedilevel <outdir>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/levwriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seeds_jedilevel <outdir>\n");
        return 2;
    }
    const std::string dir = argv[1];
    const JediLevel level = jediTwoRooms();

    int failed = 0;
    for (const char* end : {"\r\n", "\n"}) {
        LevWriteOptions options;
        options.lineEnd = end;
        const std::string text = writeLev(level, options);
        const std::string name = dir + (end[0] == '\r' ? "/crlf.lev" : "/lf.lev");
        if (writeFixtureFile(name, std::vector<uint8_t>(text.begin(), text.end())) != 0) {
            std::fprintf(stderr, "seeds_jedilevel: cannot write %s\n", name.c_str());
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
