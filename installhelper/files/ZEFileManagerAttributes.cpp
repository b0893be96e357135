/*
 * Keeps an install's bookkeeping in extended attributes on the bundle itself and adds up the disk
 * space of a directory tree. The attribute calls are the "l" variants, so a bundle path ending in
 * a symbolic link is read or marked as the link, not as its target. Setters and getters pair up by
 * attribute name and share no other state; a failure goes through the caller's Error with the
 * POSIX error underneath where a system call failed. A missing install type is an ordinary answer,
 * while a missing unique install ID is an error. The disk usage walk has no error result: it logs
 * what it can't read and carries on.
 */
#include "installhelper/files/ZEFileManager.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <unordered_set>

#include "installhelper/files/ZEFileManagerErrors.h"
#include "platform/fs/BulkAttributes.h"

namespace installhelper {

using files::fail;
using platform::Error;

// `format` must take exactly two %s, first the path and then the error text. `errnum` arrives by
// value, so the caller's errno is captured before anything here can change it.
static Error genericFailure(const char* function, int line, int errnum, const char* format,
                            const std::string& path) {
    Error underlying = files::posixError(function, line, errnum, "%s", std::strerror(errnum));
    return _CreateAndLogError(function, line, ZEInstallerErrorDomain, kZEErrorGeneric,
                              &underlying, nullptr, format, path, std::strerror(errnum));
}

// True just when the attribute holds exactly four bytes; their content isn't looked at. A longer
// value makes the call fail with ERANGE and a shorter one returns its smaller length, so both give
// false, as does a missing attribute or bundle.
bool ZEFileManager::bundleAtURLIsPlaceholder(const FileURL& bundle) const {
    char value[4];
    return ::lgetxattr(bundle.path().c_str(), kZEPlaceholderAttribute, value, sizeof value) == 4;
}

bool ZEFileManager::setInstallType(uint64_t installType, const FileURL& bundle,
                                   Error* error) const {
    static constexpr const char* kFn = "-[ZEFileManager setInstallType:onBundle:error:]";
    // The integer's eight bytes are stored raw in the machine's byte order, which is what
    // installTypeForBundle reads back. Flags of 0 create the attribute or replace an existing one.
    if (::lsetxattr(bundle.path().c_str(), kZEInstallTypeAttribute, &installType,
                    sizeof installType, 0) == 0)
        return true;
    return fail(error, genericFailure(kFn, __LINE__, errno, "Could't set installType EA on \"%s\": %s",
                                      bundle.path()));
}

std::optional<uint64_t> ZEFileManager::installTypeForBundle(const FileURL& bundle,
                                                            Error* error) const {
    static constexpr const char* kFn = "-[ZEFileManager installTypeForBundle:error:]";
    uint64_t value = 0;
    ssize_t got = ::lgetxattr(bundle.path().c_str(), kZEInstallTypeAttribute, &value, sizeof value);
    if (got == ssize_t(sizeof value))
        return value;
    // No attribute means type 0 with no error set, so callers can't tell a bundle that was never
    // marked from one marked 0. An empty optional is kept for real failures.
    if (got < 0 && errno == ENODATA)
        return 0;
    // Here `got` is 0 to 7, a value too short for the type. A 4-byte attribute, for example, is
    // reported as "returned 4 (expected 8)" rather than used half filled. errno means nothing in
    // this case, so there is no underlying error.
    if (got >= 0) {
        fail(error, _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorGeneric,
                                       nullptr, nullptr,
                                       "getxattr for installType EA on %s returned %zd (expected %zu)",
                                       bundle.path(), got, sizeof value));
        return std::nullopt;
    }
    // ERANGE: a longer value than the type's.
    fail(error, genericFailure(kFn, __LINE__, errno, "Couldn't get installType EA from \"%s\": %s",
                               bundle.path()));
    return std::nullopt;
}

bool ZEFileManager::setUniqueInstallID(const std::optional<std::string>& installID,
                                       const FileURL& bundle, Error* error) const {
    static constexpr const char* kFn = "-[ZEFileManager setUniqueInstallID:onBundle:error:]";
    // An empty ID is refused before the file system is touched, which lets the getter treat a
    // zero-length attribute as an error.
    if (!installID || installID->empty())
        return fail(error, _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain,
                                              kZEErrorGeneric, nullptr, nullptr,
                                              "Attempted to set a zero-length or nil install ID on \"%s\"",
                                              bundle.path()));
    if (::lsetxattr(bundle.path().c_str(), kZEUniqueInstallIDAttribute, installID->data(),
                    installID->size(), 0) == 0)
        return true;
    return fail(error, genericFailure(kFn, __LINE__, errno,
                                      "Could't set unique install ID EA on \"%s\": %s",
                                      bundle.path()));
}

std::optional<std::string> ZEFileManager::uniqueInstallIDForBundle(const FileURL& bundle,
                                                                   Error* error) const {
    static constexpr const char* kFn = "-[ZEFileManager uniqueInstallIDForBundle:error:]";
    const char* path = bundle.path().c_str();
    // Shared by both reads below, since the attribute can disappear between the size query and the
    // fetch. Unlike the other failures, this one is a plain POSIX ENODATA error, so a caller can
    // recognise absence by its code.
    auto absent = [&] {
        fail(error, files::posixError(kFn, __LINE__, ENODATA, "Attr named %s not present on %@",
                                      kZEUniqueInstallIDAttribute, bundle.path()));
        return std::nullopt;
    };
    // A null buffer of size 0 asks for the value's length without copying it. The tests that
    // follow make no calls before errno is used, so it still belongs to this query.
    ssize_t size = ::lgetxattr(path, kZEUniqueInstallIDAttribute, nullptr, 0);
    if (size < 0 && errno == ENODATA)
        return absent();
    if (size == 0) {
        fail(error, _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorGeneric,
                                       nullptr, nullptr, "Got zero length for %s EA on \"%s\"",
                                       kZEUniqueInstallIDAttribute, bundle.path()));
        return std::nullopt;
    }
    if (size < 0) {
        fail(error, genericFailure(kFn, __LINE__, errno,
                                   "Couldn't get unique install ID EA from \"%s\": %s", bundle.path()));
        return std::nullopt;
    }
    // One byte more than reported, so that growth between the two calls shows. With a reported
    // size of 36 the buffer is 37: a value now 37 long comes back as 37 and fails the comparison
    // below, and a longer one fails with ERANGE instead of being cut.
    std::string value(size_t(size) + 1, '\0');
    ssize_t got = ::lgetxattr(path, kZEUniqueInstallIDAttribute, value.data(), value.size());
    if (got < 0 && errno == ENODATA)
        return absent();
    if (got < 0) {
        fail(error, genericFailure(kFn, __LINE__, errno,
                                   "Couldn't get unique install ID EA from \"%s\": %s", bundle.path()));
        return std::nullopt;
    }
    if (got != size) {
        fail(error, _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorGeneric,
                                       nullptr, nullptr,
                                       "getxattr for unique install ID EA on %s returned %zd (expected %zu)",
                                       bundle.path(), got, size_t(size)));
        return std::nullopt;
    }
    // Drops the spare byte, which would otherwise stay as a trailing NUL in the ID.
    value.resize(size_t(got));
    return value;
}

// Walks breadth first with a queue of directory paths instead of recursion, so depth costs no
// stack. The result is a sum of allocated sizes, not file lengths, and leaves out whatever
// couldn't be read. A URL naming a regular file gives 0, because the open below demands a
// directory.
uint64_t ZEFileManager::diskUsageForURL(const FileURL& url) const {
    static constexpr const char* kFn = "-[ZEFileManager diskUsageForURL:]";
    static constexpr size_t kBufferBytes = 32768;
    if (url.isNull() || url.path().empty()) {
        ZELog(kZELogLevelError, kFn, "Failed to get path to url %@", url.path());
        return 0;
    }
    std::deque<std::string> queue{url.path()};
    // IDs of the multiply linked files already counted, kept for the whole walk because the names
    // of one file may lie in different directories.
    std::unordered_set<uint64_t> seen;
    std::vector<platform::fs::BulkAttributeEntry> entries;
    uint64_t total = 0;
    while (!queue.empty()) {
        std::string directory = std::move(queue.front());
        queue.pop_front();
        // O_NOFOLLOW keeps the walk from leaving the tree if a queued directory has been replaced
        // by a link; it also refuses a starting path that is itself a link. Either way the
        // directory is logged and skipped.
        int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            ZELog(kZELogLevelError, kFn, "Failed to open directory %@ : %s", directory,
                  std::strerror(errno));
            continue;
        }
        platform::fs::BulkAttributeReader reader(fd);
        // Counts entries across all batches of this directory, failed ones included, to give the
        // log messages a position.
        uint64_t index = 0;
        for (;;) {
            int count = reader.read(entries, kBufferBytes);
            if (count < 0) {
                ZELog(kZELogLevelError, kFn, "getattrlistbulk on entry %llu in %@ returned error %s",
                      (unsigned long long)index, directory, std::strerror(errno));
                // Leaves this directory but keeps what it has added so far; the queue goes on.
                break;
            }
            if (count == 0)
                break;
            for (const auto& entry : entries) {
                ++index;
                if (entry.error != 0) {
                    ZELog(kZELogLevelError, kFn, "Got error %s while processing entry %llu in %@",
                          std::strerror(entry.error), (unsigned long long)index, directory);
                    continue;
                }
                if (entry.type == platform::fs::BulkObjectType::Directory) {
                    // An empty directory has nothing to add, so it isn't worth an open.
                    if (entry.entryCount == 0) {
                        ZELog(kZELogLevelDebug, kFn, "skipping empty directory at %@/%s",
                              directory, entry.name);
                    } else if (entry.name.empty()) {
                        ZELog(kZELogLevelError, kFn,
                              "Failed to get name for directory item %llu in %@; not counting "
                              "its children",
                              (unsigned long long)index, directory);
                    } else {
                        queue.push_back(directory + "/" + entry.name);
                    }
                    // The space a directory itself occupies is never added, only that of the
                    // entries beneath it.
                    continue;
                }
                // Files with a single name skip the set, which keeps it small. A 4096-byte file
                // with three names in the tree adds 4096 once: the first insert succeeds and the
                // other two don't. Names outside the tree make no difference to that.
                if (entry.linkCount <= 1) {
                    total += entry.allocatedSize;
                } else if (seen.insert(entry.fileID).second) {
                    total += entry.allocatedSize;
                } else {
                    ZELog(kZELogLevelDebug, kFn, "Skipping hardlinked file at %@/%s", directory,
                          entry.name);
                }
            }
        }
    }
    return total;
}

} // namespace installhelper
