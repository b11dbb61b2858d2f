#pragma once
// The text console. On a terminal: ANSI colour codes for the 16 console colours, the terminal's
// width, cursor placement and raw (termios) key reads without echo. When the stream is not a
// terminal: plain text without any escape code, width 80, the cursor column tracked from what was
// printed, and keys read as bytes from standard input.
#include <string_view>

// 0..15, the classic console palette: 7 light grey, 8 dark grey, 15 bright white.
void conSetColour(int colour);

// Writes text at the cursor in the current colour.
void conWrite(std::string_view text);

// Columns of the console (80 when it is not a terminal).
int conWidth();

// The cursor's column, counted from 1, as tracked from the output.
int conColumn();

// Moves the cursor to `column` (from 1) of the current line. Without a terminal this is only
// possible forwards, by writing blanks.
void conSetColumn(int column);

// Waits for one key press without echo and returns its byte, or -1 at the end of input.
int conReadKey();

// True when standard output is a terminal.
bool conIsTerminal();

// Test hook: re-examine whether stdin/stdout are terminals (after they were redirected).
void conReset();
