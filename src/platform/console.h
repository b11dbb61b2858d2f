#pragma once
// The text console. On a terminal: ANSI colour codes for the 16 console colours, the terminal's
// width, cursor placement and raw (termios) key reads without echo. When the stream is not a
// terminal: plain text without any escape code, width 80, the cursor column tracked from what was
// printed, and keys read as bytes from standard input.
#include <string>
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

// Moves the cursor up `rows` lines (a terminal only; without one nothing happens).
void conCursorUp(int rows);

// Waits for one key press without echo and returns its byte, or -1 at the end of input.
int conReadKey();

// True when standard output is a terminal.
bool conIsTerminal();

// True when standard input is a terminal (a person can press a key).
bool conInputIsTerminal();

// Test hook: re-examine whether stdin/stdout are terminals (after they were redirected); also
// ends any capture and fed keys, and forgets the colour and the column.
void conReset();

// Test hook: while `sink` is set, every byte the console would print is appended to it instead,
// as for a stream that is not a terminal (no escape codes, width 80). nullptr ends the capture.
void conCapture(std::string* sink);

// Test hook: conReadKey returns these bytes one by one, then -1, instead of reading the input.
void conFeedKeys(std::string_view keys);
