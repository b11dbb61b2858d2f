#pragma once
// Test helpers of the resource tests.
//
// TempFolder: a fresh folder that is the working folder for the scope of one test (the resource
// directory scans the working folder), removed with everything in it afterwards. It holds one
// subfolder "arc" for archives that should not also show up as loose files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/archives.h"
#include "resources/reslist.h"

struct TempFolder {
    std::filesystem::path path;
    std::filesystem::path previous;

    TempFolder() {
        std::error_code ec;
        previous = std::filesystem::current_path(ec);
        std::string pattern =
            (std::filesystem::temp_directory_path(ec) / "tessres-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create " << pattern;
        path = pattern;
        std::filesystem::current_path(path, ec);
        if (ec) ADD_FAILURE() << "cannot enter " << pattern;
        std::filesystem::create_directory("arc", ec);  // for archives that are no loose files
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::current_path(previous, ec);
        std::filesystem::remove_all(path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Writes a file into the folder; returns its name (relative to the working folder).
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        EXPECT_EQ(writeFixtureFile(name, bytes), 0) << name;
        return name;
    }
};

// The directory's entries, one "name @offset size flags" line each (flags in hex), in order.
inline std::vector<std::string> entryLines(const ResList& list) {
    std::vector<std::string> lines;
    for (const ResEntry& e : list.entries) {
        char flags[8];
        std::snprintf(flags, sizeof flags, "%02x", e.entryFlags);
        lines.push_back(std::string(listAtOffset(list.pool, static_cast<int>(e.nameRef))) + " @" +
                        std::to_string(e.offset) + " " + std::to_string(e.size) + " " + flags);
    }
    return lines;
}
