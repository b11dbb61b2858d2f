#include "resources/archives.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "resources/reslist.h"
#include "support/log.h"
#include "support/memreader.h"
#include "support/stringlist.h"

namespace {
namespace grp {
constexpr char signature[] = "KenSilverman";
constexpr uint32_t signatureSize = 12;
constexpr uint32_t headerSize = 16;
constexpr uint32_t recordSize = 16;
constexpr uint32_t nameSize = 12;
}  // namespace grp

namespace pak {
constexpr uint32_t magic = 0x4B434150;  // "PACK"
constexpr uint32_t headerSize = 12;
constexpr uint32_t recordSize = 64;
constexpr uint32_t nameSize = 56;
}  // namespace pak

namespace gob {
constexpr uint32_t magic = 0x0A424F47;  // "GOB\x0A"
constexpr uint32_t headerSize = 8;
constexpr uint32_t recordSize = 21;
constexpr uint32_t nameSize = 13;
}  // namespace gob
}  // namespace

int archiveOpen(const std::string& path, uint64_t& length) {
    if (!fileExists(path)) {
        logPrint(0, "%s no found", path);
        return -1;
    }
    const int64_t n = fileLength(path);
    if (n < 0) {
        logPrint(0, "Unable to open %s (read)", path);
        return -1;
    }
    if (n == 0) {
        logPrint(0, "%s is empty", path);
        return -1;
    }
    length = static_cast<uint64_t>(n);
    return 0;
}

int archiveRead(const std::string& path, uint64_t length, uint64_t offset, uint64_t size,
                MemReader& reader) {
    memFree(reader);
    const uint64_t take = offset >= length ? 0 : std::min(size, length - offset);
    std::vector<uint8_t> bytes;
    if (take > 0 && fileReadAt(path, offset, take, bytes) != 0) {
        logPrint(0, "Unable to open %s (read)", path);
        return -1;
    }
    memSet(reader, std::move(bytes), path);
    return 0;
}

bool archiveFits(uint64_t length, uint64_t offset, uint64_t count, uint64_t recordSize) {
    // count and recordSize come from 32-bit fields, so the product stays far below 2^64.
    return offset <= length && count * recordSize <= length - offset;
}

static uint32_t getU32(MemReader& reader) {
    uint32_t v = 0;
    memGetU32(reader, v);
    return v;
}

int resLoadGrp(ResList& list, const std::string& path) {
    uint64_t length = 0;
    if (archiveOpen(path, length) != 0) return -1;
    MemReader header;
    if (archiveRead(path, length, 0, grp::headerSize, header) != 0) return -1;
    if (header.size < grp::signatureSize ||
        std::memcmp(header.data.data(), grp::signature, grp::signatureSize) != 0) {
        logPrint(0, "%s is not a GRP file", path);
        return -1;
    }
    memSkip(header, grp::signatureSize);
    const uint32_t count = getU32(header);
    if (count == 0) {
        logPrint(0, "%s is empty", path);
        return -1;
    }
    // The directory must lie inside the file before a single record is trusted.
    if (!archiveFits(length, grp::headerSize, count, grp::recordSize)) {
        logPrint(0, "%s is corrupted", path);
        return -1;
    }
    MemReader dir;
    if (archiveRead(path, length, grp::headerSize, uint64_t{count} * grp::recordSize, dir) != 0)
        return -1;
    resReserve(list, count);
    uint64_t position = grp::headerSize + uint64_t{count} * grp::recordSize;
    std::string name;
    for (uint32_t i = 0; i < count; ++i) {
        name.clear();
        memReadString(dir, name, grp::nameSize);
        const uint32_t size = getU32(dir);
        // A running position past 32 bits cannot be stored; saturated, it is reported as out of
        // bounds when the entry is read.
        const uint32_t offset = static_cast<uint32_t>(std::min<uint64_t>(position, UINT32_MAX));
        resAddEntry(list, path, toLower(trimBlanks(name)), size, offset, EntryGrp);
        position += size;
    }
    return 0;
}

int resLoadPak(ResList& list, const std::string& path) {
    uint64_t length = 0;
    if (archiveOpen(path, length) != 0) return -1;
    MemReader header;
    if (archiveRead(path, length, 0, pak::headerSize, header) != 0) return -1;
    if (getU32(header) != pak::magic) {
        logPrint(0, "%s is not a PAK file", path);
        return -1;
    }
    const uint32_t dirOffset = getU32(header);
    if (dirOffset < pak::headerSize) {
        logPrint(0, "%s is corrupted", path);
        return -1;
    }
    const uint32_t dirLength = getU32(header);
    if (dirLength == 0) {
        logPrint(0, "%s is empty", path);
        return -1;
    }
    if (dirLength % pak::recordSize != 0 || !archiveFits(length, dirOffset, dirLength, 1)) {
        logPrint(0, "%s is corrupted", path);
        return -1;
    }
    MemReader dir;
    if (archiveRead(path, length, dirOffset, dirLength, dir) != 0) return -1;
    resReserve(list, dirLength / pak::recordSize);
    std::string name;
    for (uint32_t i = 0; i < dirLength / pak::recordSize; ++i) {
        name.clear();
        memReadString(dir, name, pak::nameSize);
        const uint32_t offset = getU32(dir);
        const uint32_t size = getU32(dir);
        resAddEntry(list, path, toLower(trimBlanks(name)), size, offset, EntryPakWad);
    }
    return 0;
}

int resLoadGob(ResList& list, const std::string& path) {
    uint64_t length = 0;
    if (archiveOpen(path, length) != 0) return -1;
    MemReader header;
    if (archiveRead(path, length, 0, gob::headerSize, header) != 0) return -1;
    if (getU32(header) != gob::magic) {
        logPrint(0, "%s is not a GOB file", path);
        return -1;
    }
    const uint32_t dirOffset = getU32(header);
    // The count itself must be inside the file too.
    if (dirOffset < gob::headerSize || !archiveFits(length, dirOffset, 1, 4)) {
        logPrint(0, "%s is corrupted", path);
        return -1;
    }
    MemReader countReader;
    if (archiveRead(path, length, dirOffset, 4, countReader) != 0) return -1;
    const uint32_t count = getU32(countReader);
    if (count == 0) {
        logPrint(0, "%s is empty", path);
        return -1;
    }
    if (!archiveFits(length, uint64_t{dirOffset} + 4, count, gob::recordSize)) {
        logPrint(0, "%s is corrupted", path);
        return -1;
    }
    MemReader dir;
    if (archiveRead(path, length, uint64_t{dirOffset} + 4, uint64_t{count} * gob::recordSize,
                    dir) != 0)
        return -1;
    resReserve(list, count);
    std::string name;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = getU32(dir);
        const uint32_t size = getU32(dir);
        name.clear();
        memReadString(dir, name, gob::nameSize);
        resAddEntry(list, path, toLower(trimBlanks(name)), size, offset, EntryGob);
    }
    return 0;
}
