#include "resources/rff.h"

#include <cstring>
#include <vector>

#include "resources/archives.h"
#include "resources/reslist.h"
#include "support/log.h"
#include "support/memreader.h"
#include "support/stringlist.h"

namespace {
namespace rff {
constexpr uint32_t headerSize = 16;
constexpr uint32_t recordSize = 48;
constexpr uint32_t recordOffset = 16;  // offset, size
constexpr uint32_t recordFlags = 32;
constexpr uint32_t recordExtension = 33;
constexpr uint32_t extensionSize = 3;
constexpr uint32_t recordName = 36;
constexpr uint32_t nameSize = 8;
constexpr uint8_t flagScrambled = 0x10;
}  // namespace rff

uint32_t u32At(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A zero-terminated field of at most `size` characters.
std::string fieldText(const uint8_t* p, uint32_t size) {
    const void* zero = std::memchr(p, 0, size);
    const size_t n = zero ? static_cast<const uint8_t*>(zero) - p : size;
    return std::string(reinterpret_cast<const char*>(p), n);
}
}  // namespace

int resLoadRff(ResList& list, const std::string& path) {
    uint64_t length = 0;
    if (archiveOpen(path, length) != 0) return -1;
    MemReader header;
    if (archiveRead(path, length, 0, rff::headerSize, header) != 0) return -1;
    if (header.size < 4 || std::memcmp(header.data.data(), "RFF\x1A", 4) != 0) {
        logPrint(0, "%s is not a RFF file", path);
        return -1;
    }
    memSkip(header, 4);
    uint16_t version = 0;
    memGetU16(header, version);
    if (version != 0x0200 && version != 0x0300 && version != 0x0301) {
        const std::string text =
            std::to_string(version >> 8) + "." + std::to_string(version & 0xFF);
        logPrint(0, "%s is version %s, expected 2.0, 3.0 or 3.1", path, text);
        return -1;
    }
    memSkip(header, 2);
    uint32_t dirOffset = 0, count = 0;
    memGetU32(header, dirOffset);
    memGetU32(header, count);
    if (count == 0) {
        logPrint(0, "%s is empty", path);
        return -1;
    }
    if (!archiveFits(length, dirOffset, count, rff::recordSize)) {
        logPrint(0, "%s is corrupted", path);
        return -1;
    }
    MemReader dirReader;
    if (archiveRead(path, length, dirOffset, uint64_t{count} * rff::recordSize, dirReader) != 0)
        return -1;
    std::vector<uint8_t>& dir = dirReader.data;
    const int64_t dirSize = static_cast<int64_t>(dir.size());
    if (version == 0x0300) xorBlock(dir.data(), dirSize, dirOffset, dirSize, 2);
    if (version == 0x0301) xorBlock(dir.data(), dirSize, 2 * int64_t{dirOffset}, dirSize, 2);

    resReserve(list, count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* rec = dir.data() + uint64_t{i} * rff::recordSize;
        const uint32_t offset = u32At(rec + rff::recordOffset);
        const uint32_t size = u32At(rec + rff::recordOffset + 4);
        // Version 2.0 never scrambles file data, whatever the record says.
        const bool scrambled = version != 0x0200 && (rec[rff::recordFlags] & rff::flagScrambled);
        const std::string name = fieldText(rec + rff::recordName, rff::nameSize) + "." +
                                 fieldText(rec + rff::recordExtension, rff::extensionSize);
        resAddEntry(list, path, toLower(trimBlanks(name)), size, offset,
                    static_cast<uint8_t>(EntryRff | (scrambled ? EntryScrambled : 0)));
    }
    return 0;
}
