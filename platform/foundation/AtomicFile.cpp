/*
 * Replaces files through a temporary sibling and a rename, and reads files whole up to a size
 * limit. Both public write paths meet in replaceFile, where the sync flag decides whether the data
 * and the directory entry are flushed to disk. A failure before the rename succeeds removes the
 * temporary and leaves the existing file as it was. The two read functions differ in how they open
 * the path and share readOpened.
 */
#include "platform/foundation/AtomicFile.h"

#include "platform/foundation/ReadWrite.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".".
std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The observer is shared by the whole process and has no lock, so it must not be changed while
// another thread is writing.
std::function<void(AtomicWriteStep)>& stepObserver() {
    static std::function<void(AtomicWriteStep)> observer;
    return observer;
}

void reached(AtomicWriteStep step) {
    if (stepObserver())
        stepObserver()(step);
}

// Writes and (when sync) syncs the temporary; the error, or an empty one.
Status fillTemporary(int fd, const std::string& path, std::string_view contents, mode_t mode,
                     const AtomicFilePreparer& prepare, bool sync) {
    // mkostemp creates the file with mode 0600; fchmod then sets the requested mode exactly,
    // without the umask.
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, contents))
        return Error::posix(errno, "cannot write " + path);
    reached(AtomicWriteStep::Written);
    // The preparer runs before fsync, so its changes to the file are flushed along with the
    // contents and are in place before the name appears.
    if (prepare) {
        if (Status prepared = prepare(fd); !prepared.ok())
            return prepared;
    }
    reached(AtomicWriteStep::Prepared);
    if (sync && ::fsync(fd) != 0)
        return Error::posix(errno, "cannot write " + path);
    reached(AtomicWriteStep::Synced);
    return {};
}

Status replaceFile(const std::string& path, std::string_view contents, mode_t mode,
                   const AtomicFilePreparer& prepare, bool sync) {
    // Placed in the same directory because rename cannot cross filesystems. mkostemp replaces the
    // six X characters in the string itself.
    std::string temp = path + ".tmp.XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return Error::posix(errno, "cannot create a temporary file beside " + path);
    reached(AtomicWriteStep::TemporaryCreated);
    Status filled = fillTemporary(fd, path, contents, mode, prepare, sync);
    ::close(fd);
    if (!filled.ok()) {
        ::unlink(temp.c_str());
        return filled;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        // unlink may overwrite errno, so the rename's error is kept first.
        int saved = errno;
        ::unlink(temp.c_str());
        return Error::posix(saved, "cannot write " + path);
    }
    reached(AtomicWriteStep::Renamed);
    if (!sync)
        return {};
    // The rename lives in the directory, so that is synced too. The new file is already in place
    // by now, so a failure here is not reported.
    int dir = ::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

} // namespace

void observeAtomicWriteStepsForTesting(std::function<void(AtomicWriteStep)> observer) {
    stepObserver() = std::move(observer);
}

Status writeFileAtomically(const std::string& path, std::string_view contents, mode_t mode) {
    return writeFileAtomically(path, contents, mode, {});
}

Status writeFileAtomically(const std::string& path, std::string_view contents, mode_t mode,
                           const AtomicFilePreparer& prepare) {
    return replaceFile(path, contents, mode, prepare, true);
}

// Readers still see either the old or the new contents, but after a power loss the new ones may be
// missing.
Status replaceFileUnsynced(const std::string& path, std::string_view contents, mode_t mode) {
    return replaceFile(path, contents, mode, {}, false);
}

static Result<std::string> readOpened(int fd, const std::string& path, size_t maxBytes);

Result<std::string> readFile(const std::string& path, size_t maxBytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Error::posix(errno, "cannot open " + path);
    return readOpened(fd, path, maxBytes);
}

Result<std::string> readFileNoFollow(const std::string& path, size_t maxBytes) {
    // Non-blocking, so a FIFO planted in the file's place cannot hold the reader.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return Error::posix(errno, "cannot open " + path);
    // Checks the opened descriptor rather than the path, so the file examined is the one that is
    // read.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Error::posix(EINVAL, path + " is not a regular file");
    }
    return readOpened(fd, path, maxBytes);
}

// Takes over fd and closes it on every return path, so callers must not close it.
static Result<std::string> readOpened(int fd, const std::string& path, size_t maxBytes) {
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int saved = errno;
            ::close(fd);
            return Error::posix(saved, "cannot read " + path);
        }
        if (n == 0)
            break;
        // Tested before appending, so the result never exceeds the limit. With maxBytes 100000,
        // reads of 65536 and 34464 are accepted, while one more byte gives EFBIG.
        if (out.size() + size_t(n) > maxBytes) {
            ::close(fd);
            return Error::posix(EFBIG,
                                path + " is larger than " + std::to_string(maxBytes) + " bytes");
        }
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return out;
}

} // namespace platform
