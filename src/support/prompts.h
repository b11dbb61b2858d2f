#pragma once
// Prompts and output paths: the single-key choice prompt, the check before a file is
// overwritten, and the creation of the folders of an output path.
#include <string>

// Asks `prompt` + "? [" + choices + "]" and waits for a key matching the first letter of one of
// the "/"-separated choices (empty = "Yes/No"); returns its 1-based number. The prompt erases
// itself afterwards. At the end of input (no terminal, nothing left to read) it answers 2.
int askChoice(const std::string& prompt, const std::string& choices);

// Before writing `path`: -1 when the caller may write it, 0 when the caller must skip it. Asks
// Yes/No/Always when the file exists, unless `bit` is set in `flags`; Always sets it. The existing
// file is not deleted here: writers replace it through fileWriteAtomic (platform/files.h), so the
// old file goes only once its replacement is complete.
int confirmReplace(const std::string& path, int& flags, int bit);

// Creates every missing folder of `path` (which names a folder). A leading "/" keeps the root.
void makePath(const std::string& path);
