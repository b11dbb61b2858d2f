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

static int positionOf(const StringList& list, uint32_t index, int mode) {
    return (mode & ListIndex) ? static_cast<int>(index) : static_cast<int>(list.offsets[index]);
}

static int findIndex(const StringList& list, std::string_view text, int mode) {
    if (list.count == 0) return -1;
    if (!(mode & ListExact) && list.indexed) {
        auto it = list.lowerIndex.find(toLower(text));
        return it == list.lowerIndex.end() ? -1 : static_cast<int>(it->second);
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
    if (list.indexed) list.lowerIndex.emplace(toLower(copy), list.count - 1);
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
    list.lowerIndex.clear();
    list.byteLength = 0;
    list.count = 0;
}

void listIndexOn(StringList& list) {
    list.indexed = true;
    list.lowerIndex.clear();
    for (uint32_t i = 0; i < list.count; ++i) list.lowerIndex.emplace(toLower(entryAt(list, i)), i);
}
