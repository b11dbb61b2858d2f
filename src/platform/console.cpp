#include "platform/console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct ConsoleState {
    bool probed = false;
    bool outTerminal = false;
    bool inTerminal = false;
    int colour = -1;          // last colour sent to the terminal; -1 unknown
    int column = 1;           // tracked cursor column, from 1
    int width = 80;           // terminal width as last asked, for tracking line wraps
    bool resetAtExit = false; // an exit handler puts the terminal colours back
    std::string* capture = nullptr;
    bool feeding = false;
    std::string fed;          // keys of conFeedKeys not yet read
    size_t fedPos = 0;
    std::string pending;      // bytes of one terminal read not yet handed out
    size_t pendingPos = 0;
};

ConsoleState gCon;

void probe() {
    if (gCon.probed) return;
    gCon.probed = true;
    gCon.outTerminal = ::isatty(STDOUT_FILENO) == 1;
    gCon.inTerminal = ::isatty(STDIN_FILENO) == 1;
    if (gCon.outTerminal) conWidth();
}

bool escapes() {
    probe();
    return gCon.capture == nullptr && gCon.outTerminal;
}

void rawWrite(std::string_view text) {
    if (gCon.capture != nullptr) {
        gCon.capture->append(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (text.find('\n') != std::string_view::npos) std::fflush(stdout);
}

void resetColours() {
    std::fputs("\x1b[0m", stdout);
    std::fflush(stdout);
}

// Keeps the tracked column in step with printed text. UTF-8 continuation bytes take no column.
// On a terminal a full line wraps when the next character comes (the terminal's pending wrap).
void track(std::string_view text, int width, bool wraps) {
    for (unsigned char c : text) {
        if (c == '\n' || c == '\r') {
            gCon.column = 1;
        } else if (c == '\b') {
            if (gCon.column > 1) --gCon.column;
        } else if (c == '\t') {
            gCon.column = ((gCon.column - 1) / 8 + 1) * 8 + 1;
        } else if ((c & 0xC0) != 0x80 && c >= 0x20) {
            if (wraps && gCon.column > width) gCon.column = 1;
            ++gCon.column;
        }
    }
}

// The terminal settings to restore after a raw key read, also from a signal handler.
termios gSavedTermios;
volatile sig_atomic_t gRawActive = 0;

extern "C" void restoreOnSignal(int sig) {
    if (gRawActive) ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTermios);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

int readTerminalKey() {
    if (gCon.pendingPos < gCon.pending.size())
        return static_cast<unsigned char>(gCon.pending[gCon.pendingPos++]);
    termios raw{};
    if (::tcgetattr(STDIN_FILENO, &gSavedTermios) != 0) return -1;
    raw = gSavedTermios;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    struct sigaction old[4] {};
    struct sigaction act {};
    act.sa_handler = restoreOnSignal;
    sigemptyset(&act.sa_mask);
    for (int i = 0; i < 4; ++i) ::sigaction(kSignals[i], &act, &old[i]);
    // Raw mode goes on before the output is flushed, so a key typed as soon as the question
    // appears is neither echoed nor held back for a line end.
    gRawActive = 1;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    std::fflush(stdout);
    char buf[32];
    ssize_t got;
    do {
        got = ::read(STDIN_FILENO, buf, sizeof buf);
    } while (got < 0 && errno == EINTR);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTermios);
    gRawActive = 0;
    for (int i = 0; i < 4; ++i) ::sigaction(kSignals[i], &old[i], nullptr);
    if (got <= 0) return -1;
    // An escape sequence (arrow and function keys) arrives in one read: it counts as the one key
    // ESC, so that its letters ("\x1b[A") cannot answer a question. Other bytes of the same read
    // (typed ahead or pasted) are kept for the next calls.
    if (buf[0] == 0x1b) return 0x1b;
    gCon.pending.assign(buf + 1, static_cast<size_t>(got - 1));
    gCon.pendingPos = 0;
    return static_cast<unsigned char>(buf[0]);
}

} // namespace

void conSetColour(int colour) {
    if (colour < 0 || colour > 15 || !escapes() || colour == gCon.colour) return;
    // Console palette order (blue before red) to ANSI order (red before blue).
    static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int code = (colour < 8 ? 30 : 90) + ansi[colour & 7];
    if (!gCon.resetAtExit) {
        gCon.resetAtExit = true;
        std::atexit(resetColours);
    }
    gCon.colour = colour;
    rawWrite("\x1b[" + std::to_string(code) + "m");
}

void conWrite(std::string_view text) {
    if (text.empty()) return;
    const bool term = escapes();
    track(text, gCon.width, term);
    rawWrite(text);
}

int conWidth() {
    if (!escapes()) return 80;
    winsize ws{};
    gCon.width = ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
    return gCon.width;
}

int conColumn() { return gCon.column; }

void conSetColumn(int column) {
    if (column < 1) column = 1;
    if (escapes()) {
        const int width = conWidth();
        if (column > width) column = width;
        gCon.column = column;
        rawWrite("\x1b[" + std::to_string(column) + "G");
        return;
    }
    if (column > gCon.column) conWrite(std::string(static_cast<size_t>(column - gCon.column), ' '));
}

void conCursorUp(int rows) {
    if (rows > 0 && escapes()) rawWrite("\x1b[" + std::to_string(rows) + "A");
}

int conReadKey() {
    if (gCon.feeding) {
        if (gCon.fedPos >= gCon.fed.size()) return -1;
        return static_cast<unsigned char>(gCon.fed[gCon.fedPos++]);
    }
    probe();
    if (gCon.inTerminal) return readTerminalKey();  // flushes once raw mode is on
    std::fflush(stdout);
    unsigned char c = 0;
    ssize_t got;
    do {
        got = ::read(STDIN_FILENO, &c, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 ? c : -1;
}

bool conIsTerminal() { return escapes(); }

bool conInputIsTerminal() {
    probe();
    return gCon.feeding || gCon.inTerminal;
}

void conReset() {
    std::fflush(stdout);
    const bool resetAtExit = gCon.resetAtExit;
    gCon = ConsoleState{};
    gCon.resetAtExit = resetAtExit;
}

void conCapture(std::string* sink) {
    gCon.capture = sink;
    gCon.column = 1;
}

void conFeedKeys(std::string_view keys) {
    gCon.feeding = true;
    gCon.fed.assign(keys);
    gCon.fedPos = 0;
}
