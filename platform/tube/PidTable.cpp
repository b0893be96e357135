/*
 * Keeps a file with one row of two 64-bit words, a key and a value, for each pid, written through
 * a shared mapping and read by other processes. create makes the table, openReadOnly maps it for
 * repeated use of read, and lookup fetches a single row without mapping. Key 0 marks an empty row.
 * No lock guards a row: write clears the key before it changes the value, and both readers load
 * the key twice and retry when it moved.
 */
#include "platform/tube/PidTable.h"
#include "platform/foundation/AtomicFile.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/FileDescriptor.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::tube {

static constexpr size_t kRowBytes = 2 * sizeof(uint64_t);
static constexpr size_t kDefaultPidMax = 4u << 20;

static size_t hostPidMax() {
    std::ifstream in("/proc/sys/kernel/pid_max");
    size_t v = 0;
    return in >> v && v > 0 ? v : kDefaultPidMax;
}

static Result<uint64_t*> mapRows(int fd, size_t rows, bool writable) {
    void* p = ::mmap(nullptr, rows * kRowBytes, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                     MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
        return Error::posix(errno, "mmap");
    return static_cast<uint64_t*>(p);
}

// The command name (field 2) may hold spaces and parentheses: count from the last ')'.
uint64_t PidTable::processStartTime(pid_t pid) {
    auto read = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat = read.ok() ? *read : std::string();
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    // For "7 (a) b) S 1 ..." the text after the last parenthesis starts at S, which is field 3;
    // field 22 is the start time in clock ticks since boot. A missing process or a short line
    // gives 0.
    std::istringstream rest(stat.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && rest >> field; ++i)
        if (i == 22)
            return std::strtoull(field.c_str(), nullptr, 10);
    return 0;
}

std::string PidTable::imagesPath() {
    return DevicePath("/private/var/run/kernel/images");
}

std::string PidTable::imageFilesPath() {
    return DevicePath("/private/var/run/kernel/image-files");
}

std::string PidTable::personasPath() {
    return DevicePath("/private/var/run/svcmgr-personas");
}

Result<std::shared_ptr<PidTable>> PidTable::create(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // A fresh file each time: readers that mapped an older one keep it, never a mix.
    ::unlink(path.c_str());
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.valid())
        return Error::posix(errno, path);
    // Rows are indexed by the pid itself, hence the extra one: a pid_max of 4194304 gives 4194305
    // rows of 16 bytes, and row 0 stays unused.
    size_t rows = hostPidMax() + 1;
    // Extending the file fills it with zeros, so each row starts out empty without being written.
    if (::ftruncate(fd.get(), off_t(rows * kRowBytes)) < 0)
        return Error::posix(errno, path);
    auto words = mapRows(fd.get(), rows, true);
    if (!words.ok())
        return words.error();
    return std::shared_ptr<PidTable>(new PidTable(*words, rows));
}

Result<std::shared_ptr<PidTable>> PidTable::openReadOnly(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return Error::posix(errno, path);
    struct stat st {};
    if (::fstat(fd.get(), &st) < 0)
        return Error::posix(errno, path);
    // Only root may have written it; anything else is not the table.
    if (st.st_uid != 0 || (st.st_mode & 022) != 0 || st.st_size < off_t(kRowBytes))
        return Error::posix(EPERM, path);
    // The count comes from the file's size, not this host's pid_max, so the bound in read matches
    // what is mapped. A partial row at the end is left out.
    size_t rows = size_t(st.st_size) / kRowBytes;
    auto words = mapRows(fd.get(), rows, false);
    if (!words.ok())
        return words.error();
    return std::shared_ptr<PidTable>(new PidTable(*words, rows));
}

// Gives no cause for a failure: a bad pid, a missing file, a wrong owner or mode and a row past
// the end all come back as an empty row.
PidTable::Row PidTable::lookup(const std::string& path, pid_t pid) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (pid <= 0 || !fd.valid() || ::fstat(fd.get(), &st) < 0 || st.st_uid != 0 ||
        (st.st_mode & 022) != 0)
        return {};
    // The writer clears the key first and sets it last: a row read across a change shows
    // another key on the second read.
    for (int attempt = 0; attempt < 64; ++attempt) {
        uint64_t words[2] = {0, 0};
        uint64_t again = 0;
        off_t at = off_t(pid) * off_t(kRowBytes);
        if (::pread(fd.get(), words, sizeof words, at) != ssize_t(sizeof words) ||
            ::pread(fd.get(), &again, sizeof again, at) != ssize_t(sizeof again))
            return {};
        // An unchanged key of 0 is an empty row or one in the middle of a write; both are reported
        // as empty.
        if (again == words[0])
            return words[0] == 0 ? Row{} : Row{words[0], words[1]};
    }
    return {};
}

PidTable::~PidTable() {
    ::munmap(words_, rows_ * kRowBytes);
}

PidTable::Row PidTable::read(pid_t pid) const {
    if (pid <= 0 || size_t(pid) >= rows_)
        return {};
    std::atomic_ref<uint64_t> key(words_[2 * size_t(pid)]);
    std::atomic_ref<uint64_t> value(words_[2 * size_t(pid) + 1]);
    for (int attempt = 0; attempt < 64; ++attempt) {
        uint64_t k = key.load(std::memory_order_acquire);
        uint64_t v = value.load(std::memory_order_acquire);
        // The value counts only when the key is the same before and after it. Key 7, then the
        // value, then key 0 means a write began in between, so the loop tries again, up to 64
        // times.
        if (k != 0 && key.load(std::memory_order_acquire) == k)
            return {k, v};
        if (k == 0 && key.load(std::memory_order_acquire) == 0)
            return {};
    }
    return {};
}

// Needs a table from create: openReadOnly maps its pages without write access, and a store there
// would crash the process.
void PidTable::write(pid_t pid, Row row) {
    if (pid <= 0 || size_t(pid) >= rows_)
        return;
    std::atomic_ref<uint64_t> key(words_[2 * size_t(pid)]);
    std::atomic_ref<uint64_t> value(words_[2 * size_t(pid) + 1]);
    key.store(0, std::memory_order_release);
    // Release order means that a reader who loads this new value also finds the key cleared, or a
    // later one, on its second load.
    value.store(row.value, std::memory_order_release);
    // A row with key 0 is a removal: the key stays cleared.
    if (row.key != 0)
        key.store(row.key, std::memory_order_release);
}

} // namespace platform::tube
