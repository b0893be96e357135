/*
 * Applies a binary patch to an old file and writes the new one. patch_file opens the old and patch
 * files and wraps them and the output descriptor as positioned read and write functions; patchFile
 * reads the header, opens three streams in the patch and hands them to Applier. Applier reads
 * control triples until the new size is reached: a diff length whose bytes are added to old bytes,
 * an extra length copied as it is, and an offset that moves the old position. Positions are passed
 * with each transfer, so no file offset is shared.
 */
#include "installhelper/delta/PatchFile.h"

#include "installhelper/utilities/ZELog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace installhelper {

// 8 bytes of magic and three 64-bit numbers.
static constexpr size_t kHeaderSize = 32;
static constexpr size_t kTripleSize = 24;
static constexpr char kMagic[] = "BSDIFF40";

// Little-endian, so the loop shifts in the top byte first: the hex bytes 10 01 followed by zeros
// give 0x110, or 272.
static uint64_t readUInt64(const uint8_t* p) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

// Sign and magnitude: the top bit makes the other 63 bits negative.
static uint64_t readOffset(const uint8_t* p) {
    // Returned modulo 2^64: a raw 0x8000000000000005 becomes 2^64 - 5, and adding that to oldPos_
    // moves it back by 5.
    uint64_t raw = readUInt64(p);
    uint64_t magnitude = raw & ~(uint64_t(1) << 63);
    return (raw >> 63) ? uint64_t(0) - magnitude : magnitude;
}

namespace {

struct PatchHeader {
    uint64_t controlLength = 0;
    uint64_t diffLength = 0;
    uint64_t newSize = 0;
};

struct Streams {
    BZStreamPtr control;
    BZStreamPtr diff;
    BZStreamPtr extra;
};

struct Buffers {
    std::unique_ptr<uint8_t[]> file;
    std::unique_ptr<uint8_t[]> patch;
};

// One application of a patch: the positions and what the triples are read and written through.
class Applier {
public:
    Applier(const PatchIOFunction& oldReader, const PatchIOFunction& newWriter,
            const PatchHeader& header, Streams& streams, Buffers& buffers)
        : oldReader_(oldReader), newWriter_(newWriter), newSize_(header.newSize), streams_(streams),
          buffers_(buffers) {}

    bool run() {
        // Needs a newSize_ above 0, which patchFile sees to, since one triple is read before the
        // test. A triple with two zero lengths adds nothing but uses up control data, so the loop
        // still ends when that stream runs out.
        do {
            if (!applyTriple())
                return false;
        } while (newPos_ < newSize_);
        return true;
    }

private:
    bool applyTriple() {
        uint8_t triple[kTripleSize];
        if (BZRead(streams_.control.get(), triple, int(kTripleSize)) < ssize_t(kTripleSize)) {
            ZELog(kZELogLevelError, "patchFile", "failed to read control block\n");
            return false;
        }
        // With newSize_ 100, a first triple of 60, 40 and -10 adds 60 diff bytes to old bytes 0 to
        // 59, appends 40 extra bytes and leaves oldPos_ at 60 - 10 = 50.
        uint64_t x = readUInt64(triple);
        uint64_t y = readUInt64(triple + 8);
        uint64_t z = readOffset(triple + 16);
        // fits(y) must come after applyDiff, which has moved newPos_ by x.
        if (!fits(x) || !applyDiff(x) || !fits(y) || !applyExtra(y))
            return false;
        oldPos_ += z;
        return true;
    }

    // A small patch could otherwise write without end.
    bool fits(uint64_t length) const {
        // Subtracting cannot wrap, as newPos_ never passes newSize_, while newPos_ + length could.
        // At 60 of 100, a length of 40 passes and 41 is refused.
        if (length <= newSize_ - newPos_)
            return true;
        ZELog(kZELogLevelError, "patchFile",
              "control triple runs past the new size: %llu + %llu > %llu\n", newPos_, length,
              newSize_);
        return false;
    }

    bool applyDiff(uint64_t length) {
        uint8_t* old = buffers_.file.get();
        uint8_t* diff = buffers_.patch.get();
        while (length > 0) {
            // The minimum is taken in 64 bits, before the cast to int could cut a large length.
            int n = int(std::min<uint64_t>(length, kPatchChunkSize));
            // A read past the end of the old file comes back short and fails the patch.
            ssize_t got = oldReader_(kPatchOpReadOld, old, size_t(n), int64_t(oldPos_));
            if (got != n) {
                ZELog(kZELogLevelError, "patchFile", "read %zd from orig file, expected %d\n", got,
                      n);
                return false;
            }
            got = BZRead(streams_.diff.get(), diff, n);
            if (got != n) {
                ZELog(kZELogLevelError, "patchFile", "read %zd from diff sect, expected %d\n", got,
                      n);
                return false;
            }
            // Sums wrap at 256: old 0x05 and diff 0xff give 0x04, a change of -1.
            for (int i = 0; i < n; ++i)
                diff[i] = uint8_t(diff[i] + old[i]);
            if (!write(diff, n))
                return false;
            oldPos_ += uint64_t(n);
            length -= uint64_t(n);
        }
        return true;
    }

    // Extra bytes use no old data, so oldPos_ stays. The patch buffer is free again, applyDiff
    // having written out its last chunk.
    bool applyExtra(uint64_t length) {
        uint8_t* extra = buffers_.patch.get();
        while (length > 0) {
            int n = int(std::min<uint64_t>(length, kPatchChunkSize));
            ssize_t got = BZRead(streams_.extra.get(), extra, n);
            if (got != n) {
                ZELog(kZELogLevelError, "patchFile", "read %zd from extra sect, expected %d\n", got,
                      n);
                return false;
            }
            if (!write(extra, n))
                return false;
            length -= uint64_t(n);
        }
        return true;
    }

    bool write(const uint8_t* bytes, int n) {
        ssize_t wrote =
            newWriter_(kPatchOpWriteNew, const_cast<uint8_t*>(bytes), size_t(n), int64_t(newPos_));
        if (wrote != n) {
            ZELog(kZELogLevelError, "patchFile", "wrote %zd to new file, expected %d\n", wrote, n);
            return false;
        }
        newPos_ += uint64_t(n);
        return true;
    }

    const PatchIOFunction& oldReader_;
    const PatchIOFunction& newWriter_;
    uint64_t newSize_;
    Streams& streams_;
    Buffers& buffers_;
    uint64_t newPos_ = 0;
    uint64_t oldPos_ = 0; // wraps like the 64-bit offset it stands for; readers refuse < 0
};

} // namespace

static bool readHeader(const PatchIOFunction& patchReader, PatchHeader& header) {
    uint8_t bytes[kHeaderSize];
    if (patchReader(kPatchOpReadHeader, bytes, kHeaderSize, 0) < ssize_t(kHeaderSize)) {
        ZELog(kZELogLevelError, "patchFile", "failed to read header: %s\n", strerror(errno));
        return false;
    }
    // kMagic has a terminating zero as a ninth byte, so 8 is given, not its size.
    if (memcmp(bytes, kMagic, 8) != 0) {
        ZELog(kZELogLevelError, "patchFile", "bad magic\n");
        return false;
    }
    header.controlLength = readUInt64(bytes + 8);
    header.diffLength = readUInt64(bytes + 16);
    header.newSize = readUInt64(bytes + 24);
    return true;
}

static bool openStreams(const PatchIOFunction& patchReader, uint64_t patchSize,
                        const PatchHeader& header, Streams& streams) {
    // The regions follow one another: lengths of 100 for control and 500 for diff put control at
    // 32, diff at 132 and extra at 632.
    uint64_t diffStart = kHeaderSize + header.controlLength;
    uint64_t extraStart = diffStart + header.diffLength;
    streams.control = BZOpen(patchReader, kPatchBlockControl, patchSize, kHeaderSize);
    if (!streams.control) {
        ZELog(kZELogLevelError, "patchFile", "failed to open control region: %s\n",
              strerror(errno));
        return false;
    }
    streams.diff = BZOpen(patchReader, kPatchBlockDiff, patchSize, diffStart);
    if (!streams.diff) {
        ZELog(kZELogLevelError, "patchFile", "failed to open diff region: %s\n", strerror(errno));
        return false;
    }
    streams.extra = BZOpen(patchReader, kPatchBlockExtra, patchSize, extraStart);
    if (!streams.extra) {
        ZELog(kZELogLevelError, "patchFile", "failed to open extra region: %s\n", strerror(errno));
        return false;
    }
    return true;
}

static bool allocateBuffers(Buffers& buffers) {
    // nothrow gives null instead of an exception, so running out of memory ends as an ordinary
    // failure.
    buffers.file.reset(new (std::nothrow) uint8_t[kPatchChunkSize]);
    if (!buffers.file) {
        ZELog(kZELogLevelError, "patchFile", "malloc of filebuf failed: %s\n", strerror(errno));
        return false;
    }
    buffers.patch.reset(new (std::nothrow) uint8_t[kPatchChunkSize]);
    if (!buffers.patch) {
        ZELog(kZELogLevelError, "patchFile", "malloc of patchbuf failed: %s\n", strerror(errno));
        return false;
    }
    return true;
}

bool patchFile(const PatchIOFunction& oldReader, const PatchIOFunction& patchReader,
               uint64_t patchSize, const PatchIOFunction& newWriter) {
    PatchHeader header;
    if (!readHeader(patchReader, header))
        return false;
    Streams streams;
    Buffers buffers;
    if (!openStreams(patchReader, patchSize, header, streams) || !allocateBuffers(buffers))
        return false;
    // An empty new file needs no triple, and nothing is written.
    if (header.newSize == 0)
        return true;
    return Applier(oldReader, newWriter, header, streams, buffers).run();
}

// Positioned transfers of a whole length, short only at the end of the file.
static ssize_t preadFull(int fd, void* buffer, size_t length, int64_t offset) {
    size_t done = 0;
    while (done < length) {
        // The sum is unsigned to avoid signed overflow. An oldPos_ wrapped below zero arrives as a
        // negative offset, which pread refuses.
        ssize_t n = pread(fd, static_cast<char*>(buffer) + done, length - done,
                          off_t(uint64_t(offset) + done));
        if (n < 0 && errno == EINTR)
            continue;
        // An error after some bytes returns the short count; applyDiff and readHeader compare it
        // with the full length, so it still counts as failure there.
        if (n < 0)
            return done > 0 ? ssize_t(done) : -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

static ssize_t pwriteFull(int fd, const void* buffer, size_t length, int64_t offset) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = pwrite(fd, static_cast<const char*>(buffer) + done, length - done,
                           off_t(uint64_t(offset) + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as failure too, or the loop might not end.
        if (n <= 0)
            return done > 0 ? ssize_t(done) : -1;
        done += size_t(n);
    }
    return ssize_t(done);
}

namespace {

// A file opened read-only for the applier, closed on every way out.
class InputFile {
public:
    ~InputFile() {
        if (fd_ >= 0)
            close(fd_);
    }

    bool open(const char* path) {
        fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            ZELog(kZELogLevelError, "patch_file", "open(%s): %s\n", path, strerror(errno));
            return false;
        }
        if (fstat(fd_, &st_) != 0) {
            ZELog(kZELogLevelError, "patch_file", "fstat(%s): %s\n", path, strerror(errno));
            return false;
        }
        return true;
    }

    int fd() const { return fd_; }
    uint64_t size() const { return uint64_t(st_.st_size); }

private:
    int fd_ = -1;
    struct stat st_ {};
};

} // namespace

int patch_file(const char* oldPath, const char* patchPath, int outFd) {
    InputFile old;
    InputFile patch;
    if (!old.open(oldPath) || !patch.open(patchPath))
        return -1;
    // The operation code is ignored, since offset and length are enough here. The lambdas borrow
    // old, patch and outFd, so they must not outlive this call.
    PatchIOFunction oldReader = [&](int, void* buffer, size_t length, int64_t offset) {
        return preadFull(old.fd(), buffer, length, offset);
    };
    PatchIOFunction patchReader = [&](int, void* buffer, size_t length, int64_t offset) {
        return preadFull(patch.fd(), buffer, length, offset);
    };
    // pwrite leaves the file position of outFd alone, and the descriptor stays open for the
    // caller, who still sets its mode and closes it.
    PatchIOFunction newWriter = [&](int, void* buffer, size_t length, int64_t offset) {
        return pwriteFull(outFd, buffer, length, offset);
    };
    if (!patchFile(oldReader, patchReader, patch.size(), newWriter)) {
        ZELog(kZELogLevelError, "patch_file", "patch failed\n");
        return -1;
    }
    return 0;
}

} // namespace installhelper
