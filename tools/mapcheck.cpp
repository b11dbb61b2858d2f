// mapcheck: checks written Quake .map files and lists every problem found.
//
//     mapcheck [--quake1 | --quake2] [--lf] file.map...
//
// --quake1 / --quake2 require that flavour (default: either, the same throughout the file);
// --lf accepts LF line ends (default: every line must end in CR LF).
// Prints one line per problem prefixed with the file name, then a summary per file.
// Exit status: 0 when every file is sound, 1 when any problem was found, 2 on a usage error.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/mapcheck.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: mapcheck [--quake1 | --quake2] [--lf] file.map...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    MapCheckOptions options;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--quake1") == 0) options.flavour = MapFlavour::Quake1;
        else if (std::strcmp(a, "--quake2") == 0) options.flavour = MapFlavour::Quake2;
        else if (std::strcmp(a, "--lf") == 0) options.requireCrlf = false;
        else if (a[0] == '-' && a[1] != '\0') return usage();
        else files.push_back(a);
    }
    if (files.empty()) return usage();

    int failed = 0;
    for (const std::string& file : files) {
        MapCheckResult r = checkMapFile(file, options);
        if (!r.ok()) {
            ++failed;
            std::string report = r.report();
            size_t start = 0;
            while (start <= report.size()) {
                size_t end = report.find('\n', start);
                if (end == std::string::npos) end = report.size();
                std::printf("%s: %s\n", file.c_str(), report.substr(start, end - start).c_str());
                start = end + 1;
            }
        }
        std::printf("%s: %d entities, %d brushes, %zu problems\n", file.c_str(), r.entities, r.brushes,
                    r.problems.size());
    }
    return failed ? 1 : 0;
}
