/*
 * Merges timestamp entries into a property list on disk by reading the whole file, changing one
 * entry and writing the whole file back. Recording opens the folder once and passes its descriptor
 * to the read and the write, so both work in the same folder even if its path changes meanwhile.
 * The new contents go to a temporary file that is renamed into place, so a reader sees either the
 * old file or the new one.
 */
#include "worldclock/ZHLPerformanceTestFile.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/GuardedFolder.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"
#include "worldclock/ZHLLogging.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace meridians {

using namespace platform;

namespace {

constexpr size_t kMaxFileBytes = 1u << 20;
constexpr PropertyListLimits kLimits{32, 1u << 14};

// Owns a file descriptor and closes it at the end of the scope. A negative one, from a failed
// open, is accepted and left alone; copying is barred because two owners would close the same
// number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool writeAll(int fd, const Data& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than offered: if 4 of 10 go through, the next round offers
        // the remaining 6 from offset 4. An interrupted call is simply repeated.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

double ZHLPerformanceTestFile::now() {
    return Date::fromSystemClock(Clock::wallNow()).unixSeconds();
}

Dictionary ZHLPerformanceTestFile::read(int folder) {
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps it from hanging on a
    // pipe that nobody writes to.
    Descriptor file(::openat(folder, kFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno != ENOENT)
            MRDLog().error("Not reading the performance test file: %s", std::strerror(errno));
        return {};
    }
    struct stat st {};
    // The checks are made on the open descriptor, not the name, so the file checked is the file
    // read. The limit is 1,048,576 bytes.
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        size_t(st.st_size) > kMaxFileBytes) {
        MRDLog().error("Not reading the performance test file: not a file of ours");
        return {};
    }
    std::string bytes(size_t(st.st_size), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    // The file may have shrunk since its size was taken, so only the bytes really read are parsed.
    // Bytes added since then are not read.
    bytes.resize(got);
    auto parsed = readPropertyList(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), nullptr, kLimits);
    if (!parsed || !parsed->isDictionary())
        return {};
    return parsed->asDictionary();
}

bool ZHLPerformanceTestFile::write(int folder, const Dictionary& contents) {
    auto bytes = writePropertyList(Value(contents), PropertyListFormat::Binary);
    if (!bytes)
        return false;
    // The temporary file is in the same folder, because a rename cannot cross file systems. With
    // the random part in its name and O_EXCL, an existing file is never reused.
    const std::string temporary = std::string(".") + kFileName + "." + Uuid::random().string();
    bool written = false;
    {
        Descriptor file(::openat(folder, temporary.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.get() < 0)
            return false;
        // The data is flushed before the rename, so that the final name does not come to stand for
        // contents that never reached the disk. The descriptor is closed at the end of this block.
        written = writeAll(file.get(), *bytes) && ::fsync(file.get()) == 0;
    }
    // The rename replaces whatever stands at the name, a planted link included, never its
    // target.
    if (!written || ::renameat(folder, temporary.c_str(), folder, kFileName) != 0) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return false;
    }
    ::fsync(folder);
    return true;
}

void ZHLPerformanceTestFile::recordCityAddTestEntry(const std::string& entry,
                                                    const Dictionary& value) {
    // The listener records from the notification's queue, the model from the main one: one
    // read-modify-write at a time, so neither entry is lost.
    static std::mutex writing;
    std::lock_guard lock(writing);
    Descriptor folder(GuardedFolder::open(DevicePath("/tmp"), GuardedFolder::Missing::Make,
                                          GuardedFolder::Owner::Anyone));
    if (folder.get() < 0) {
        MRDLog().error("No folder for the performance test file: %s", std::strerror(errno));
        return;
    }
    // A file we may not take is left alone, not replaced.
    struct stat st {};
    // This has to come before the read: read() answers a foreign file with an empty dictionary,
    // and the write would then replace it.
    if (::fstatat(folder.get(), kFileName, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
        MRDLog().error("Leaving the performance test file alone: not a file of ours");
        return;
    }
    Dictionary contents = read(folder.get());
    Dictionary test;
    // Entries already under "cityAddTest" are carried over. If the value there is not a
    // dictionary, it is replaced by one holding just this entry.
    if (auto it = contents.find("cityAddTest"); it != contents.end() && it->second.isDictionary())
        test = it->second.asDictionary();
    test[entry] = Value(value);
    contents["cityAddTest"] = Value(test);
    if (!write(folder.get(), contents))
        MRDLog().error("Could not write the performance test file");
}

} // namespace meridians
