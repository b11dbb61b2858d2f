#pragma once
// The RFF reader: versions 2.0, 3.0 and 3.1, with the scrambled directories of 3.x.
#include <string>

struct ResList;

// Reads the 48-byte records at the directory offset, descrambles them (3.0: xorBlock from the
// directory offset, 3.1: from twice the offset, divisor 2; 2.0 is plain) and adds one entry per
// record: name "name.ext" trimmed and lower-cased, flags EntryRff, plus EntryScrambled when a 3.x
// record has bit 0x10 (resReadLump then descrambles the first 256 bytes).
// 0 = directory walked; -1 = failure, logged ("%s is not a RFF file", "%s is version %s,
// expected 2.0, 3.0 or 3.1", "%s is empty", "%s is corrupted" when the directory runs past the
// file, ...), nothing added.
[[nodiscard]] int resLoadRff(ResList& list, const std::string& path);
