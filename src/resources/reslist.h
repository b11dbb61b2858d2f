#pragma once
// The resource directory: one flat list of named resources built from the working folder and the
// game archives. The first entry of a name wins; names compare case-insensitively.
#include <cstdint>
#include <string>
#include <vector>

#include "support/stringlist.h"

struct MemReader;

// Bits of ResEntry::entryFlags.
enum : uint8_t {
    EntryScrambled = 0x01,  // the first 256 bytes are XOR-scrambled (RFF)
    EntryGrp = 0x02,
    EntryPakWad = 0x04,
    EntryGob = 0x08,
    EntryRff = 0x10,
    EntryHexen = 0x20,      // lump of a Hexen-format map group
    EntryFlat = 0x40,
    EntryPatch = 0x80,
};

struct ResEntry {
    uint32_t nameRef = 0;       // pool reference of the name
    uint32_t containerRef = 0;  // pool reference of the container path (== nameRef: loose file)
    uint32_t offset = 0;
    uint32_t size = 0;
    uint8_t entryFlags = 0;
};

struct ResList {
    std::vector<ResEntry> entries;  // in the order added
    uint32_t count = 0;
    StringList pool;                // every entry name and container path, each once
    // Pool string index -> index of the entry of that name, -1 when the string names no entry
    // (a container path). One slot per pool string, kept by resAddEntry; with the pool's hash
    // index, adding and finding an entry costs O(1) expected.
    std::vector<int32_t> entryOfString;
};

// Builds the directory: the working folder's files, then the archives from last to first.
// 0 = at least one entry; -1 = empty (the directory has then been freed).
int resLoad(ResList& list, const StringList& archives);
int resScanFolder(ResList& list, const std::string& prefix);
int resAddArchive(ResList& list, const std::string& path);
// Adds one entry unless the name is already present.
void resAddEntry(ResList& list, const std::string& container, const std::string& name,
                 uint32_t size, uint32_t offset, uint8_t flags);
// Reads the named resource whole into `reader`. 0 = success, -1 = failure (logged, except for an
// entry of size 0).
[[nodiscard]] int resReadLump(ResList& list, const std::string& name, MemReader& reader);
bool resExists(const ResList& list, const std::string& name);
// Makes room for `more` entries (and their names in the pool's index) ahead of a directory walk,
// so the walk does not rehash. Readers call it with a record count already checked against the
// archive's length.
void resReserve(ResList& list, uint32_t more);
void resFree(ResList& list);

// XOR descrambler: byte i of the first `length` bytes ^= low 8 bits of (start + i) / divisor.
void xorBlock(uint8_t* buffer, int64_t size, int64_t start, int64_t length, int64_t divisor);
