#include "support/stringlist.h"

#include <algorithm>

std::string toLower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::string toUpper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string trimBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return std::string(s.substr(b, e - b));
}

static std::string_view entryAt(const StringList& list, uint32_t index) {
    const uint32_t start = list.offsets[index];
    const uint32_t end = index + 1 < list.count ? list.offsets[index + 1] - 1 : list.byteLength - 1;
    return std::string_view(list.data.data() + start, end - start);
}

static bool equalLower(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

static inline char lowerByte(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// FNV-1a over the lower-cased bytes.
static uint64_t lowerHash(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (char c : s) {
        h ^= static_cast<unsigned char>(lowerByte(c));
        h *= 1099511628211ull;
    }
    return h;
}

// Rebuilds the slot table with room for `total` strings at a load of at most one half.
static void rehash(StringList& list, uint64_t total) {
    size_t size = 16;
    while (size < 2 * total + 2) size *= 2;
    list.slots.assign(size, 0);
    const size_t mask = size - 1;
    for (uint32_t i = 0; i < list.count; ++i) {
        const std::string_view s = entryAt(list, i);
        size_t slot = static_cast<size_t>(lowerHash(s)) & mask;
        bool known = false;
        while (list.slots[slot] != 0) {
            if (equalLower(entryAt(list, list.slots[slot] - 1), s)) {
                known = true;  // a later string of the same lower-cased form: the first stays
                break;
            }
            slot = (slot + 1) & mask;
        }
        if (!known) list.slots[slot] = i + 1;
    }
}

// The slot of `text`'s lower-cased form: holding its first string, or the free slot for it.
static size_t slotOf(const StringList& list, std::string_view text) {
    const size_t mask = list.slots.size() - 1;
    size_t slot = static_cast<size_t>(lowerHash(text)) & mask;
    while (list.slots[slot] != 0 && !equalLower(entryAt(list, list.slots[slot] - 1), text))
        slot = (slot + 1) & mask;
    return slot;
}

static int positionOf(const StringList& list, uint32_t index, int mode) {
    return (mode & ListIndex) ? static_cast<int>(index) : static_cast<int>(list.offsets[index]);
}

static int findIndex(const StringList& list, std::string_view text, int mode) {
    if (list.count == 0) return -1;
    if (!(mode & ListExact) && list.indexed && !list.slots.empty()) {
        const uint32_t held = list.slots[slotOf(list, text)];
        return held == 0 ? -1 : static_cast<int>(held - 1);
    }
    for (uint32_t i = 0; i < list.count; ++i) {
        std::string_view s = entryAt(list, i);
        if ((mode & ListExact) ? s == text : equalLower(s, text)) return static_cast<int>(i);
    }
    return -1;
}

int listFind(const StringList& list, std::string_view text, int mode) {
    int i = findIndex(list, text, mode);
    return i < 0 ? -1 : positionOf(list, static_cast<uint32_t>(i), mode);
}

int listAdd(StringList& list, std::string_view text, int mode) {
    // A string stops at its first zero byte, as it would in the packed buffer.
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    if (!(mode & ListAppend)) {
        int i = findIndex(list, text, mode);
        if (i >= 0) return positionOf(list, static_cast<uint32_t>(i), mode);
    }
    const std::string copy(text);  // text may point into list.data, which may move
    const uint32_t offset = list.byteLength;
    list.data.append(copy);
    list.data.push_back('\0');
    list.offsets.push_back(offset);
    list.byteLength += static_cast<uint32_t>(copy.size()) + 1;
    list.count += 1;
    if (list.indexed) {
        if (2 * uint64_t{list.count} + 2 > list.slots.size()) {
            rehash(list, 2 * uint64_t{list.count});
        } else {
            const size_t slot = slotOf(list, copy);
            if (list.slots[slot] == 0) list.slots[slot] = list.count;
        }
    }
    return (mode & ListIndex) ? static_cast<int>(list.count - 1) : static_cast<int>(offset);
}

const char* listGet(const StringList& list, int index) {
    if (index < 0 || list.count == 0 || static_cast<uint32_t>(index) >= list.count) return nullptr;
    return list.data.data() + list.offsets[static_cast<uint32_t>(index)];
}

const char* listAtOffset(const StringList& list, int offset) {
    if (offset < 0 || list.count == 0 || static_cast<uint32_t>(offset) >= list.byteLength)
        return nullptr;
    return list.data.data() + offset;
}

void listSplit(StringList& list, std::string_view text, char separator) {
    listClear(list);
    std::string whole = trimBlanks(text);
    if (whole.empty()) return;
    std::string piece;
    for (char c : whole) {
        if (c == separator) {
            listAdd(list, trimBlanks(piece), ListAppend);
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    std::string last = trimBlanks(piece);
    if (!last.empty()) listAdd(list, last, ListAppend);
}

void listCopy(StringList& destination, const StringList& source) {
    listClear(destination);
    if (source.count == 0) return;
    const bool indexed = destination.indexed;
    destination = source;
    if (indexed && !source.indexed) listIndexOn(destination);
}

void listClear(StringList& list) {
    list.data.clear();
    list.data.shrink_to_fit();
    list.offsets.clear();
    list.offsets.shrink_to_fit();
    list.slots.clear();
    list.slots.shrink_to_fit();
    list.byteLength = 0;
    list.count = 0;
}

void listIndexOn(StringList& list) {
    list.indexed = true;
    rehash(list, list.count);
}

void listReserve(StringList& list, uint64_t total) {
    if (list.indexed && 2 * total + 2 > list.slots.size()) rehash(list, total);
}
