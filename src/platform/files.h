#pragma once
// The file system, as the rest of the system uses it. No function throws.
#include <cstdint>
#include <string>
#include <vector>

// True when `path` names an existing regular file (folders do not count).
bool fileExists(const std::string& path);

// True when `path` names an existing folder.
bool folderExists(const std::string& path);

// Length of the file in bytes, or -1 when it cannot be opened.
int64_t fileLength(const std::string& path);

// Reads `size` bytes at `offset`. 0 on success, -1 when the file cannot be opened or is short.
int fileReadAt(const std::string& path, uint64_t offset, uint64_t size, std::vector<uint8_t>& out);

// Reads a whole file. 0 on success, -1 on failure.
int fileReadAll(const std::string& path, std::vector<uint8_t>& out);

// The regular files directly inside `folder` ("" = the working folder), names only, sorted.
std::vector<std::string> folderFiles(const std::string& folder);

// Creates one folder. True when it exists afterwards.
bool folderCreate(const std::string& path);

// Deletes a file. True when it is gone afterwards.
bool fileDelete(const std::string& path);

// Writes `bytes` to `path` through a temporary file beside it that is renamed over the target
// only once everything was written and closed; on failure no file is left under either name, and
// an interrupt, terminate, hang-up or quit signal during the write removes the temporary file
// before the signal takes its default action. A device or a pipe under the target name
// (/dev/null, a FIFO) is written into directly instead of being replaced.
// 0 on success, -1 when the temporary file (or the device) cannot be opened, -2 when writing or
// renaming failed.
int fileWriteAtomic(const std::string& path, const std::string& bytes);
