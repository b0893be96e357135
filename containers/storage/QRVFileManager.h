#pragma once

#include "containers/storage/QRVDirectoryHandle.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/fs/FileURL.h"
#include "platform/fs/ProtectionClass.h"

#include <cstdint>
#include <fts.h>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace crated {

using platform::fs::FileURL;

// The class of no protection class: a make-directory call with it sets none.
inline constexpr int32_t kQRVNoProtectionClass = -1;
// The owner that leaves owner and group as they are.
inline constexpr uint32_t kQRVUnchangedOwner = 0;

// One item of a walk. accessPath reaches the item through a descriptor the walk holds: a
// directory through its own, anything else through its parent's with its name last, so a
// call that does not follow a link at the last component acts on this item and nothing else.
struct QRVTraversalEntry {
    int info = FTS_DEFAULT; // FTS_D, FTS_DP (after its contents), FTS_F, FTS_SL, FTS_DEFAULT
    int level = FTS_ROOTLEVEL;
    std::string name;
    std::string path; // as walked, for messages
    std::string accessPath;
    struct stat st {};
};

// Receives each entry of a walk; false stops it (with the error it set).
using QRVTraversalBlock =
    std::function<bool(const QRVTraversalEntry& entry, platform::Error* error)>;
// Answers, from an item's current class, whether to change it.
using QRVProtectionClassPredicate = std::function<bool(int32_t currentClass)>;

// The daemon's only way to touch the file system. Never follows a symbolic link where the
// call offers the choice. Failures of the file system are POSIX-domain errors (not logged);
// error out-parameters may be null and are set only on failure. Thread-safe and stateless;
// class changes follow the kernel's rules.
class QRVFileManager {
public:
    static QRVFileManager& defaultManager();

    QRVFileManager() = default;
    QRVFileManager(const QRVFileManager&) = delete;
    QRVFileManager& operator=(const QRVFileManager&) = delete;

    // Makes the directory (and, with intermediates, its parents) with the mode; an existing one
    // keeps its mode. Then sets the class unless it is -1 and the owner and group unless owner
    // is 0 (a failed owner change is ignored). The path is walked from "/" and acted on through
    // descriptors: a link on it is followed only when only root could have put it there.
    bool createDirectoryAtURL(const FileURL& url, bool intermediates, uint32_t mode,
                              uint32_t owner, int32_t protectionClass,
                              platform::Error* error) const;
    // The same, handing back the directory open for what the caller makes in it next.
    std::optional<QRVDirectoryHandle> makeDirectoryAtURL(const FileURL& url, bool intermediates,
                                                         uint32_t mode, uint32_t owner,
                                                         int32_t protectionClass,
                                                         platform::Error* error) const;
    // As makeDirectoryAtURL for url, a child of parent, which is held open: the child is made
    // from it. Anything unusual there takes the walk from "/", whose rules and messages count.
    std::optional<QRVDirectoryHandle> makeDirectoryInDirectory(const QRVDirectoryHandle& parent,
                                                               const FileURL& url, uint32_t mode,
                                                               uint32_t owner,
                                                               int32_t protectionClass,
                                                               platform::Error* error) const;
    bool createDirectoryAtURLWithOwner(const FileURL& url, bool intermediates, uint32_t mode,
                                       uint32_t owner, platform::Error* error) const;
    bool createDirectoryAtURLWithClass(const FileURL& url, bool intermediates, uint32_t mode,
                                       int32_t protectionClass, platform::Error* error) const;
    bool createDirectoryAtURL(const FileURL& url, bool intermediates, uint32_t mode,
                              platform::Error* error) const;

    // A new directory (mode 0700) named prefix + six unique characters; null on failure.
    FileURL createTemporaryDirectoryInDirectoryURL(const FileURL& directory,
                                                   const std::string& prefix,
                                                   platform::Error* error) const;
    FileURL createTemporaryDirectoryInDirectoryURL(const FileURL& directory,
                                                   platform::Error* error) const;

    // The entries not starting with ".", in directory order, directories marked as such.
    std::optional<std::vector<FileURL>> urlsForItemsInDirectoryAtURL(const FileURL& directory,
                                                                     platform::Error* error) const;

    // Removes a tree; a missing item is success. Items with the user-immutable flag lose it
    // and are removed.
    bool removeItemAtURL(const FileURL& url, platform::Error* error) const;

    // Copies a tree (clone where possible; data, extended attributes, mode, owner, times).
    bool copyItemAtURL(const FileURL& from, const FileURL& to, platform::Error* error) const;
    // As copyItemAtURL, but a missing source is success with nothing done.
    bool copyItemIfExistsAtURL(const FileURL& from, const FileURL& to,
                               platform::Error* error) const;
    // Renames (replacing a destination file), or across volumes copies and removes the source.
    bool moveItemAtURL(const FileURL& from, const FileURL& to, platform::Error* error) const;
    bool moveItemIfExistsAtURL(const FileURL& from, const FileURL& to,
                               platform::Error* error) const;

    // A physical walk on one device; a directory comes before its contents and again after.
    // Each directory is opened from its parent without following a link, so a link swapped in
    // during the walk ends it (ELOOP) instead of leading it elsewhere.
    bool _traverseDirectory(const FileURL& url, platform::Error* error,
                            const QRVTraversalBlock& block) const;

    // Allocated bytes of every non-directory item below url, hard-linked files once.
    uint64_t diskUsageForURL(const FileURL& url) const;
    // Logs every item of a tree at level 3.
    void printDirectoryStructureAtURL(const FileURL& url) const;

    // Not negations of each other: both are false when the status cannot be read for a reason
    // other than ENOENT.
    bool itemExistsAtURL(const FileURL& url) const;
    bool itemDoesNotExistAtURL(const FileURL& url) const;

    bool dataProtectionClassOfItemAtURL(const FileURL& url, int32_t* protectionClass,
                                        platform::Error* error) const;
    // With a predicate, the class changes only when it answers true for the current class.
    bool setDataProtectionClassOfItemAtURL(const FileURL& url, int32_t protectionClass,
                                           const QRVProtectionClassPredicate& predicate,
                                           platform::Error* error) const;

private:
    bool _copyItemAtURL(const FileURL& from, const FileURL& to, bool failIfSrcMissing,
                        platform::Error* error) const;
    bool _moveItemAtURL(const FileURL& from, const FileURL& to, bool failIfSrcMissing,
                        platform::Error* error) const;
};

// The data-writing option that replaces the file in one step: a crash leaves the old file or
// the new one, never a part of either.
inline constexpr uint64_t kQRVDataWritingAtomic = 0x1;
// The data-writing option that leaves a file readable while the device is locked (class D).
inline constexpr uint64_t kQRVDataWritingFileProtectionNone = 0x10000000;
// How the state files are written: whole or not at all, and readable while locked.
inline constexpr uint64_t kQRVAtomicUnprotectedWrite =
    kQRVDataWritingAtomic | kQRVDataWritingFileProtectionNone;
// The general error domain of the foundation library and its code for a file that is no
// property list of the expected kind.
inline constexpr const char* kQRVFoundationErrorDomain = "FoundationErrorDomain";
inline constexpr int64_t kQRVFoundationFileReadCorruptError = 2048;

// Writes the dictionary as a binary property list. The file is made anew, exclusively and
// without following a link at its name (a stale file there is replaced); with
// kQRVDataWritingAtomic it is written beside and renamed over the old one.
bool QRV_writeToURL(const platform::Dictionary& dictionary, const FileURL& url, uint64_t options,
                    platform::Error* error);
// Reads a property-list file whose root must be a dictionary; a link at the name is refused.
std::optional<platform::Dictionary> QRV_dictionaryWithContentsOfURL(const FileURL& url,
                                                                    uint64_t options,
                                                                    platform::Error* error);

// True when any path component is "..".
bool containsDotDotPathComponents(std::string_view path);
std::string stringWithFileSystemRepresentation(const char* bytes, size_t length);
std::string stringWithFileSystemRepresentation(const char* bytes);

} // namespace crated
