#pragma once

#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::fs {

// Which attributes an entry holds.
inline constexpr uint32_t kBulkAttrError = 1u << 0;
inline constexpr uint32_t kBulkAttrName = 1u << 1;
inline constexpr uint32_t kBulkAttrObjectType = 1u << 2;
inline constexpr uint32_t kBulkAttrFileID = 1u << 3;
inline constexpr uint32_t kBulkAttrEntryCount = 1u << 4; // directories
inline constexpr uint32_t kBulkAttrLinkCount = 1u << 5;  // everything else
inline constexpr uint32_t kBulkAttrAllocSize = 1u << 6;  // everything else

enum class BulkObjectType { Regular, Directory, Symlink, Other };

struct BulkAttributeEntry {
    uint32_t returned = 0;
    int error = 0;
    std::string name;
    BulkObjectType type = BulkObjectType::Other;
    uint64_t fileID = 0;
    uint32_t entryCount = 0;
    uint32_t linkCount = 0;
    uint64_t allocatedSize = 0; // st_blocks * 512
};

// Reads a directory's entries with their attributes in batches, as the bulk attribute call
// does, without opening any file (a subdirectory is opened only to count its entries).
class BulkAttributeReader {
public:
    // Takes ownership of dirfd, an open directory.
    explicit BulkAttributeReader(int dirfd);
    ~BulkAttributeReader();
    BulkAttributeReader(const BulkAttributeReader&) = delete;
    BulkAttributeReader& operator=(const BulkAttributeReader&) = delete;

    // The next entries (never "." or ".."), as many as a buffer of bufferSize bytes would
    // hold: their count, 0 at the end, or -1 and errno.
    int read(std::vector<BulkAttributeEntry>& entries, size_t bufferSize);

private:
    BulkAttributeEntry describe(const char* name) const;

    DIR* dir_ = nullptr;
    int openError_ = 0;
};

} // namespace platform::fs
