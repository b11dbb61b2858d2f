// The console on a real pseudo-terminal: colour codes, raw key reads without echo, the prompt's
// erase, and the program itself on a terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/prompts.h"
#include "platform/console.h"
#include "support/log.h"

namespace {

struct PtyResult {
    std::string output;
    int exitStatus = -1;
};

// Runs `child` in a forked process whose standard streams are a new pseudo-terminal of `columns`
// columns. Once `waitFor` has appeared in the output, `keys` are typed. The child's return value
// becomes its exit status.
PtyResult runOnTerminal(const std::function<int()>& child, const std::string& waitFor,
                        const std::string& keys, int columns = 100) {
    PtyResult result;
    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = static_cast<unsigned short>(columns);
    int master = -1;
    std::fflush(stdout);
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return result;
    if (pid == 0) {
        conReset();
        const int r = child();
        std::fflush(stdout);
        _exit(r & 0xff);
    }
    bool typed = keys.empty();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buf[4096];
            const ssize_t got = ::read(master, buf, sizeof buf);
            if (got <= 0) break;  // EIO: the child closed the terminal
            result.output.append(buf, static_cast<size_t>(got));
        }
        if (!typed && result.output.find(waitFor) != std::string::npos) {
            typed = ::write(master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
        }
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);  // a hung child must not hang the test
        ::waitpid(pid, &status, 0);
    }
    ::close(master);
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    return result;
}

TEST(Terminal, ColoursAreAnsiCodes) {
    const PtyResult r = runOnTerminal(
        [] {
            conSetColour(15);
            conWrite("W");
            conSetColour(8);
            conWrite("G");
            conSetColour(7);
            conWrite("L");
            conSetColour(12);
            conWrite("R\n");
            return conIsTerminal() && conWidth() == 100 ? 0 : 1;
        },
        "", "");
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_NE(r.output.find("\x1b[97mW\x1b[90mG\x1b[37mL\x1b[91mR"), std::string::npos)
        << r.output;
}

TEST(Terminal, AskChoiceTakesOneKeyAndErasesItself) {
    struct Row {
        const char* keys;
        const char* choices;
        int answer;
    } rows[] = {
        {"xY", "Yes/No", 1},        {"y", "Yes/No", 1},   {"N", "Yes/No", 2},
        {"?n", "", 2},              {"a", "Yes/No/Always", 3}, {"qA", "Yes/No/Always", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys);
        const std::string choices = row.choices;
        const PtyResult r = runOnTerminal(
            [&] {
                conWrite("ab");
                const int answer = askChoice("0123456789", choices);
                conWrite("|done\n");
                return answer;
            },
            "]", row.keys);
        EXPECT_EQ(r.exitStatus, row.answer);
        const std::string shown = std::string(choices.empty() ? "Yes/No" : choices);
        // Back to column 3 where the prompt began, prompt + choices (with their final "/") + 4
        // blanks, back again; nothing of the typed keys is echoed.
        const std::string blanks(10 + shown.size() + 1 + 4, ' ');
        const std::string expected =
            "ab0123456789? [" + shown + "]\x1b[3G" + blanks + "\x1b[3G|done";
        EXPECT_NE(r.output.find(expected), std::string::npos) << r.output;
    }
}

TEST(Terminal, LogColoursSectionsAndValues) {
    const PtyResult r = runOnTerminal(
        [] {
            logPrint(0, "[[loadMap]]");
            logPrint(0, "numRes: %i", 7);
            logPrint(0, "//");
            return 0;
        },
        "", "");
    EXPECT_EQ(r.exitStatus, 0);
    // Decorations dark grey, the section name and literal text light grey, values bright white.
    // The terminal turns each line end into CR LF.
    EXPECT_NE(r.output.find("\x1b[90m\r\n-- \x1b[37mloadMap\x1b[90m --\r\n\x1b[37m"
                            "  numRes: \x1b[97m7\x1b[37m\r\n"),
              std::string::npos)
        << r.output;
}

TEST(Terminal, AskChoiceErasesAWrappedQuestion) {
    // 20 columns: the question starts at column 3 and takes two rows, so do its blanks.
    const PtyResult r = runOnTerminal(
        [] {
            conWrite("ab");
            const int answer = askChoice("0123456789abcdef", "Yes/No");
            conWrite("|done\n");
            return answer;
        },
        "]", "y", 20);
    EXPECT_EQ(r.exitStatus, 1);
    const std::string expected = "ab0123456789abcdef? [Yes/No]\x1b[1A\x1b[3G" +
                                 std::string(16 + 7 + 4, ' ') + "\x1b[1A\x1b[3G|done";
    EXPECT_NE(r.output.find(expected), std::string::npos) << r.output;
}

TEST(Terminal, ProgramShowsColouredSyntaxAndWaitsForAKey) {
    const PtyResult r = runOnTerminal(
        [] {
            const char* argv[] = {TESS_BINARY, nullptr};
            ::execv(TESS_BINARY, const_cast<char* const*>(argv));
            return 99;
        },
        "Always replace existing files", " ");
    EXPECT_EQ(r.exitStatus, 255);
    std::string rule;
    for (int i = 0; i < 100; ++i) rule += "\xE2\x94\x80";
    EXPECT_EQ(r.output.find(rule + std::string(39, ' ') + "Tessolith, version 0.9"), 0u)
        << r.output.substr(0, 400);
    // The short form's letters bright, the rest light grey, the argument names dark grey.
    EXPECT_NE(r.output.find("\x1b[97m-L\x1b[37mevel\x1b[90m <source> <target>"),
              std::string::npos);
    EXPECT_NE(r.output.find("\x1b[35G"), std::string::npos);  // the description column
}

TEST(Terminal, ProgramAsksToConfirmTheVerbosity) {
    const PtyResult r = runOnTerminal(
        [] {
            const char* argv[] = {TESS_BINARY, "-DV", "3", "-Q1", nullptr};
            ::execv(TESS_BINARY, const_cast<char* const*>(argv));
            return 99;
        },
        "[Yes/No]", "n");
    EXPECT_EQ(r.exitStatus, 255);  // no resources: undefined mode
    const std::string prompt = "DebugVerbose set to 3. Confirm";
    const std::string erase = "\x1b[1G" + std::string(prompt.size() + 7 + 4, ' ') + "\x1b[1G";
    EXPECT_NE(r.output.find(prompt + "? [Yes/No]" + erase), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Verbose set to "), std::string::npos);
    EXPECT_NE(r.output.find("Undefined mode"), std::string::npos);
}

} // namespace
