#include "support/prompts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/settings.h"
#include "fixtures/tempfolder.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

struct Console {
    std::string out;
    explicit Console(const std::string& keys) {
        conReset();
        conCapture(&out);
        conFeedKeys(keys);
    }
    ~Console() { conReset(); }
};

TEST(AskChoice, KeysAndAnswers) {
    struct Row {
        const char* keys;
        const char* choices;
        int answer;
        const char* shown;
    } rows[] = {
        {"y", "Yes/No", 1, "Go? [Yes/No]\n"},
        {"Y", "Yes/No", 1, "Go? [Yes/No]\n"},
        {"n", "", 2, "Go? [Yes/No]\n"},
        {"xzN", "Yes/No", 2, "Go? [Yes/No]\n"},
        {"A", "Yes/No/Always", 3, "Go? [Yes/No/Always]\n"},
        {"a", "Yes/No/", 2, "Go? [Yes/No]\n"},  // no third answer: ignored, then end of input
        {"", "Yes/No", 2, "Go? [Yes/No]\n"},     // end of input answers "No"
        {"q", "Quit/Stay", 1, "Go? [Quit/Stay]\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.keys);
        Console con(r.keys);
        EXPECT_EQ(askChoice("Go", r.choices), r.answer);
        EXPECT_EQ(con.out, r.shown);  // piped: no escape codes, the line is ended
    }
}

TEST(ConfirmReplace, AsksOnlyForExistingFiles) {
    TempFolder dir;
    const std::string a = dir / "a.map", b = dir / "b.map";
    ASSERT_EQ(fileWriteAtomic(a, "old a"), 0);
    ASSERT_EQ(fileWriteAtomic(b, "old b"), 0);
    int flags = 0;
    {
        Console con("");
        EXPECT_EQ(confirmReplace(dir / "new.map", flags, FlagReplace), -1);
        EXPECT_EQ(con.out, "");
    }
    {
        Console con("n");
        EXPECT_EQ(confirmReplace(a, flags, FlagReplace), 0);
        EXPECT_EQ(con.out, "\"" + a + "\" already exists, replace? [Yes/No/Always]\n");
        EXPECT_EQ(fileLength(a), 5);  // untouched
    }
    {
        Console con("y");
        EXPECT_EQ(confirmReplace(a, flags, FlagReplace), -1);
        EXPECT_EQ(flags, 0);
    }
    {
        // Always: this and every later file without a question. The old files stay until the
        // writer replaces them.
        Console con("a");
        EXPECT_EQ(confirmReplace(a, flags, FlagReplace), -1);
        EXPECT_EQ(flags, FlagReplace);
        const size_t asked = con.out.size();
        EXPECT_EQ(confirmReplace(b, flags, FlagReplace), -1);
        EXPECT_EQ(con.out.size(), asked);
        EXPECT_TRUE(fileExists(a) && fileExists(b));
    }
    {
        Console con("");  // no answer at all: skip
        int none = 0;
        EXPECT_EQ(confirmReplace(b, none, FlagReplace), 0);
    }
}

TEST(MakePath, CreatesEveryFolder) {
    struct Row {
        const char* name;
        const char* from;  // the current folder, inside a fresh temporary folder
        const char* path;
        std::vector<std::string> present, absent;
    } rows[] = {
        {"dot and dot-dot", "w", "out/./maps/../textures", {"out", "out/textures"}, {"out/maps"}},
        {"backslashes", "w", "a\\b", {"a", "a/b"}, {"a\\b"}},
        {"blanks around parts", "w", " x / y ", {"x", "x/y"}, {" x "}},
        {"dot-dot above the start", "w", "../up/one", {"../up/one"}, {"up"}},
        {"dot-dot after dot-dot stays", "w/x", "../../top", {"../../top"}, {}},
        {"dot-dot takes back a part", "w", "a/b/../../c", {"c"}, {"a"}},
        {"empty parts", "w", "p//q/", {"p/q"}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempFolder dir;
        ASSERT_TRUE(folderCreate(dir / "w"));
        ASSERT_TRUE(folderCreate(dir / "w/x"));
        ScopedCwd cwd(dir / r.from);
        makePath(r.path);
        for (const std::string& p : r.present) EXPECT_TRUE(folderExists(p)) << p;
        for (const std::string& p : r.absent) EXPECT_FALSE(folderExists(p)) << p;
    }
}

TEST(MakePath, RootIsKeptAndFailuresAreSilent) {
    TempFolder dir;
    ASSERT_TRUE(folderCreate(dir / "w"));
    ScopedCwd cwd(dir / "w");
    // A path from the root stays there: nothing appears under the current folder.
    makePath(dir / "abs/one");
    EXPECT_TRUE(folderExists(dir / "abs/one"));
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(".", ec));
    EXPECT_FALSE(folderExists("." + dir.path));

    makePath("   ");
    makePath("");
    ASSERT_EQ(fileWriteAtomic("file", "x"), 0);
    makePath("file/sub");  // a file in the way: passed over
    EXPECT_TRUE(fileExists("file"));
    EXPECT_FALSE(folderExists("file/sub"));
}

} // namespace
