// The real binary on real data: `tessolith -ResFile freedoom2.wad -DebugVerbose 3` builds the
// resource directory and lists it; the listing must match an independent reading of the WAD.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/waddir.h"

namespace {

// Runs `command` through the shell; returns its standard output and error, `status` its exit
// status.
std::string runCommand(const std::string& command, int& status) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) {
        status = -1;
        return out;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int raw = pclose(p);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

// Drops terminal colour sequences (ESC [ ... letter), should the console emit any.
std::string plain(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
            i += 2;
            while (i < s.size() && !std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
            continue;
        }
        out.push_back(s[i]);
    }
    return out;
}

struct Listed {
    uint32_t index = 0;
    std::string name;
    uint32_t size = 0;
    std::string container;
    uint32_t offset = 0;
};

bool allDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// One archive entry line of the listing: "<index>: <name> <size> bytes (in <container> @<offset>)"
// after the indentation. False for any other line.
bool parseListed(std::string text, Listed& out) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const size_t start = text.find_first_not_of(' ');
    const size_t colon = text.find(": ");
    const size_t in = text.rfind(" bytes (in ");
    const size_t at = text.rfind(" @");
    if (start == std::string::npos || colon == std::string::npos || in == std::string::npos ||
        at == std::string::npos || at < in || text.back() != ')')
        return false;
    const std::string index = text.substr(start, colon - start);
    const std::string nameAndSize = text.substr(colon + 2, in - colon - 2);
    const size_t blank = nameAndSize.rfind(' ');
    if (blank == std::string::npos) return false;
    const std::string size = nameAndSize.substr(blank + 1);
    const std::string offset = text.substr(at + 2, text.size() - at - 3);
    if (!allDigits(index) || !allDigits(size) || !allDigits(offset)) return false;
    out.index = static_cast<uint32_t>(std::stoul(index));
    out.name = nameAndSize.substr(0, blank);
    out.size = static_cast<uint32_t>(std::stoul(size));
    out.container = text.substr(in + 11, at - in - 11);
    out.offset = static_cast<uint32_t>(std::stoul(offset));
    return true;
}

TEST(FreedoomListing, ResFileAloneListsEveryLumpOfTheWad) {
    const std::string wad = freedoomPath("freedoom2.wad");
    if (!std::filesystem::is_regular_file(wad)) GTEST_SKIP() << wad << " is not installed";
    std::vector<WadLump> lumps;
    ASSERT_TRUE(readWadLumps(wad, lumps));
    const std::vector<WadExpected> expected = wadExpectedEntries(lumps);

    // An empty working folder, so that the listing holds the WAD's lumps only.
    std::string folder = (std::filesystem::temp_directory_path() / "tesse2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    int status = 0;
    const std::string output = plain(runCommand("cd '" + folder + "' && echo y | '" +
                                                    std::string(TESS_BINARY) + "' -ResFile '" +
                                                    wad + "' -DebugVerbose 3",
                                                status));
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    EXPECT_EQ(status, 0) << output.substr(0, 2000);

    std::vector<Listed> listed;
    std::istringstream in(output);
    std::string text;
    Listed entry;
    while (std::getline(in, text))
        if (parseListed(text, entry)) listed.push_back(entry);
    EXPECT_NE(output.find("numLumps: " + std::to_string(expected.size())), std::string::npos);
    ASSERT_EQ(listed.size(), expected.size()) << output.substr(0, 2000);
    std::set<std::string> names;
    for (size_t i = 0; i < listed.size(); ++i) {
        const Listed& l = listed[i];
        const WadExpected& x = expected[i];
        ASSERT_EQ(l.index, i);
        ASSERT_EQ(l.name, x.name) << "entry " << i;
        EXPECT_EQ(l.size, x.size) << x.name;
        EXPECT_EQ(l.offset, x.position) << x.name;
        EXPECT_EQ(l.container, wad) << x.name;
        EXPECT_TRUE(names.insert(l.name).second) << l.name << " listed twice";
    }

    for (int level = 1; level <= 32; ++level) {
        char name[32];
        std::snprintf(name, sizeof name, "MAP%02d/SECTORS", level);
        EXPECT_EQ(names.count(name), 1u) << name;
    }
    // Every flat, by its "f_" name.
    bool inFlats = false;
    int flats = 0;
    for (const WadLump& l : lumps) {
        if (l.name == "F_START" || l.name == "F_END") inFlats = l.name == "F_START";
        if (inFlats && l.size > 0) {
            ++flats;
            EXPECT_EQ(names.count("f_" + l.name), 1u) << l.name;
        }
    }
    EXPECT_GT(flats, 100);
}

}  // namespace
