// Write faults on the real program's texture files: the TGA, WAL and MIP files it writes into a
// folder and the WAD2 and WAD3 files. The output folder read-only, the target's folder missing, a
// full disk and the process killed while it writes: the file that stood under the target name
// before is unchanged, no partial file takes that name, the run reports the failure, and the
// textures after the one that failed and the maps of the run are still written where they can.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "../../tools/samplemap.h"
#include "fixtures/archives.h"
#include "fixtures/artwriter.h"
#include "fixtures/buildwriter.h"
#include "fixtures/faultrun.h"
#include "fixtures/mapcheck.h"
#include "fixtures/tempfolder.h"
#include "fixtures/textfile.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

const std::string kBinary = TESS_BINARY;
const std::string kPrevious = "the previous texture\r\n";

bool has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// The tiles the sample level uses (its masked wall, tile 5, as the cut-out "{5"), and the first
// of them the texture writers meet (each tile is written as soon as the one pass over the tile
// files has read it, so in tile order).
const std::set<std::string> kUsed = {"1", "2", "3", "4", "{5", "10", "11", "12", "13", "14", "15"};
const std::string kFirst = "1";

// The sample's tiles with tile 1 enlarged to 512 × 512: its WAL, MIP and TGA files and any WAD
// holding it are far beyond the file size limit below, every other texture and the maps within.
std::vector<uint8_t> tiles() {
    std::vector<ArtTile> t;
    for (int i = 0; i < 16; ++i) {
        const uint16_t size = i == 1 ? 512 : 64;
        t.push_back(artTile(i == 2 ? 32 : size, i == 5 ? 32 : size, static_cast<uint8_t>(i * 16)));
    }
    return makeArt(0, t);
}
constexpr long long kSizeLimit = 64 << 10;

uint32_t tileWidth(const std::string& name) { return name == kFirst ? 512 : name == "2" ? 32 : 64; }
uint32_t tileHeight(const std::string& name) { return name == kFirst ? 512 : name == "{5" ? 32 : 64; }

struct Format {
    const char* name;
    std::vector<std::string> option;  // the texture option with its arguments
    const char* extension;            // per-texture files in "tex"; empty: the file wad/tex.wad
};

const Format kFormats[] = {
    {"WAL", {"-textureWAL", "tex", "quake.pal"}, ".wal"},
    {"MIP", {"-textureMIP", "tex", "quake.pal"}, ".mip"},
    {"TGA", {"-textureTGA", "tex"}, ".tga"},
    {"WAD2", {"-textureWAD2", "wad/tex", "quake.pal"}, ""},
    {"WAD3", {"-textureWAD3", "wad/tex"}, ""},
};

bool perTexture(const Format& f) { return f.extension[0] != '\0'; }

// The length of a texture's file: mips of a canvas grown to multiples of 16 after the WAL or MIP
// header, or the TGA header and 32-bit pixels.
int64_t textureFileLength(const Format& f, const std::string& name) {
    const int64_t w = tileWidth(name), h = tileHeight(name);
    if (f.extension == std::string(".tga")) return 18 + 4 * w * h;
    const int64_t cw = w % 16 ? w - w % 16 + 16 : w, ch = h % 16 ? h - h % 16 + 16 : h;
    const int64_t area = cw * ch;
    return (f.extension == std::string(".wal") ? 100 : 40) + area + area / 4 + area / 16 + area / 64;
}

// A working folder the unprivileged user can read: game.grp holds the sample level twice (two
// jobs of "*.map" into the folder "maps", which anyone may write), the tiles and the palette;
// quake.pal is the destination palette. The texture output ("tex" or "wad") holds previous files.
struct Work {
    TempFolder dir;
    explicit Work(const Format& f) {
        ::chmod(dir.path.c_str(), 0755);
        const std::vector<uint8_t> map = writeBuildMap(sampleBuildMap(), 7);
        writeFixtureFile(dir / "game.grp", makeGrp({{"FIRST.MAP", map},
                                                    {"SECOND.MAP", map},
                                                    {"TILES000.ART", tiles()},
                                                    {"PALETTE.DAT", samplePalette6()}}));
        writeFixtureFile(dir / "quake.pal", samplePalette8());
        folderCreate(dir / "maps");
        ::chmod((dir / "maps").c_str(), 0777);
        folderCreate(out(f));
        ::chmod(out(f).c_str(), 0755);
        for (const std::string& file : previousNames(f)) fileWriteAtomic(out(f) + "/" + file, kPrevious);
    }
    std::string out(const Format& f) const { return dir / (perTexture(f) ? "tex" : "wad"); }
    static std::vector<std::string> previousNames(const Format& f) {
        if (!perTexture(f)) return {"tex.wad"};
        return {kFirst + f.extension, "11" + std::string(f.extension)};
    }
    std::vector<std::string> args(const Format& f) const {
        std::vector<std::string> a = {"-Replace", "-ResFile", "game.grp", "-Level", "*.map", "maps.map"};
        a.insert(a.end(), f.option.begin(), f.option.end());
        return a;
    }
    // Both maps written whole.
    void expectMaps() const {
        for (const char* name : {"maps/first.map", "maps/second.map"}) {
            const MapCheckResult r = checkMapFile(dir / name, MapCheckOptions{MapFlavour::Quake2});
            EXPECT_TRUE(r.ok()) << name << ": " << r.report();
            EXPECT_EQ(r.brushes, 41) << name;
        }
    }
};

// Per-texture outputs: the target of `name`, relative to the working folder.
std::string target(const Format& f, const std::string& folder, const std::string& name) {
    return folder + "/" + name + f.extension;
}

// The output folder read-only: every file it would write is reported as one it cannot create,
// the run goes on, and the previous files stay as they were.
TEST(TextureWriteFault, ReadOnlyOutputFolder) {
    if (!faultUserAvailable(kBinary))
        GTEST_SKIP() << "cannot run the program as an unprivileged user";
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        Work w(f);
        const std::string out = w.out(f);
        const auto before = folderSnapshot(out);
        ::chmod(out.c_str(), 0555);
        FaultOptions options;
        options.otherUser = true;  // root writes through the permission bits
        const FaultRun run = runWithFault(kBinary, w.args(f), w.dir.path, options);
        ::chmod(out.c_str(), 0755);
        EXPECT_EQ(run.status, 1) << run.output;
        if (perTexture(f)) {
            for (const std::string& name : kUsed)
                EXPECT_TRUE(has(run.output, "Can't open " + target(f, "tex", name) + " (write)"))
                    << name << "\n" << run.output;
        } else {
            EXPECT_TRUE(has(run.output, "Can't open wad/tex.wad (write)")) << run.output;
        }
        EXPECT_TRUE(has(run.output, "2 jobs processed")) << run.output;
        EXPECT_EQ(folderSnapshot(out), before);
        w.expectMaps();
    }
}

// The target's folder cannot exist: the WAD's folder is missing (the WAD writer makes no
// folders), and the per-texture folder would lie inside a regular file. Every open fails and
// nothing is written there.
TEST(TextureWriteFault, TargetFolderMissing) {
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        Work w(f);
        ASSERT_EQ(fileWriteAtomic(w.dir / "blocker", kPrevious), 0);
        std::vector<std::string> args = w.args(f);
        args[args.size() - (f.option.size() - 1)] = perTexture(f) ? "blocker/tex" : "missing/sub/tex";
        const FaultRun run = runWithFault(kBinary, args, w.dir.path);
        EXPECT_EQ(run.status, 1) << run.output;
        if (perTexture(f)) {
            for (const std::string& name : kUsed)
                EXPECT_TRUE(has(run.output, "Can't open " + target(f, "blocker/tex", name) + " (write)"))
                    << name << "\n" << run.output;
        } else {
            EXPECT_TRUE(has(run.output, "Can't open missing/sub/tex.wad (write)")) << run.output;
        }
        EXPECT_EQ(readText(w.dir / "blocker"), kPrevious);
        EXPECT_FALSE(fs::exists(w.dir / "missing"));
        EXPECT_EQ(folderFiles(w.dir.path),
                  (std::vector<std::string>{"blocker", "game.grp", "quake.pal"}));
        w.expectMaps();
    }
}

// A full disk, as a file size limit: tile 1 (the first texture written) or the WAD holding it
// does not fit and is reported as an error of the run, its previous file stays; the maps and,
// per texture, every later texture still fit and are written whole.
TEST(TextureWriteFault, DiskFullKeepsThePreviousFile) {
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        Work w(f);
        FaultOptions options;
        options.fileSizeLimit = kSizeLimit;
        const FaultRun run = runWithFault(kBinary, w.args(f), w.dir.path, options);
        EXPECT_EQ(run.status, 1) << run.output;
        const std::string failed = perTexture(f) ? target(f, "tex", kFirst) : "wad/tex.wad";
        EXPECT_TRUE(has(run.output, "Can't write " + failed)) << run.output;
        EXPECT_TRUE(has(run.output, "Total: 0 warning(s), 1 error(s)")) << run.output;
        EXPECT_EQ(readText(w.dir / failed), kPrevious);
        w.expectMaps();
        std::vector<std::string> expected;
        if (perTexture(f)) {
            for (const std::string& name : kUsed) {
                expected.push_back(name + f.extension);
                if (name == kFirst) continue;
                EXPECT_EQ(fileLength(w.dir / target(f, "tex", name)), textureFileLength(f, name))
                    << name;
            }
        } else {
            expected = {"tex.wad"};
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folderFiles(w.out(f)), expected);  // no temporary file left
    }
}

// A full disk as the device /dev/full, reached through a link that the WAD's name is: the WAD is
// written into the device (the link is not replaced), the failure is reported, and the link
// still leads to the device. Run unprivileged, so that a fault here could never touch /dev.
TEST(TextureWriteFault, FullDeviceBehindTheWad) {
    struct stat device {};
    if (::stat("/dev/full", &device) != 0 || !S_ISCHR(device.st_mode)) GTEST_SKIP() << "no /dev/full";
    if (!faultUserAvailable(kBinary))
        GTEST_SKIP() << "cannot run the program as an unprivileged user";
    const Format& f = kFormats[3];
    Work w(f);
    ASSERT_TRUE(fileDelete(w.out(f) + "/tex.wad"));
    std::error_code ec;
    fs::create_symlink("/dev/full", w.out(f) + "/tex.wad", ec);
    ASSERT_FALSE(ec) << ec.message();
    FaultOptions options;
    options.otherUser = true;
    const FaultRun run = runWithFault(kBinary, w.args(f), w.dir.path, options);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(has(run.output, "Can't write wad/tex.wad")) << run.output;
    EXPECT_TRUE(has(run.output, "Total: 0 warning(s), 1 error(s)")) << run.output;
    EXPECT_TRUE(fs::is_symlink(w.out(f) + "/tex.wad"));
    struct stat after {};
    ASSERT_EQ(::stat((w.out(f) + "/tex.wad").c_str(), &after), 0);
    EXPECT_EQ(after.st_rdev, device.st_rdev);
    EXPECT_TRUE(folderFiles(w.out(f)).empty());  // no temporary file beside it
    w.expectMaps();
}

// The process stopped as soon as it creates its first texture file (tile 1's, or the WAD),
// then killed: that file has a name of its own, the previous file stays under the target name,
// and no partial file ever takes it. A caught signal also removes the partial file; after a
// SIGKILL it stays beside the target under its own name.
TEST(TextureWriteFault, KilledWhileWritingALargeTexture) {
    const Format* formats[] = {&kFormats[0], &kFormats[3]};
    for (const Format* f : formats) {
        for (int signal : {SIGKILL, SIGTERM}) {
            SCOPED_TRACE(std::string(f->name) + " " + std::to_string(signal));
            const std::string name = perTexture(*f) ? kFirst + f->extension : "tex.wad";
            // On a loaded machine the program may now and then finish its write before this
            // process stops it (it has ended, or the file it created has already taken the
            // target's name), which shows nothing, so such a run is tried again.
            for (int attempt = 0; attempt < 10; ++attempt) {
                Work w(*f);
                const std::string out = w.out(*f);
                FaultOptions options;
                options.stopOnCreate = out;
                options.stopSignal = signal;
                std::string seenTarget;
                bool createdStillThere = false;
                options.whileStopped = [&](const std::string& created) {
                    seenTarget = readText(out + "/" + name);
                    std::error_code ec;
                    createdStillThere = !created.empty() && fs::exists(out + "/" + created, ec);
                };
                const FaultRun run = runWithFault(kBinary, w.args(*f), w.dir.path, options);
                const bool tooLate = run.stopped ? !createdStillThere : run.status == 0;
                if (tooLate && attempt < 9) continue;
                ASSERT_TRUE(run.stopped) << run.output;
                EXPECT_EQ(run.signal, signal) << run.output;
                EXPECT_EQ(run.created.rfind(name + ".", 0), 0u) << run.created;
                EXPECT_EQ(seenTarget, kPrevious);
                EXPECT_EQ(readText(out + "/" + name), kPrevious);
                std::vector<std::string> expected = Work::previousNames(*f);
                if (signal == SIGKILL) expected.push_back(run.created);
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(folderFiles(out), expected);
                break;
            }
        }
    }
}

// Without a fault every texture is written whole, tile 1's too, over the previous files: the
// runs above did fail because of the fault.
TEST(TextureWriteFault, WithoutFault) {
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        Work w(f);
        const FaultRun run = runWithFault(kBinary, w.args(f), w.dir.path);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(has(run.output, "Total: 0 warning(s), 0 error(s)")) << run.output;
        w.expectMaps();
        if (perTexture(f)) {
            std::vector<std::string> expected;
            for (const std::string& name : kUsed) {
                expected.push_back(name + f.extension);
                EXPECT_EQ(fileLength(w.dir / target(f, "tex", name)), textureFileLength(f, name))
                    << name;
            }
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(folderFiles(w.out(f)), expected);
        } else {
            EXPECT_GT(fileLength(w.out(f) + "/tex.wad"), kSizeLimit);
            EXPECT_EQ(folderFiles(w.out(f)), (std::vector<std::string>{"tex.wad"}));
        }
    }
}

}  // namespace
