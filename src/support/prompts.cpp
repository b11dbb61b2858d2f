#include "support/prompts.h"

#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "support/stringlist.h"

int askChoice(const std::string& prompt, const std::string& choicesIn) {
    const int startColumn = conColumn();
    std::string choices = choicesIn.empty() ? std::string("Yes/No") : choicesIn;
    if (choices.back() != '/') choices.push_back('/');

    // One key per answer: the lower-cased first letter of each "/"-separated choice.
    std::vector<char> keys;
    for (size_t at = 0; at < choices.size();) {
        keys.push_back(toLower(std::string_view(&choices[at], 1))[0]);
        const size_t slash = choices.find('/', at);
        at = slash == std::string::npos ? choices.size() : slash + 1;
    }

    const std::string shown = prompt + "? [" + choices.substr(0, choices.size() - 1) + "]";
    conWrite(shown);

    int answer = 0;
    while (answer == 0) {
        const int key = conReadKey();
        if (key < 0) {
            answer = 2;  // end of input: the answer that changes nothing at every call site
            break;
        }
        const char lower = toLower(std::string(1, static_cast<char>(key)))[0];
        for (size_t k = 0; k < keys.size(); ++k) {
            if (keys[k] == lower) {
                answer = static_cast<int>(k) + 1;
                break;
            }
        }
    }

    if (!conIsTerminal()) {
        // Piped output cannot be erased; end the question's line so what follows stays readable.
        conWrite("\n");
        return answer;
    }
    // Blank the question out and put the cursor back where it began. A question longer than the
    // rest of the line wrapped; go back up the rows it took.
    const int width = conWidth();
    const int blanks = static_cast<int>(prompt.size() + choices.size()) + 4;
    const int rowsShown = (startColumn - 1 + static_cast<int>(shown.size()) - 1) / width;
    const int rowsBlank = (startColumn - 1 + blanks - 1) / width;
    conCursorUp(rowsShown);
    conSetColumn(startColumn);
    conWrite(std::string(static_cast<size_t>(blanks), ' '));
    conCursorUp(rowsBlank);
    conSetColumn(startColumn);
    return answer;
}

int confirmReplace(const std::string& path, int& flags, int bit) {
    if (!fileExists(path)) return -1;
    if (flags & bit) return -1;
    switch (askChoice("\"" + path + "\" already exists, replace", "Yes/No/Always")) {
    case 1:
        return -1;
    case 3:
        flags |= bit;
        return -1;
    default:
        return 0;
    }
}

void makePath(const std::string& path) {
    // Normalise: parts between slashes and backslashes, blanks trimmed, "" and "." dropped, ".."
    // taking back the part before it. A leading slash keeps the path at the root.
    size_t first = 0;
    while (first < path.size() && path[first] == ' ') ++first;
    const bool rooted = first < path.size() && (path[first] == '/' || path[first] == '\\');
    std::vector<std::string> parts;
    std::string piece;
    auto takePiece = [&] {
        const std::string part = trimBlanks(piece);
        piece.clear();
        if (part.empty() || part == ".") return;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
                return;
            }
            if (rooted) return;  // the root's parent is the root
        }
        parts.push_back(part);
    };
    for (char c : path) {
        if (c == '/' || c == '\\')
            takePiece();
        else
            piece.push_back(c);
    }
    takePiece();

    std::string normal = rooted ? "/" : "";
    for (const std::string& part : parts) normal += part + "/";
    for (size_t slash = normal.find('/', 1); slash != std::string::npos;
         slash = normal.find('/', slash + 1)) {
        const std::string folder = normal.substr(0, slash);
        if (!folderExists(folder)) folderCreate(folder);  // failures show when a file is opened
    }
}
