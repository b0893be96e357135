/*
 * Carries out the file work of the storage code: making, listing, moving, removing, walking and
 * measuring directories, reading and setting protection classes, and reading and writing property
 * lists. Directories are made and traversed through QRVDirectoryHandle, so those operations act on
 * open descriptors, while copies, moves and removals go by path. Helpers turn errno into an Error
 * that names the step and the path, and the public methods pass it on. The methods that return a
 * bare total or a yes or no log their failures instead. Calls share no state through the manager.
 */
#include "containers/storage/QRVFileManager.h"

#include "containers/front/QRVError.h"
#include "containers/front/QRVLog.h"
#include "containers/storage/QRVDirectoryHandle.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ReadWrite.h"
#include "platform/fs/BulkAttributes.h"
#include "platform/fs/CopyFile.h"
#include "platform/fs/FileFlags.h"
#include "platform/fs/ProtectionClass.h"
#include "platform/fs/RemoveFile.h"
#include "platform/fs/Rename.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace crated {

namespace fs = platform::fs;
using platform::Error;

namespace {

constexpr uint32_t kCopyFlags = fs::kCopyFileClone | fs::kCopyFileNoFollow |
                                fs::kCopyFileRecursive | fs::kCopyFileAll;
// Used by the logging walk alone: FTS_NOCHDIR leaves the working directory as it is, which all
// threads of the process share, FTS_PHYSICAL reports links without following them, and FTS_XDEV
// stays on one volume.
constexpr int kWalkOptions = FTS_NOCHDIR | FTS_PHYSICAL | FTS_XDEV;
constexpr size_t kBulkBufferSize = 32768;
// 64 shifted left by 20 is 67108864 bytes, or 64 MiB. readRegularFile checks it before allocating,
// so an oversized file is refused with EFBIG and never gets a buffer.
constexpr size_t kMaxPropertyListFileSize = 64u << 20;

const char* errorText(int errnum) {
    return std::strerror(errnum);
}

// Closes a descriptor on every way out.
class ScopedFd {
public:
    explicit ScopedFd(int fd) : fd_(fd) {}
    ~ScopedFd() {
        if (fd_ >= 0)
            close(fd_);
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens a directory as a stream without following a link at its name.
DIR* openDirectoryNoFollow(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // On success the stream owns fd and closedir closes it; on failure fd is still ours to close,
    // with errno kept for the caller.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        int saved = errno;
        close(fd);
        errno = saved;
    }
    return dir;
}

// An item opened for reading its class; O_NONBLOCK so a FIFO cannot hang the daemon.
int openItemNoFollow(const std::string& path) {
    return open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// Makes the directory (and with intermediates its parents) from "/" without following a link
// anyone but root could have put on the way, and opens it.
std::optional<QRVDirectoryHandle> makeDirectory(const std::string& path, bool intermediates,
                                                uint32_t mode, Error* error) {
    int errnum = 0;
    if (intermediates) {
        // mode goes to each directory made on the way as well as to the last. Existing ones stay
        // as they are, so a path that is there already counts as success.
        auto made = QRVDirectoryHandle::openFromRoot(path, mode, &errnum);
        if (!made)
            platform::setError(error, QRVCreatePOSIXError(QRV_SITE, errnum,
                                                          "mkpath_np of %s failed: %s", path,
                                                          errorText(errnum)));
        return made;
    }
    // Here the parent must exist: openFromRoot gets no mode and fails with ENOENT when it is
    // missing. For "/a/b/c" it opens "/a/b" and makes c in it through the descriptor, so the
    // parent cannot be exchanged between the two steps.
    const FileURL url = FileURL::fileURLWithPath(path);
    const std::string parentPath = url.URLByDeletingLastPathComponent().path();
    const std::string name = url.lastPathComponent();
    auto parent = QRVDirectoryHandle::openFromRoot(parentPath, std::nullopt, &errnum);
    // EEXIST is accepted whatever stands at the name; the open below refuses it when it is a link
    // or no directory. Resetting parent sends the mkdir failure through the same report as a
    // parent that could not be opened.
    if (parent && mkdirat(parent->fd(), name.c_str(), mode) != 0 && errno != EEXIST) {
        errnum = errno;
        parent.reset();
    }
    if (!parent) {
        platform::setError(error, QRVCreatePOSIXError(QRV_SITE, errnum, "mkdir of %s failed: %s",
                                                      path, errorText(errnum)));
        return std::nullopt;
    }
    const int fd =
        openat(parent->fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int saved = errno;
        platform::setError(error, QRVCreatePOSIXError(QRV_SITE, saved, "opendir of %s failed: %s",
                                                      path, errorText(saved)));
        return std::nullopt;
    }
    close(fd);
    return parent->openPath(name, error);
}

// The class (unless -1) and the owner (unless 0) of a directory just made or found.
std::optional<QRVDirectoryHandle> withClassAndOwner(QRVDirectoryHandle made, uint32_t owner,
                                                    int32_t protectionClass, Error* error) {
    // A refused class change is an error, though the directory stays on disk. owner serves as user
    // and group alike.
    if (protectionClass != kQRVNoProtectionClass &&
        !made.setProtectionClass(protectionClass, error))
        return std::nullopt;
    if (owner != kQRVUnchangedOwner)
        (void)made.setOwner(owner, owner, nullptr); // an owner that cannot be set is not fatal
    return made;
}

bool isDirectoryEntry(const std::string& directory, const struct dirent& entry) {
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_DIR;
    std::string full = directory + "/" + entry.d_name;
    struct stat st;
    return stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reached through the callback set in removeItemAtURL. The one error it repairs is EPERM caused by
// the immutable flag: it clears the flag and unlinks the item itself. Every path answers
// kRemoveFileProceed, so that one stubborn item does not end the removal of the rest.
int removefileErrorCallback(fs::RemoveFileState& state, const char* path, int* errorCell) {
    int errnum = 0;
    if (state.errorNumber(&errnum) != 0) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "removefile hit error for %s but we failed to get the error number", path);
        errnum = ENOENT;
    }
    if (errnum != ENOENT) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "removefile hit error for %s : %s", path,
               errorText(errnum));
    }
    if (errnum == EPERM) {
        struct stat st;
        uint32_t flags = 0;
        if (lstat(path, &st) != 0 || fs::lgetflags(path, &flags) != 0) {
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Failed to stat %s before unsetting UF_IMMUTABLE: %s", path, errorText(errno));
        } else if (flags & fs::kUFImmutable) {
            // Clears the one bit and passes the others back, as lchflags replaces the whole set.
            // An unlink that works returns before the error is recorded, since the item is gone.
            if (fs::lchflags(path, flags & ~fs::kUFImmutable) != 0) {
                QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Failed to lchflags %s: %s", path,
                       errorText(errno));
            } else {
                QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__, "Unset UF_IMMUTABLE on %s", path);
                if (unlink(path) == 0)
                    return fs::kRemoveFileProceed;
                QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "unlink of %s failed: %s", path,
                       errorText(errno));
            }
        }
    }
    if (*errorCell == 0)
        *errorCell = errnum;
    return fs::kRemoveFileProceed;
}

// For the -IfExists forms: true when the source is there, or (with done set) when it is
// missing, which counts as success with nothing to do.
bool sourcePresent(const FileURL& from, bool* done, Error* error) {
    struct stat st;
    if (lstat(from.path().c_str(), &st) == 0)
        return true;
    int saved = errno;
    if (saved == ENOENT) {
        *done = true;
        return false;
    }
    platform::setError(error, QRVCreatePOSIXError(QRV_SITE, saved, "stat of %@ failed: %s",
                                                  from.path(), errorText(saved)));
    return false;
}

// Deeper trees than this end a walk: each level holds a descriptor.
constexpr int kMaxWalkDepth = 256;

int infoOf(const struct stat& st) {
    if (S_ISDIR(st.st_mode))
        return FTS_D;
    if (S_ISLNK(st.st_mode))
        return FTS_SL;
    return S_ISREG(st.st_mode) ? FTS_F : FTS_DEFAULT;
}

// One walk: the block, the device it stays on, and the error that ended it.
struct TreeWalk {
    const QRVTraversalBlock& block;
    std::string root;
    dev_t device = 0;
    std::optional<Error> failure;

    // Fills failure and answers false. Each level returns that false to the one above, so the
    // first failure ends the whole walk.
    bool fail(int errnum, const std::string& path) {
        failure = QRVCreatePOSIXError(QRV_SITE, errnum, "Error for path %s: %s", path,
                                      errorText(errnum));
        return false;
    }
    // A block ends the walk by returning false, and that counts as a failure even when it left its
    // Error empty: failure then holds a value, and that is what _traverseDirectory tests.
    bool emit(const QRVTraversalEntry& entry) {
        Error blockError;
        if (block(entry, &blockError))
            return true;
        failure = std::move(blockError);
        return false;
    }
    bool directory(const QRVDirectoryHandle& handle, QRVTraversalEntry& self);
    bool child(const QRVDirectoryHandle& parent, const QRVTraversalEntry& self,
               const std::string& name);
};

// The names in a directory, read through a descriptor of its own.
std::optional<std::vector<std::string>> namesIn(const QRVDirectoryHandle& handle) {
    // Opening "." gives a read position of its own, so the listing starts at the first entry each
    // time; a dup would share the handle's position. The stream owns this descriptor and closedir
    // closes it.
    const int fd = ::openat(handle.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        int saved = errno;
        if (fd >= 0)
            close(fd);
        errno = saved;
        return std::nullopt;
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared before each call because the work in the loop may leave a value there.
    errno = 0;
    while (struct dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    int saved = errno;
    closedir(dir);
    if (saved != 0) {
        errno = saved;
        return std::nullopt;
    }
    return names;
}

// Reports the directory twice, as FTS_D before its children and as FTS_DP after them, so a block
// that has to deal with the contents first can wait for the second report. accessPath goes through
// the handle's descriptor and holds only while that handle is open, so a block must not keep it
// for later.
bool TreeWalk::directory(const QRVDirectoryHandle& handle, QRVTraversalEntry& self) {
    self.info = FTS_D;
    self.accessPath = handle.pathThroughDescriptor("");
    if (!emit(self))
        return false;
    if (self.level >= kMaxWalkDepth)
        return fail(ENAMETOOLONG, self.path);
    // The names are read in full and the stream is closed before any child is visited. A block can
    // thus add or remove entries without upsetting the listing, and each level of the walk holds
    // one descriptor, that of its handle.
    const std::optional<std::vector<std::string>> names = namesIn(handle);
    if (!names)
        return fail(errno, self.path);
    for (const std::string& name : *names) {
        if (!child(handle, self, name))
            return false;
    }
    self.info = FTS_DP;
    return emit(self);
}

bool TreeWalk::child(const QRVDirectoryHandle& parent, const QRVTraversalEntry& self,
                     const std::string& name) {
    QRVTraversalEntry entry;
    entry.level = self.level + 1;
    entry.name = name;
    entry.path = self.path + "/" + name;
    entry.accessPath = parent.pathThroughDescriptor(name);
    if (fstatat(parent.fd(), name.c_str(), &entry.st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || fail(errno, entry.path); // gone since the listing
    entry.info = infoOf(entry.st);
    if (entry.info != FTS_D)
        return emit(entry);
    if (entry.st.st_dev != device) {
        // Another volume is reported, never entered.
        if (!emit(entry))
            return false;
        // The second report keeps FTS_D and FTS_DP paired for the block, though nothing lies
        // between them.
        entry.info = FTS_DP;
        return emit(entry);
    }
    Error opening;
    // openPath refuses a link, so a directory swapped for one after the fstatat fails the walk and
    // is not followed. The errno is taken out of the Error, with EIO standing in for one outside
    // the POSIX domain.
    std::optional<QRVDirectoryHandle> handle = parent.openPath(name, &opening);
    if (!handle)
        return fail(opening.domain() == platform::kPOSIXErrorDomain ? int(opening.code()) : EIO,
                    entry.path);
    return directory(*handle, entry);
}

// Adds one entry to the running total, or queues it when it is a directory. Directories add
// nothing for themselves, just for the files found in them later.
void addDiskUsageOfEntry(const fs::BulkAttributeEntry& entry, uint64_t index,
                         const std::string& directory, std::deque<std::string>& queue,
                         std::unordered_set<uint64_t>& seen, uint64_t& total) {
    if ((entry.returned & fs::kBulkAttrError) && entry.error != 0) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Got error %s while processing entry %llu in %@",
               errorText(entry.error), (unsigned long long)index, directory);
        return;
    }
    bool hasName = (entry.returned & fs::kBulkAttrName) && !entry.name.empty();
    if ((entry.returned & fs::kBulkAttrObjectType) && entry.type == fs::BulkObjectType::Directory) {
        if ((entry.returned & fs::kBulkAttrEntryCount) && entry.entryCount == 0) {
            QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__, "skipping empty directory at %@/%s",
                   directory, entry.name);
            return;
        }
        if (!hasName) {
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Failed to get name for directory item %llu in %@; not counting its children",
                   (unsigned long long)index, directory);
            return;
        }
        queue.push_back(directory + "/" + entry.name);
        return;
    }
    if (!(entry.returned & fs::kBulkAttrAllocSize))
        return;
    // A file with one link cannot turn up twice and bypasses the set. One with more is counted
    // when its ID is first inserted: two names for a file of 8192 allocated bytes add 8192 once,
    // not 16384. With several links and no ID it is left out.
    bool counted = entry.linkCount == 1 ||
                   ((entry.returned & fs::kBulkAttrFileID) && seen.insert(entry.fileID).second);
    if (counted) {
        total += entry.allocatedSize;
        return;
    }
    QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__, "Skipping hardlinked file at %@/%s", directory,
           entry.name);
}

// A failure is logged and ends this directory, while what was added so far stays in total.
// Subdirectories go into queue for a later call, so a deep tree costs no stack.
void addDiskUsageOfDirectory(const std::string& directory, std::deque<std::string>& queue,
                             std::unordered_set<uint64_t>& seen, uint64_t& total) {
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Failed to open directory %@ : %s",
               directory, errorText(errno));
        return;
    }
    fs::BulkAttributeReader reader(fd);
    std::vector<fs::BulkAttributeEntry> entries;
    uint64_t index = 0;
    for (;;) {
        int count = reader.read(entries, kBulkBufferSize);
        if (count == 0)
            return;
        if (count < 0) {
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "getattrlistbulk on entry %llu in %@ returned error %s",
                   (unsigned long long)index, directory, errorText(errno));
            return;
        }
        for (const fs::BulkAttributeEntry& entry : entries)
            addDiskUsageOfEntry(entry, index++, directory, queue, seen, total);
    }
}

// A fresh file at path: never through a link there, and never into a file another writer
// left (a stale one is unlinked and the name made anew).
int createFileExclusively(const std::string& path) {
    // O_EXCL makes open fail on any existing name, a dangling link included, and the unlink below
    // removes the link and not its target. The name is tried once more: if another writer takes it
    // in between, EEXIST goes back to the caller.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(path.c_str(), flags, 0644);
    if (fd >= 0 || errno != EEXIST)
        return fd;
    if (unlink(path.c_str()) != 0)
        return -1;
    return open(path.c_str(), flags, 0644);
}

bool failWrite(const std::string& path, const char* step, int errnum, Error* error) {
    platform::setError(error, QRVCreatePOSIXError(QRV_SITE, errnum, "%s of %s failed: %s", step,
                                                  path, errorText(errnum)));
    return false;
}

bool writeBytesToFile(const std::string& path, const platform::Data& bytes, uint64_t options,
                      Error* error) {
    // Once this succeeds the old file is gone, so a later failure leaves neither old nor new
    // contents at path. A caller that needs the old file to survive a failure asks for the atomic
    // form.
    int fd = createFileExclusively(path);
    if (fd < 0)
        return failWrite(path, "open", errno, error);
    ScopedFd file(fd);
    const char* step = nullptr;
    if (!platform::writeAll(fd, bytes))
        step = "write";
    else if ((options & kQRVDataWritingFileProtectionNone) &&
             fs::setProtectionClass(fd, fs::kProtectionClassD) != 0)
        step = "setclass";
    else if (fsync(fd) != 0)
        step = "fsync";
    if (!step)
        return true;
    // Saved before unlink can change it. The partial file is removed so that no reader takes it
    // for a whole one.
    int saved = errno;
    unlink(path.c_str());
    return failWrite(path, step, saved, error);
}

// The atomic form: a temporary beside the file, synced and renamed over it (a link at the name
// is replaced, never followed), so a crash leaves the old file or the new one.
bool writeBytesAtomically(const std::string& path, const platform::Data& bytes, uint64_t options,
                          Error* error) {
    const char* step = "write";
    // The class is set on the descriptor that writeFileAtomically hands in. step tells failWrite
    // which part failed: it starts as "write" and becomes "setclass" when the class is refused.
    auto prepare = [&](int fd) -> platform::Status {
        if (!(options & kQRVDataWritingFileProtectionNone) ||
            fs::setProtectionClass(fd, fs::kProtectionClassD) == 0)
            return {};
        step = "setclass";
        return Error::posix(errno);
    };
    const std::string_view contents(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    platform::Status written = platform::writeFileAtomically(path, contents, 0644, prepare);
    if (written.ok())
        return true;
    return failWrite(path, step, int(written.error().code()), error);
}

std::optional<platform::Data> readRegularFile(const std::string& path, Error* error) {
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer, and O_NOFOLLOW refuses a
    // link. Type and size come from fstat on the open descriptor, so they belong to the very file
    // that is read.
    ScopedFd file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    int errnum = 0;
    if (file.get() < 0 || fstat(file.get(), &st) != 0)
        errnum = errno;
    else if (!S_ISREG(st.st_mode))
        errnum = EINVAL;
    else if (uint64_t(st.st_size) > kMaxPropertyListFileSize)
        errnum = EFBIG;
    platform::Data bytes(errnum == 0 ? size_t(st.st_size) : 0);
    // Cleared so that a failed readExactly that sets no errno, as for a file cut short after the
    // fstat, is reported as EIO and not with a stale error.
    errno = 0;
    if (errnum == 0 && !platform::readExactly(file.get(), bytes.data(), bytes.size()))
        errnum = errno ? errno : EIO;
    if (errnum == 0)
        return bytes;
    platform::setError(error, QRVCreatePOSIXError(QRV_SITE, errnum, "read of %s failed: %s", path,
                                                  errorText(errnum)));
    return std::nullopt;
}

} // namespace

QRVFileManager& QRVFileManager::defaultManager() {
    // Never deleted, so code that runs during process exit can still use it. The static is
    // initialised once even when several threads ask for it first.
    static auto* manager = new QRVFileManager;
    return *manager;
}

bool QRVFileManager::createDirectoryAtURL(const FileURL& url, bool intermediates, uint32_t mode,
                                          uint32_t owner, int32_t protectionClass,
                                          Error* error) const {
    return makeDirectoryAtURL(url, intermediates, mode, owner, protectionClass, error).has_value();
}

std::optional<QRVDirectoryHandle>
QRVFileManager::makeDirectoryAtURL(const FileURL& url, bool intermediates, uint32_t mode,
                                   uint32_t owner, int32_t protectionClass, Error* error) const {
    if (url.isNull()) {
        platform::setError(error, QRVCreatePOSIXError(QRV_SITE, EFAULT, "mkdir of %s failed: %s",
                                                      std::string(), errorText(EFAULT)));
        return std::nullopt;
    }
    std::optional<QRVDirectoryHandle> made = makeDirectory(url.path(), intermediates, mode, error);
    if (!made)
        return std::nullopt;
    return withClassAndOwner(std::move(*made), owner, protectionClass, error);
}

std::optional<QRVDirectoryHandle>
QRVFileManager::makeDirectoryInDirectory(const QRVDirectoryHandle& parent, const FileURL& url,
                                         uint32_t mode, uint32_t owner, int32_t protectionClass,
                                         Error* error) const {
    // Only the last component of url counts here, so url is expected to name a child of parent.
    // With a parent at "/a/b", "/a/b/c" makes c directly, with no walk from "/". The error is
    // dropped because a failure is not final: the full path is tried next, with its parents made,
    // and a null url gets its EFAULT there.
    std::optional<QRVDirectoryHandle> made =
        url.isNull() ? std::nullopt : parent.makePath(url.lastPathComponent(), mode, nullptr);
    if (!made)
        return makeDirectoryAtURL(url, true, mode, owner, protectionClass, error);
    return withClassAndOwner(std::move(*made), owner, protectionClass, error);
}

bool QRVFileManager::createDirectoryAtURLWithOwner(const FileURL& url, bool intermediates,
                                                   uint32_t mode, uint32_t owner,
                                                   Error* error) const {
    return createDirectoryAtURL(url, intermediates, mode, owner, kQRVNoProtectionClass, error);
}

bool QRVFileManager::createDirectoryAtURLWithClass(const FileURL& url, bool intermediates,
                                                   uint32_t mode, int32_t protectionClass,
                                                   Error* error) const {
    return createDirectoryAtURL(url, intermediates, mode, kQRVUnchangedOwner, protectionClass,
                                error);
}

bool QRVFileManager::createDirectoryAtURL(const FileURL& url, bool intermediates, uint32_t mode,
                                          Error* error) const {
    return createDirectoryAtURL(url, intermediates, mode, kQRVUnchangedOwner,
                                kQRVNoProtectionClass, error);
}

FileURL QRVFileManager::createTemporaryDirectoryInDirectoryURL(const FileURL& directory,
                                                               const std::string& prefix,
                                                               Error* error) const {
    std::string pattern = directory.URLByAppendingPathComponent(prefix + "XXXXXX").path();
    // mkdtemp overwrites the six X's in pattern until the name is new and creates the directory
    // with mode 0700, so no other caller can be given the same one. pattern must therefore be
    // writable, and it holds the final path on success.
    if (directory.isNull() || !mkdtemp(pattern.data())) {
        int saved = directory.isNull() ? EFAULT : errno;
        platform::setError(error, QRVCreatePOSIXError(QRV_SITE, saved,
                                                      "Failed to create temp dir at path %s : %s",
                                                      pattern, errorText(saved)));
        return {};
    }
    return FileURL::fileURLWithPath(pattern, true);
}

FileURL QRVFileManager::createTemporaryDirectoryInDirectoryURL(const FileURL& directory,
                                                               Error* error) const {
    return createTemporaryDirectoryInDirectoryURL(directory, "temp.", error);
}

std::optional<std::vector<FileURL>>
QRVFileManager::urlsForItemsInDirectoryAtURL(const FileURL& directory, Error* error) const {
    const std::string& path = directory.path();
    DIR* dir = openDirectoryNoFollow(path);
    int errnum = dir ? 0 : errno;
    if (!dir && errnum != ENOENT)
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "opendir of %s failed: %s", path,
               errorText(errnum));
    std::vector<FileURL> urls;
    while (dir) {
        // As in namesIn, errno separates the end of the directory from an error. An error drops
        // the names read so far, so the caller gets a whole list or none.
        errno = 0;
        struct dirent* entry = readdir(dir);
        if (!entry) {
            errnum = errno;
            break;
        }
        // Covers "." and ".." and leaves out every other name that starts with a dot too, so a
        // directory holding only such items gives an empty list.
        if (entry->d_name[0] == '.')
            continue;
        urls.push_back(directory.URLByAppendingPathComponent(entry->d_name,
                                                             isDirectoryEntry(path, *entry)));
    }
    if (dir)
        closedir(dir);
    if (errnum == 0)
        return urls;
    platform::setError(error, QRVCreatePOSIXError(QRV_SITE, errnum,
                                                  "_IterateDirectory for %@ returned %s", path,
                                                  errorText(errnum)));
    return std::nullopt;
}

bool QRVFileManager::removeItemAtURL(const FileURL& url, Error* error) const {
    if (url.isNull()) {
        platform::setError(error, QRVCreatePOSIXError(QRV_SITE, EFAULT,
                                                      "nil url passed to -removeItemAtURL:error:"));
        return false;
    }
    int errorCell = 0;
    fs::RemoveFileState state;
    state.setErrorCallback([&errorCell](fs::RemoveFileState& s, const char* path) {
        return removefileErrorCallback(s, path, &errorCell);
    });
    int errnum = 0;
    // A missing item counts as removed, so ENOENT is success. errorCell is looked at as well,
    // because the callback lets the removal go on after an error.
    if (fs::removefile(url.path().c_str(), &state, fs::kRemoveFileRecursive) != 0 &&
        errno != ENOENT)
        errnum = errno;
    else if (errorCell != 0 && errorCell != ENOENT)
        errnum = errorCell;
    if (errnum == 0)
        return true;
    platform::setError(error, QRVCreatePOSIXError(QRV_SITE, errnum, "removefile of %@ failed: %s",
                                                  url.path(), errorText(errnum)));
    return false;
}

bool QRVFileManager::copyItemAtURL(const FileURL& from, const FileURL& to, Error* error) const {
    return _copyItemAtURL(from, to, true, error);
}

bool QRVFileManager::copyItemIfExistsAtURL(const FileURL& from, const FileURL& to,
                                           Error* error) const {
    return _copyItemAtURL(from, to, false, error);
}

bool QRVFileManager::moveItemAtURL(const FileURL& from, const FileURL& to, Error* error) const {
    return _moveItemAtURL(from, to, true, error);
}

bool QRVFileManager::moveItemIfExistsAtURL(const FileURL& from, const FileURL& to,
                                           Error* error) const {
    return _moveItemAtURL(from, to, false, error);
}

bool QRVFileManager::_copyItemAtURL(const FileURL& from, const FileURL& to, bool failIfSrcMissing,
                                    Error* error) const {
    bool done = false;
    // done is true when the source is missing and false when looking for it failed, so it is the
    // right answer in both cases.
    if (!failIfSrcMissing && !sourcePresent(from, &done, error))
        return done;
    if (fs::copyfile(from.path().c_str(), to.path().c_str(), kCopyFlags) == 0)
        return true;
    int saved = errno;
    platform::setError(error, QRVCreatePOSIXError(QRV_SITE, saved, "copyfile of %@ to %@ failed: %s",
                                                  from.path(), to.path(), errorText(saved)));
    return false;
}

bool QRVFileManager::_moveItemAtURL(const FileURL& from, const FileURL& to, bool failIfSrcMissing,
                                    Error* error) const {
    bool done = false;
    if (!failIfSrcMissing && !sourcePresent(from, &done, error))
        return done;
    if (fs::renameItem(from.path().c_str(), to.path().c_str()) == 0)
        return true;
    int saved = errno;
    if (saved != EXDEV) {
        platform::setError(error, QRVCreatePOSIXError(QRV_SITE, saved, "rename of %@ to %@ failed: %s",
                                                      from.path(), to.path(), errorText(saved)));
        return false;
    }
    // The source is removed only after the copy has succeeded. A removal that fails is logged and
    // the move still counts as done, which leaves the item in both places with the target
    // complete.
    if (!_copyItemAtURL(from, to, true, error))
        return false;
    Error removeError;
    if (!removeItemAtURL(from, &removeError))
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to remove move source after copy at %@ : %@", from.path(), removeError);
    return true;
}

bool QRVFileManager::_traverseDirectory(const FileURL& url, Error* error,
                                        const QRVTraversalBlock& block) const {
    TreeWalk walk{block, url.path(), 0, std::nullopt};
    QRVTraversalEntry root;
    root.path = url.path();
    root.name = url.lastPathComponent();
    root.accessPath = url.path();
    // A missing root is a failure, unlike a child that has gone since the listing. A root that is
    // no directory, a link included, is reported once. The results of fail, emit and directory can
    // be ignored here because each of them leaves its reason in walk.failure.
    if (url.isNull() || lstat(url.path().c_str(), &root.st) != 0) {
        walk.fail(url.isNull() ? EFAULT : errno, url.path());
    } else if (root.info = infoOf(root.st); root.info != FTS_D) {
        walk.emit(root);
    } else {
        walk.device = root.st.st_dev;
        Error opening;
        std::optional<QRVDirectoryHandle> handle = QRVDirectoryHandle::openFromRoot(url, &opening);
        if (handle)
            walk.directory(*handle, root);
        else
            walk.fail(int(opening.code()), url.path());
    }
    if (!walk.failure)
        return true;
    platform::setError(error, std::move(*walk.failure));
    return false;
}

// Goes breadth first over a queue of paths. seen lasts for the whole walk, so a file linked from
// two directories is counted once. Directories that cannot be read are logged and add nothing, so
// the total covers what could be read.
uint64_t QRVFileManager::diskUsageForURL(const FileURL& url) const {
    if (url.isNull() || url.path().empty()) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Failed to get path to url %@", url.path());
        return 0;
    }
    std::deque<std::string> queue{url.path()};
    std::unordered_set<uint64_t> seen;
    uint64_t total = 0;
    while (!queue.empty()) {
        std::string directory = std::move(queue.front());
        queue.pop_front();
        addDiskUsageOfDirectory(directory, queue, seen, total);
    }
    return total;
}

void QRVFileManager::printDirectoryStructureAtURL(const FileURL& url) const {
    std::string path = url.path();
    char* paths[] = {path.data(), nullptr};
    FTS* walk = fts_open(paths, kWalkOptions, nullptr);
    if (!walk) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "fts_open failed for %@ : %s", path,
               errorText(errno));
        return;
    }
    while (FTSENT* entry = fts_read(walk)) {
        switch (entry->fts_info) {
        // A directory arrives before and after its contents; the second visit is passed over so
        // that each is logged once. An entry fts could not read is logged and the walk goes on.
        case FTS_DP:
            break;
        case FTS_D:
        case FTS_F:
        case FTS_SL:
        case FTS_SLNONE:
        case FTS_DEFAULT:
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "\tOrphaned File: %s", entry->fts_path);
            break;
        default:
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "FTS returned error for %s : %s",
                   entry->fts_path, errorText(entry->fts_errno));
        }
    }
    fts_close(walk);
}

bool QRVFileManager::itemExistsAtURL(const FileURL& url) const {
    // The same answer as lstat, without filling in what nobody reads.
    if (::faccessat(AT_FDCWD, url.path().c_str(), F_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    // A failure other than ENOENT leaves the question open, as when a parent directory may not be
    // searched (EACCES). It is logged and answered with false, and itemDoesNotExistAtURL answers
    // false there too, so neither method can stand in for the negation of the other.
    if (errno != ENOENT)
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Failed to determine if %@ exists: %s",
               url.path(), errorText(errno));
    return false;
}

bool QRVFileManager::itemDoesNotExistAtURL(const FileURL& url) const {
    struct stat st;
    if (lstat(url.path().c_str(), &st) == 0)
        return false;
    if (errno == ENOENT)
        return true;
    QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Failed to determine if %@ exists: %s",
           url.path(), errorText(errno));
    return false;
}

bool QRVFileManager::dataProtectionClassOfItemAtURL(const FileURL& url, int32_t* protectionClass,
                                                    Error* error) const {
    const std::string& path = url.path();
    ScopedFd item(openItemNoFollow(path));
    if (item.get() < 0) {
        int saved = errno;
        platform::setError(error, QRVCreatePOSIXError(QRV_SITE, saved, "Failed to open %s : %s",
                                                      path, errorText(saved)));
        return false;
    }
    if (fs::getProtectionClass(item.get(), protectionClass) == 0)
        return true;
    int saved = errno;
    platform::setError(error, QRVCreatePOSIXError(QRV_SITE, saved, "Failed to getclass of file %s: %s",
                                                  path, errorText(saved)));
    return false;
}

bool QRVFileManager::setDataProtectionClassOfItemAtURL(const FileURL& url, int32_t protectionClass,
                                                       const QRVProtectionClassPredicate& predicate,
                                                       Error* error) const {
    const std::string& path = url.path();
    ScopedFd item(openItemNoFollow(path));
    if (item.get() < 0) {
        int saved = errno;
        platform::setError(error, QRVCreatePOSIXError(QRV_SITE, saved, "Failed to open %s : %s",
                                                      path, errorText(saved)));
        return false;
    }
    // The class is read, judged and set through one descriptor, so all three steps concern the
    // same item even if the path is renamed meanwhile. Without a predicate the class is set
    // unconditionally.
    if (predicate) {
        int32_t current = 0;
        if (fs::getProtectionClass(item.get(), &current) != 0) {
            int saved = errno;
            platform::setError(error, QRVCreatePOSIXError(QRV_SITE, saved,
                                                          "Failed to getclass of file %s: %s",
                                                          path, errorText(saved)));
            return false;
        }
        // A predicate that declines is a success with nothing changed, which the caller cannot
        // tell from a change by the result.
        if (!predicate(current))
            return true;
    }
    if (fs::setProtectionClass(item.get(), protectionClass) == 0)
        return true;
    int saved = errno;
    platform::setError(error, QRVCreatePOSIXError(QRV_SITE, saved,
                                                  "Failed to setclass(%d) on file %s: %s",
                                                  protectionClass, path, errorText(saved)));
    return false;
}

bool QRV_writeToURL(const platform::Dictionary& dictionary, const FileURL& url, uint64_t options,
                    Error* error) {
    // Serialised before any file is touched, so a dictionary that cannot be encoded leaves the old
    // file as it was.
    platform::Result<platform::Data> bytes = platform::writeBinaryPropertyList(dictionary);
    if (!bytes) {
        platform::setError(error, bytes.error());
        return false;
    }
    if (options & kQRVDataWritingAtomic)
        return writeBytesAtomically(url.path(), *bytes, options, error);
    return writeBytesToFile(url.path(), *bytes, options, error);
}

std::optional<platform::Dictionary> QRV_dictionaryWithContentsOfURL(const FileURL& url,
                                                                    uint64_t /*options*/,
                                                                    Error* error) {
    // Errors come from three places: a POSIX error from the read, the parser's own error for bytes
    // it rejects, and a Foundation one for a readable list whose root is an array or another
    // value.
    std::optional<platform::Data> bytes = readRegularFile(url.path(), error);
    if (!bytes)
        return std::nullopt;
    platform::Result<platform::Value> root = platform::readPropertyList(*bytes);
    if (!root) {
        platform::setError(error, root.error());
        return std::nullopt;
    }
    if (!root->isDictionary()) {
        platform::setError(error, Error::withDescription(kQRVFoundationErrorDomain,
                                                         kQRVFoundationFileReadCorruptError,
                                                         "The file " + url.path() +
                                                             " is not a dictionary."));
        return std::nullopt;
    }
    return root->asDictionary();
}

bool containsDotDotPathComponents(std::string_view path) {
    // Compares whole components: "a/../b" yields "a" and then "..", which is a match, while "a..b"
    // and "..." are none. Without a slash find gives npos and substr takes the whole rest, so a
    // final ".." is seen. An empty path, or the empty rest after a trailing slash, ends the loop.
    while (!path.empty()) {
        size_t slash = path.find('/');
        if (path.substr(0, slash) == "..")
            return true;
        if (slash == std::string_view::npos)
            return false;
        path.remove_prefix(slash + 1);
    }
    return false;
}

std::string stringWithFileSystemRepresentation(const char* bytes, size_t length) {
    // Null gives an empty string whatever length says. The bytes are taken by count, so embedded
    // zeros are kept, while the overload without a length stops at the first.
    return bytes ? std::string(bytes, length) : std::string();
}

std::string stringWithFileSystemRepresentation(const char* bytes) {
    return bytes ? std::string(bytes, std::strlen(bytes)) : std::string();
}

} // namespace crated
