#include "support/memreader.h"

#include <algorithm>
#include <cstring>

// Bytes that may be read: `size` as the record states it, never past the bytes actually held
// (a caller that set the fields by hand cannot make a read leave the block).
static uint32_t usableSize(const MemReader& reader) {
    return static_cast<uint32_t>(std::min<uint64_t>(reader.size, reader.data.size()));
}

static uint32_t remaining(const MemReader& reader) {
    const uint32_t size = usableSize(reader);
    return reader.cursor < size ? size - reader.cursor : 0;
}

void memSet(MemReader& reader, std::vector<uint8_t> bytes, std::string name, uint8_t flags) {
    memFree(reader);
    if (bytes.size() > UINT32_MAX) bytes.resize(UINT32_MAX);
    reader.size = static_cast<uint32_t>(bytes.size());
    reader.data = std::move(bytes);
    reader.name = std::move(name);
    reader.flags = flags;
    reader.cursor = 0;
}

bool memEmpty(const MemReader& reader) { return reader.data.empty() || reader.size == 0; }

// Bytes of the CR LF line at the cursor, the pair included; the rest of the block when no CR is
// directly followed by LF.
static uint32_t lineLength(const MemReader& reader) {
    const uint32_t left = remaining(reader);
    const uint8_t* p = reader.data.data() + reader.cursor;
    for (uint32_t i = 0; i + 1 < left; ++i)
        if (p[i] == '\r' && p[i + 1] == '\n') return i + 2;
    return left;
}

// How many bytes a read of `count` takes: clamped to the block, a line when it comes to 0.
static uint32_t takeCount(const MemReader& reader, uint32_t count) {
    count = std::min(count, remaining(reader));
    return count == 0 ? lineLength(reader) : count;
}

bool memRead(MemReader& reader, uint32_t& count, std::vector<uint8_t>& out) {
    if (memEmpty(reader)) return false;
    count = takeCount(reader, count);
    const uint8_t* p = reader.data.data() + reader.cursor;
    out.assign(p, p + count);
    out.push_back(0);
    reader.cursor += count;
    return true;
}

// A little-endian value of `width` bytes; missing high bytes read as 0. Reads in place instead
// of through a fresh buffer: the result is the same.
static bool getValue(MemReader& reader, uint32_t width, uint32_t& value) {
    if (memEmpty(reader)) return false;
    const uint32_t count = takeCount(reader, width);
    const uint32_t used = std::min(count, width);  // a line read at the end takes 0 bytes
    const uint8_t* p = reader.data.data() + reader.cursor;
    value = 0;
    for (uint32_t i = 0; i < used; ++i) value |= static_cast<uint32_t>(p[i]) << (8 * i);
    reader.cursor += count;
    return true;
}

void memGetU8(MemReader& reader, uint8_t& value) {
    uint32_t v;
    if (getValue(reader, 1, v)) value = static_cast<uint8_t>(v);
}

void memGetI8(MemReader& reader, int8_t& value) {
    uint32_t v;
    if (getValue(reader, 1, v)) value = static_cast<int8_t>(static_cast<uint8_t>(v));
}

void memGetU16(MemReader& reader, uint16_t& value) {
    uint32_t v;
    if (getValue(reader, 2, v)) value = static_cast<uint16_t>(v);
}

void memGetI16(MemReader& reader, int16_t& value) {
    uint32_t v;
    if (getValue(reader, 2, v)) value = static_cast<int16_t>(static_cast<uint16_t>(v));
}

void memGetU32(MemReader& reader, uint32_t& value) {
    uint32_t v;
    if (getValue(reader, 4, v)) value = v;
}

void memGetI32(MemReader& reader, int32_t& value) {
    uint32_t v;
    if (getValue(reader, 4, v)) value = static_cast<int32_t>(v);
}

// The bytes of a read as text, up to their first zero byte.
static void takeText(MemReader& reader, uint32_t count, std::string& text) {
    count = takeCount(reader, count);
    const char* p = reinterpret_cast<const char*>(reader.data.data()) + reader.cursor;
    const void* zero = std::memchr(p, 0, count);
    text.assign(p, zero ? static_cast<const char*>(zero) - p : count);
    reader.cursor += count;
}

void memReadString(MemReader& reader, std::string& text, uint32_t count) {
    if (memEmpty(reader)) return;
    takeText(reader, count, text);
}

void memReadInto(MemReader& reader, void* buffer, uint32_t& count) {
    if (memEmpty(reader) || count == 0) return;
    count = std::min(count, remaining(reader));
    if (count > 0) std::memcpy(buffer, reader.data.data() + reader.cursor, count);
    reader.cursor += count;
}

void memReadLine(MemReader& reader, std::string& text) {
    if (memEmpty(reader)) return;
    takeText(reader, 0, text);
    if (text.size() >= 2 && text[text.size() - 2] == '\r' && text.back() == '\n')
        text.resize(text.size() - 2);
}

bool memAtEnd(const MemReader& reader) { return reader.cursor >= usableSize(reader); }

void memSeek(MemReader& reader, uint32_t& position) {
    position = std::min(position, usableSize(reader));
    reader.cursor = position;
}

void memSkip(MemReader& reader, uint32_t count) {
    reader.cursor = static_cast<uint32_t>(
        std::min<uint64_t>(static_cast<uint64_t>(reader.cursor) + count, usableSize(reader)));
}

void memFree(MemReader& reader) {
    std::vector<uint8_t>().swap(reader.data);
    std::string().swap(reader.name);
    reader.size = 0;
    reader.cursor = 0;
    reader.flags = 0;
}
