#pragma once

#include "platform/foundation/Error.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::mediaservices {

inline constexpr const char* kJTRZipArchiveErrorDomain = "JTRZipArchiveErrorDomain";

enum class JTRZipArchiveError : int64_t {
    ReadFailed = 1,   // a file to add, or the archive, could not be read
    WriteFailed = 2,  // the archive, or an extracted file, could not be written
    EntryRefused = 3, // an entry would leave the destination, is a link, or comes twice
};

// A ZIP archive of regular files and folders: built from paths and written out, or read from
// a file and extracted. Links are neither stored nor extracted.
class JTRZipArchive {
public:
    JTRZipArchive() = default;
    // An archive to extract; none when the file cannot be opened or is no ZIP archive.
    static std::optional<JTRZipArchive> initWithContentsOfFile(const std::string& path);

    // Adds a file, or a folder with everything beneath it, under its own name at the top of
    // the archive. Read when the archive is written.
    void addFileAtPath(const std::string& path);
    // Writes the archive in one go: the file appears complete or not at all.
    bool writeToFileAtPath(const std::string& path, Error* error) const;

    // Extracts every entry beneath `destination` (made if missing). Stops at the first entry
    // that would land outside it, a link, or a name seen before.
    bool decompressToPath(const std::string& destination, Error* error) const;

private:
    std::vector<std::string> added_;
    std::string archivePath_;
};

} // namespace platform::mediaservices
