/*
 * Lists an open directory in batches sized as if the entries were packed into a caller's buffer.
 * Each read pulls names from the directory stream, has describe gather their attributes, and stops
 * before the entry that would overflow the budget. The stream position is the state that carries
 * over between calls, so repeated reads continue where the last one ended.
 */
#include "platform/fs/BulkAttributes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::fs {

// Room an entry takes in the caller's buffer: fixed fields plus the name, 8-byte aligned.
static size_t packedSize(const BulkAttributeEntry& entry) {
    // Adding 7 and masking rounds up to a multiple of 8: a 5-character name needs 64 + 5 + 1 = 70
    // bytes and takes 72.
    return (64 + entry.name.size() + 1 + 7) & ~size_t(7);
}

static BulkObjectType objectTypeOf(mode_t mode) {
    if (S_ISREG(mode))
        return BulkObjectType::Regular;
    if (S_ISDIR(mode))
        return BulkObjectType::Directory;
    if (S_ISLNK(mode))
        return BulkObjectType::Symlink;
    return BulkObjectType::Other;
}

static int countEntries(int parentfd, const char* name, uint32_t* count) {
    int fd = openat(parentfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        int saved = errno;
        close(fd);
        return saved;
    }
    uint32_t n = 0;
    // readdir returns null both at the end and on failure; only errno tells them apart, so it is
    // cleared first.
    errno = 0;
    for (struct dirent* entry; (entry = readdir(dir));) {
        std::string_view entryName = entry->d_name;
        n += entryName != "." && entryName != "..";
    }
    int error = errno;
    closedir(dir);
    *count = n;
    return error;
}

BulkAttributeReader::BulkAttributeReader(int dirfd) {
    dir_ = fdopendir(dirfd);
    if (dir_)
        return;
    // A constructor cannot return the error, so it is kept for read to report. On success the
    // stream owns the descriptor instead.
    openError_ = errno;
    close(dirfd);
}

BulkAttributeReader::~BulkAttributeReader() {
    if (dir_)
        closedir(dir_);
}

// A failure here does not end the batch: the entry carries the error, and its returned bits tell
// which fields are filled. Links are described themselves, not their targets.
BulkAttributeEntry BulkAttributeReader::describe(const char* name) const {
    BulkAttributeEntry entry;
    entry.name = name;
    entry.returned = kBulkAttrName | kBulkAttrError;
    struct stat st;
    if (fstatat(dirfd(dir_), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        entry.error = errno;
        return entry;
    }
    entry.returned |= kBulkAttrObjectType | kBulkAttrFileID;
    entry.type = objectTypeOf(st.st_mode);
    entry.fileID = st.st_ino;
    if (entry.type == BulkObjectType::Directory) {
        entry.error = countEntries(dirfd(dir_), name, &entry.entryCount);
        if (entry.error == 0)
            entry.returned |= kBulkAttrEntryCount;
        return entry;
    }
    entry.returned |= kBulkAttrLinkCount | kBulkAttrAllocSize;
    entry.linkCount = uint32_t(st.st_nlink);
    entry.allocatedSize = uint64_t(st.st_blocks) * 512;
    return entry;
}

int BulkAttributeReader::read(std::vector<BulkAttributeEntry>& entries, size_t bufferSize) {
    entries.clear();
    if (!dir_) {
        errno = openError_;
        return -1;
    }
    size_t used = 0;
    for (;;) {
        // The position is taken before reading, so that an entry that does not fit can be put
        // back.
        long position = telldir(dir_);
        errno = 0;
        struct dirent* raw = readdir(dir_);
        if (!raw) {
            if (errno != 0 && entries.empty())
                return -1;
            break;
        }
        std::string_view name = raw->d_name;
        if (name == "." || name == "..")
            continue;
        BulkAttributeEntry entry = describe(raw->d_name);
        // The first entry is accepted whatever its size; otherwise a small buffer would yield 0,
        // which means the end. With 150 bytes and entries of 72, two fit (144) and the third would
        // make 216, so it waits.
        if (!entries.empty() && used + packedSize(entry) > bufferSize) {
            seekdir(dir_, position); // the next batch starts with it
            break;
        }
        used += packedSize(entry);
        entries.push_back(std::move(entry));
    }
    return int(entries.size());
}

} // namespace platform::fs
