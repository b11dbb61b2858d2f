// Write faults on the real program: an output folder it may not write, a target folder that
// cannot exist, a full disk, and the process killed while it writes a large map. In every case
// the file that stood under the target name before is unchanged, no partial file takes that name,
// the run reports the failure and the later jobs of the run still run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "../../tools/samplemap.h"
#include "fixtures/buildwriter.h"
#include "fixtures/faultrun.h"
#include "fixtures/mapcheck.h"
#include "fixtures/tempfolder.h"
#include "fixtures/textfile.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

const std::string kBinary = TESS_BINARY;
const std::string kPrevious = "the previous map\r\n";

bool has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// A working folder the unprivileged user can read: maps.grp holds BIG.MAP (1024 rooms, a text
// of several megabytes) and SMALL.MAP (the sample level), in that order, so a run on "*.map"
// writes the big map first.
struct Work {
    TempFolder dir;
    Work() {
        ::chmod(dir.path.c_str(), 0755);
        const std::vector<uint8_t> big = writeBuildMap(largeBuildMap(1024), 7);
        const std::vector<uint8_t> small = writeBuildMap(sampleBuildMap(), 7);
        writeFixtureFile(dir / "maps.grp", makeGrp({{"BIG.MAP", big}, {"SMALL.MAP", small}}));
    }
    // A folder "out" holding the previous big.map and small.map.
    std::string outWithPrevious() {
        const std::string out = dir / "out";
        folderCreate(out);
        ::chmod(out.c_str(), 0755);
        fileWriteAtomic(out + "/big.map", kPrevious);
        fileWriteAtomic(out + "/small.map", kPrevious);
        return out;
    }
};

std::vector<std::string> namesIn(const std::string& folder) { return folderFiles(folder); }

// Both jobs of "*.map" into a folder that refuses new files: each reports that its file cannot
// be created, the run goes on to the second, and both previous files stay as they were.
TEST(WriteFault, ReadOnlyOutputFolder) {
    if (!faultUserAvailable(kBinary))
        GTEST_SKIP() << "cannot run the program as an unprivileged user";
    Work w;
    const std::string out = w.outWithPrevious();
    const auto before = folderSnapshot(out);
    ::chmod(out.c_str(), 0555);
    FaultOptions options;
    options.otherUser = true;  // root writes through the permission bits
    const FaultRun run = runWithFault(
        kBinary, {"-Replace", "-ResFile", "maps.grp", "-Level", "*.map", "out.map"}, w.dir.path,
        options);
    ::chmod(out.c_str(), 0755);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(has(run.output, "Can't open out/big.map (write)")) << run.output;
    EXPECT_TRUE(has(run.output, "Can't open out/small.map (write)")) << run.output;
    EXPECT_TRUE(has(run.output, "2 jobs processed")) << run.output;
    // The warning: big.map's start lies outside its rooms and is moved in.
    EXPECT_TRUE(has(run.output, "Total: 1 warning(s), 2 error(s)")) << run.output;
    EXPECT_EQ(folderSnapshot(out), before);
}

// A target folder that is missing (one job: nothing creates it) or cannot be made because a
// file stands in its way (several jobs): the open fails, nothing is written anywhere.
TEST(WriteFault, TargetFolderMissing) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> messages;
    } rows[] = {
        {"one job, missing folder",
         {"-ResFile", "maps.grp", "-Level", "small.map", "missing/sub/small.map"},
         {"Can't open missing/sub/small.map (write)"}},
        {"two jobs, a file where the folder goes",
         {"-ResFile", "maps.grp", "-Level", "*.map", "blocker/out.map"},
         {"Can't open blocker/out/big.map (write)", "Can't open blocker/out/small.map (write)",
          "2 jobs processed"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Work w;
        ASSERT_EQ(fileWriteAtomic(w.dir / "blocker", kPrevious), 0);
        const FaultRun run = runWithFault(kBinary, r.args, w.dir.path);
        EXPECT_EQ(run.status, 1) << run.output;
        for (const std::string& m : r.messages) EXPECT_TRUE(has(run.output, m)) << m << "\n" << run.output;
        EXPECT_EQ(readText(w.dir / "blocker"), kPrevious);
        EXPECT_EQ(namesIn(w.dir.path), (std::vector<std::string>{"blocker", "maps.grp"}));
        EXPECT_FALSE(fs::exists(w.dir / "missing"));
    }
}

// A full disk, as a file size limit: the big map does not fit and is reported as an error, the
// small one that follows still fits and is written whole.
TEST(WriteFault, DiskFullKeepsThePreviousFile) {
    Work w;
    const std::string out = w.outWithPrevious();
    FaultOptions options;
    options.fileSizeLimit = 1 << 20;  // the big map's text is several times as long
    const FaultRun run = runWithFault(
        kBinary, {"-Replace", "-ResFile", "maps.grp", "-Level", "*.map", "out.map"}, w.dir.path,
        options);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(has(run.output, "Can't write out/big.map")) << run.output;
    // The warning: big.map's start lies outside its rooms and is moved in.
    EXPECT_TRUE(has(run.output, "Total: 1 warning(s), 1 error(s)")) << run.output;
    EXPECT_EQ(readText(out + "/big.map"), kPrevious);
    const MapCheckResult small = checkMapFile(out + "/small.map", MapCheckOptions{MapFlavour::Quake2});
    EXPECT_TRUE(small.ok()) << small.report();
    EXPECT_EQ(small.brushes, 35);  // four of them fill the void around the rooms, two cap them
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"big.map", "small.map"}));
}

// A full disk as the device /dev/full, reached through a link that the target name is: the map
// is written into the device (not renamed over the link), the failure is reported, and the link
// still leads to the device. Run unprivileged where possible, so that a fault here could never
// touch the machine's /dev.
TEST(WriteFault, FullDeviceBehindTheTarget) {
    struct stat device {};
    if (::stat("/dev/full", &device) != 0 || !S_ISCHR(device.st_mode)) GTEST_SKIP() << "no /dev/full";
    if (!faultUserAvailable(kBinary))
        GTEST_SKIP() << "cannot run the program as an unprivileged user";
    Work w;
    std::error_code ec;
    fs::create_symlink("/dev/full", w.dir / "full.map", ec);
    ASSERT_FALSE(ec) << ec.message();
    FaultOptions options;
    options.otherUser = true;
    const FaultRun run = runWithFault(
        kBinary, {"-Replace", "-ResFile", "maps.grp", "-Level", "small.map", "full.map"},
        w.dir.path, options);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(has(run.output, "Can't write full.map")) << run.output;
    EXPECT_TRUE(has(run.output, "0 warning(s), 1 error(s)")) << run.output;
    EXPECT_TRUE(fs::is_symlink(w.dir / "full.map"));
    struct stat after {};
    ASSERT_EQ(::stat((w.dir / "full.map").c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, device.st_rdev);
    EXPECT_EQ(namesIn(w.dir.path), (std::vector<std::string>{"maps.grp"}));  // links are no files
}

// The process stopped as soon as it creates its file for the big map, then killed: the file it
// was writing has a name of its own, the previous map stays under the target name, and no
// partial map ever takes it. A signal the program can catch also removes the partial file; a
// SIGKILL cannot be caught, so its partial file stays beside the target under its own name.
TEST(WriteFault, KilledWhileWritingALargeMap) {
    struct Row {
        int signal;
        bool partialRemoved;
    } rows[] = {{SIGKILL, false}, {SIGTERM, true}, {SIGINT, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.signal);
        // The stop comes from this process as soon as it sees the file appear; on a loaded
        // machine the program may now and then finish its write before this process is
        // scheduled (it has ended, or the file it created has already taken the target's
        // name), which shows nothing, so such a run is tried again.
        for (int attempt = 0; attempt < 10; ++attempt) {
            Work w;
            ASSERT_EQ(fileWriteAtomic(w.dir / "out.map", kPrevious), 0);
            FaultOptions options;
            options.stopOnCreate = w.dir.path;
            options.stopSignal = r.signal;
            std::string seenTarget;
            bool createdStillThere = false;
            options.whileStopped = [&](const std::string& created) {
                seenTarget = readText(w.dir / "out.map");
                createdStillThere = !created.empty() && fileExists(w.dir / created);
            };
            const FaultRun run = runWithFault(
                kBinary, {"-Replace", "-ResFile", "maps.grp", "-Level", "big.map", "out.map"},
                w.dir.path, options);
            const bool tooLate = run.stopped ? !createdStillThere : run.status == 0;
            if (tooLate && attempt < 9) continue;
            ASSERT_TRUE(run.stopped) << run.output;
            EXPECT_EQ(run.signal, r.signal) << run.output;
            EXPECT_NE(run.created, "out.map");
            EXPECT_EQ(run.created.rfind("out.map.", 0), 0u) << run.created;
            EXPECT_EQ(seenTarget, kPrevious);
            EXPECT_EQ(readText(w.dir / "out.map"), kPrevious);
            const std::vector<std::string> expected =
                r.partialRemoved ? std::vector<std::string>{"maps.grp", "out.map"}
                                 : std::vector<std::string>{"maps.grp", "out.map", run.created};
            EXPECT_EQ(namesIn(w.dir.path), expected);
            break;
        }
    }
}

// Without a fault the big map is written whole: the runs above did fail because of the fault.
TEST(WriteFault, LargeMapWithoutFault) {
    Work w;
    const FaultRun run =
        runWithFault(kBinary, {"-ResFile", "maps.grp", "-Level", "big.map", "out.map"}, w.dir.path);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_GT(fileLength(w.dir / "out.map"), 2 << 20);
    const MapCheckResult r = checkMapFile(w.dir / "out.map", MapCheckOptions{MapFlavour::Quake2});
    EXPECT_TRUE(r.ok()) << r.report();
    EXPECT_EQ(namesIn(w.dir.path), (std::vector<std::string>{"maps.grp", "out.map"}));
}

}  // namespace
