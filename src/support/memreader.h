#pragma once
// MemReader: one resource held whole in memory with a read cursor. Every read is little-endian
// and clamped to the block: a short resource yields shorter data (missing high bytes read as 0),
// never a read outside the block. No operation reports an error; decoders compare counts,
// the cursor or memAtEnd with what they expected.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct MemReader {
    std::vector<uint8_t> data;  // the resource's bytes
    std::string name;           // the resource's name in the resource directory
    uint32_t size = 0;          // bytes in data
    uint32_t cursor = 0;        // next byte to read, 0 <= cursor <= size
    uint8_t flags = 0;          // entry flags of the resource (resources/reslist.h)
};

// Fills a reader from bytes (cursor 0). For tests and for callers that already hold the bytes.
void memSet(MemReader& reader, std::vector<uint8_t> bytes, std::string name = {}, uint8_t flags = 0);

// True when the reader holds no data.
bool memEmpty(const MemReader& reader);

// The next `count` bytes (clamped; count 0 reads one CR LF line, the pair included) followed by
// a zero byte; `count` receives the number taken. False, and nothing changes, for an empty reader.
bool memRead(MemReader& reader, uint32_t& count, std::vector<uint8_t>& out);

void memGetU8(MemReader& reader, uint8_t& value);
void memGetI8(MemReader& reader, int8_t& value);
void memGetU16(MemReader& reader, uint16_t& value);
void memGetI16(MemReader& reader, int16_t& value);
void memGetU32(MemReader& reader, uint32_t& value);
void memGetI32(MemReader& reader, int32_t& value);

// The next `count` bytes as text, up to their first zero byte (an 8-byte name field gives the bare
// name). Unchanged for an empty reader.
void memReadString(MemReader& reader, std::string& text, uint32_t count);

// Copies the next `count` bytes (clamped) into `buffer`; `count` receives the number copied.
void memReadInto(MemReader& reader, void* buffer, uint32_t& count);

// The next CR LF line without its CR LF (a lone LF is an ordinary byte).
void memReadLine(MemReader& reader, std::string& text);

bool memAtEnd(const MemReader& reader);

// cursor = position clamped to size; `position` receives the clamped value.
void memSeek(MemReader& reader, uint32_t& position);

// cursor += count, stopping at size.
void memSkip(MemReader& reader, uint32_t count);

// Releases data and name; size, cursor and flags become 0.
void memFree(MemReader& reader);

// Bytes of a reader that may be addressed: its stated size, never past the bytes it holds.
inline uint32_t memHeldSize(const MemReader& reader) {
    return static_cast<uint32_t>(std::min<uint64_t>(reader.size, reader.data.size()));
}

// Little-endian values at a position the caller has checked against memHeldSize; the cursor
// does not move.
inline int16_t memI16At(const MemReader& r, uint64_t at) {
    return static_cast<int16_t>(r.data[at] | (r.data[at + 1] << 8));
}
inline int32_t memI32At(const MemReader& r, uint64_t at) {
    return static_cast<int32_t>(uint32_t{r.data[at]} | (uint32_t{r.data[at + 1]} << 8) |
                                (uint32_t{r.data[at + 2]} << 16) | (uint32_t{r.data[at + 3]} << 24));
}
