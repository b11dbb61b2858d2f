#pragma once
// StringList: the system's one container of strings, packed one after the other in a byte
// buffer, each followed by a zero byte, addressed by index or by byte offset. Offsets never change
// once given out, so records may store the offset of a name while the list grows.
//
// Mode bits of listAdd and listFind:
//   1 (ListExact)   compare exactly; without it both sides are compared in lower case
//   2 (ListIndex)   positions are indices; without it they are byte offsets
//   4 (ListAppend)  listAdd only: append without looking for a duplicate
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum : int { ListExact = 1, ListIndex = 2, ListAppend = 4 };

struct StringList {
    std::string data;               // the strings, each followed by '\0'
    std::vector<uint32_t> offsets;  // byte offset of each string, in order
    uint32_t byteLength = 0;        // bytes used in data
    uint32_t count = 0;             // number of strings

    // Opt-in hash index of the lower-cased strings, so that case-insensitive lookups cost O(1)
    // expected instead of a scan; results are identical with and without it. Set `indexed`
    // before the first add (or call listIndexOn). Open addressing: each slot holds 0 (free) or
    // 1 + the index of the first string of one lower-cased form; the hash is computed over the
    // lower-cased bytes in place, so a lookup allocates nothing.
    bool indexed = false;
    std::vector<uint32_t> slots;
};

// The position of `text`: of the first equal string when the duplicate check finds one (nothing
// is added), else of the new string.
int listAdd(StringList& list, std::string_view text, int mode = 0);

// The position of the first equal string, or -1.
int listFind(const StringList& list, std::string_view text, int mode = 0);

// The string at `index`, or nullptr when out of range. The pointer is valid until the list grows.
const char* listGet(const StringList& list, int index);

// The string starting at byte `offset`, or nullptr when offset is not below the byte length.
// (An offset inside a string yields that string's tail, as the packed layout gives it.)
const char* listAtOffset(const StringList& list, int offset);

// Empties `list` and fills it with the blank-trimmed pieces of `text` cut at `separator`;
// empty inner pieces are kept, an empty last piece is not.
void listSplit(StringList& list, std::string_view text, char separator);

// Empties `destination` and makes it an exact copy of `source` (when source is non-empty).
void listCopy(StringList& destination, const StringList& source);

// Releases the storage; count and byte length become 0. The index setting is kept.
void listClear(StringList& list);

// Turns the hash index on (building it from the present strings).
void listIndexOn(StringList& list);

// Makes room in the index for `total` strings, so that adding up to that many does not rehash.
void listReserve(StringList& list, uint64_t total);

// Text helpers shared by every module: ASCII lower/upper case and blank (space) trimming.
std::string toLower(std::string_view s);
std::string toUpper(std::string_view s);
std::string trimBlanks(std::string_view s);
