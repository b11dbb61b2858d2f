#pragma once
// The GRP (and DAT), PAK and GOB readers, and the opening steps that every archive reader shares.
// A reader validates the archive's header and directory against the file's length, then adds one
// directory entry per stored file with resAddEntry; it reads no file data. Every message is a
// plain level-0 line naming the archive, and a reader that fails adds nothing.
#include <cstdint>
#include <string>

struct ResList;
struct MemReader;

// GRP and DAT: "KenSilverman", count, 16-byte records (12-byte name, size); the data follows the
// directory back to back. Entries: name trimmed and lower-cased, flags EntryGrp.
// 0 = directory walked, -1 = failure (logged).
[[nodiscard]] int resLoadGrp(ResList& list, const std::string& path);

// PAK: "PACK", directory offset and length; 64-byte records (56-byte name, offset, size). Entries:
// name trimmed and lower-cased ("/" kept), flags EntryPakWad. 0 / -1 as above.
[[nodiscard]] int resLoadPak(ResList& list, const std::string& path);

// GOB: "GOB\x0A", directory offset; there a count and 21-byte records (offset, size, 13-byte
// name). Entries: name trimmed and lower-cased, flags EntryGob. 0 / -1 as above.
[[nodiscard]] int resLoadGob(ResList& list, const std::string& path);

// The opening steps of every reader: "%s no found" when `path` is no file, "Unable to open %s
// (read)" when it cannot be read, "%s is empty" when it has no bytes. On 0, `length` holds the
// file's length.
[[nodiscard]] int archiveOpen(const std::string& path, uint64_t& length);

// Fills `reader` with the bytes [offset, offset + size) of the archive, clamped to its `length`
// (a header read from a file shorter than the header yields the bytes there are). 0 on success;
// -1, logged as "Unable to open %s (read)", when the read fails.
[[nodiscard]] int archiveRead(const std::string& path, uint64_t length, uint64_t offset,
                              uint64_t size, MemReader& reader);

// True when `count` records of `recordSize` bytes from `offset` lie inside a file of `length`
// bytes; computed in 64 bits, so no count overflows it.
bool archiveFits(uint64_t length, uint64_t offset, uint64_t count, uint64_t recordSize);
