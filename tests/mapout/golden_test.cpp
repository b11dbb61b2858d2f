// The whole output of the sample level, compared byte for byte with checked-in files: the real
// program converts the generated GRP once per flavour.
//
// To regenerate the expected files after a deliberate change of the output, run the test with
// TESS_UPDATE_GOLDEN=1 and review the difference line by line before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../tools/samplemap.h"
#include "fixtures/mapcheck.h"
#include "fixtures/runprogram.h"
#include "fixtures/tempfolder.h"
#include "fixtures/textfile.h"

namespace {

struct Flavour {
    const char* golden;             // file name under tests/mapout/golden
    std::vector<std::string> extra;  // options besides the source and target
    bool quake2;
};

TEST(GoldenMap, SampleLevelInBothFlavours) {
    const Flavour flavours[] = {
        {"sample_q2.map", {"-TextureDummy", "base"}, true},
        {"sample_q1.map", {"-Quake1", "-TextureDummy", "sample"}, false},
    };
    const bool update = std::getenv("TESS_UPDATE_GOLDEN") != nullptr;
    for (const Flavour& f : flavours) {
        TempFolder dir;
        ASSERT_FALSE(dir.path.empty());
        ASSERT_EQ(writeFixtureFile(dir / "sample.grp", sampleGrp()), 0);
        std::vector<std::string> args = {"-ResFile", "sample.grp", "-Level", "sample.map", "out.map"};
        args.insert(args.end(), f.extra.begin(), f.extra.end());
        const ProgramRun run = runProgram(TESS_BINARY, args, dir.path);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("0 warning(s), 0 error(s)"), std::string::npos) << run.output;

        const std::string text = readText(dir / "out.map");
        const MapCheckResult check = checkMapText(text, f.quake2);
        EXPECT_TRUE(check.ok()) << f.golden << ": " << check.report();

        const std::string golden = std::string(TESS_SOURCE_DIR) + "/tests/mapout/golden/" + f.golden;
        if (update) {
            std::ofstream(golden, std::ios::binary) << text;
            continue;
        }
        const std::string expected = readText(golden);
        ASSERT_FALSE(expected.empty()) << golden << " is missing";
        EXPECT_EQ(text, expected) << f.golden << " differs; see the comment at the top of "
                                  << __FILE__ << " to regenerate it";
    }
}

}  // namespace
