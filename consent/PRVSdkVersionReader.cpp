/*
 * Finds the SDK version an executable declares by reading its header and load commands straight
 * from the file. read_sdk_version reads the fixed header at the given offset, takes the number and
 * total size of the commands from it and loads them into one buffer. walkCommands then steps
 * through that buffer and stops at the first version command. Each stage checks its sizes before
 * the next relies on them, so a short or malformed file ends in a logged 0 instead of a read past
 * the buffer.
 */
#include "consent/PRVSdkVersionReader.h"

#include "consent/PRVLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace grantd {

namespace {

constexpr uint32_t kMagic32 = 0xFEEDFACE;
constexpr uint32_t kMagic64 = 0xFEEDFACF;
// Seven words are common to both header forms. The 64-bit form adds an eighth, which is skipped
// over and not read.
constexpr size_t kHeaderRead = 28;
// The watch operating system's version command counts from 7 below the others.
constexpr uint32_t kWatchVersionCommand = 0x30;
// A watch SDK stored as 0x40000 becomes 0xB0000, so callers can compare it with the same minimums
// as any other.
constexpr uint32_t kWatchVersionOffset = 0x70000;

bool isVersionCommand(uint32_t command) {
    return command == 0x24 || command == 0x25 || command == 0x2F || command == kWatchVersionCommand;
}

// The index counts 4-byte words, and the caller must have checked that they are there. The copy
// avoids an unaligned load, since commands may start at any byte.
uint32_t word(const uint8_t* bytes, size_t index) {
    uint32_t value;
    std::memcpy(&value, bytes + index * 4, 4);
    return value;
}

// Reads size bytes at offset; the count read, or -1 with errno.
ssize_t readAt(int fd, uint8_t* buffer, size_t size, uint64_t offset) {
    // pread may deliver less than asked, so the loop goes on until the buffer is full. End of file
    // gives a short count, which callers must compare with the size they wanted.
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, buffer + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

int walkCommands(const std::string& path, const std::vector<uint8_t>& commands, uint32_t count,
                 uint32_t* version) {
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // This cannot wrap: a step is taken only when the command's size is at most what is left.
        size_t left = commands.size() - at;
        if (left < 8) {
            PRVLog().error("load command truncated for %{public}s", path);
            return 0;
        }
        uint32_t command = word(commands.data() + at, 0);
        uint32_t size = word(commands.data() + at, 1);
        // The lower bound also guarantees progress, as a size of 0 would keep the walk on the same
        // command.
        if (size < 8 || size > left) {
            PRVLog().error("load command broken for %{public}s", path);
            return 0;
        }
        if (isVersionCommand(command)) {
            // The SDK is the fourth word, bytes 12 to 15, after the command, its size and the
            // minimum OS version.
            if (left < 16) {
                PRVLog().error("version command truncated for %{public}s", path);
                return 0;
            }
            *version = word(commands.data() + at, 3);
            if (command == kWatchVersionCommand)
                *version += kWatchVersionOffset;
            return 1;
        }
        at += size;
    }
    return 1;
}

} // namespace

int read_sdk_version(const std::string& path, uint64_t offset, pid_t pid, uint32_t* version) {
    *version = 0;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        PRVLog().error("failed to open \"%{public}s\": (#%d): %{public}s", path, error,
                       std::strerror(error));
        return 0;
    }
    FileCloser closer{fd};
    uint8_t header[32] = {};
    ssize_t got = readAt(fd, header, kHeaderRead, offset);
    if (got != ssize_t(kHeaderRead)) {
        PRVLog().error("failed to read header from %{public}s: %{public}s;  (client.pid: %d, "
                       "textoff: %llu, expected size: %lu, got: %zd)",
                       path, got < 0 ? std::strerror(errno) : "truncated", pid,
                       (unsigned long long)offset, (unsigned long)kHeaderRead, got);
        return 0;
    }
    uint32_t magic = word(header, 0);
    if (magic != kMagic32 && magic != kMagic64) {
        PRVLog().error("spooky magic for %{public}s (%X)", path, magic);
        return 0;
    }
    const size_t headerSize = magic == kMagic64 ? 32 : 28;
    const uint32_t count = word(header, 4);
    const uint32_t size = word(header, 5);
    struct stat st {};
    // A size the file cannot hold is refused before anything is allocated for it.
    const uint64_t fileSize = ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
    // Each subtraction runs only once the test before it has shown that it cannot wrap. A 100-byte
    // file with offset 40 and a 32-byte header leaves room for 28 bytes of commands; a failed
    // fstat counts as size 0 and is refused.
    bool fits = fileSize >= offset && fileSize - offset >= headerSize &&
                fileSize - offset - headerSize >= size;
    if (size > kPRVMaxLoadCommandsSize || !fits) {
        PRVLog().error("can't allocate buffer for %{public}s: (#%d) %{public}s", path, ENOMEM,
                       std::strerror(ENOMEM));
        return 0;
    }
    std::vector<uint8_t> commands(size);
    got = readAt(fd, commands.data(), size, offset + headerSize);
    if (got != ssize_t(size)) {
        PRVLog().error("failed to read commands from %{public}s: %{public}s", path,
                       got < 0 ? std::strerror(errno) : "truncated");
        return 0;
    }
    return walkCommands(path, commands, count, version);
}

} // namespace grantd
