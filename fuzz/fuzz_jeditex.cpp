// libFuzzer target: arbitrary bytes as a Jedi BM, inside a GOB written to a scratch folder and
// opened as the resource directory, read by loadJediArt for a set of three textures (a valid BM
// before it, a missing one after it). Any crash, sanitizer report, hang or runaway allocation is a
// finding, and so is a broken contract: a texture whose pixels are not width x height, the valid
// BM not read, or a BM that passed (0) and left its texture empty.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "fixtures/picwriter.h"
#include "quietlog.h"
#include "resources/reslist.h"
#include "textures/jeditex.h"

namespace {

std::string gFolder;

void removeFolder() {
    std::remove((gFolder + "/input.gob").c_str());
    rmdir(gFolder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    pattern += "/fuzz_jeditex-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    gFolder = pattern;
    std::atexit(removeFolder);
    fuzzStartQuiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietRun();
    const std::string path = gFolder + "/input.gob";
    const std::vector<FixtureFile> files = {{"first.bm", makeBm(2, 2, {1, 2, 3, 4})},
                                            {"input.bm", std::vector<uint8_t>(data, data + size)}};
    if (writeFixtureFile(path, makeGob(files)) != 0) std::abort();
    ResList directory;
    if (resAddArchive(directory, path) != 0) __builtin_trap();
    TextureSet set;
    for (const char* n : {"first", "input", "missing"}) textureSetAdd(set, n, "secbase.pal");
    const int result = loadJediArt(directory, set);
    for (const Texture& t : set.textures) {
        if (t.pixels.size() != size_t(t.width) * t.height) __builtin_trap();
        if ((t.width == 0) != t.pixels.empty()) __builtin_trap();
    }
    if (set.textures[0].pixels != std::vector<uint8_t>{1, 2, 3, 4}) __builtin_trap();
    if (size > 0 && result == 0 && set.textures[1].pixels.empty()) __builtin_trap();
    if (!set.textures[2].pixels.empty()) __builtin_trap();
    freeTextureSet(set);
    resFree(directory);
    return 0;
}
