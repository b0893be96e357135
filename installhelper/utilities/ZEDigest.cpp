/*
 * Computes a file's SHA-256 by passing it through one buffer of at most 65536 bytes, so memory use
 * does not grow with the file. ZECreateSHA256Digest creates the digest and opens the file,
 * readFile feeds it chunk by chunk, and the final bytes are returned as hexadecimal text. Chunk
 * sizes also go to an optional observer that the whole process shares under a mutex.
 */
#include "installhelper/utilities/ZEDigest.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "installhelper/utilities/ZELog.h"
#include "platform/digest/Digest.h"
#include "platform/foundation/Hex.h"

namespace installhelper {

static constexpr size_t kChunkBytes = 65536;

static std::mutex gObserverMutex;
static std::function<void(size_t)> gObserver;

void ZEObserveDigestChunksForTesting(std::function<void(size_t)> observer) {
    std::lock_guard lock(gObserverMutex);
    gObserver = std::move(observer);
}

// The observer runs with the mutex held, so it must not call ZEObserveDigestChunksForTesting
// itself.
static void observe(size_t bytes) {
    std::lock_guard lock(gObserverMutex);
    if (gObserver)
        gObserver(bytes);
}

// The buffer comes from malloc, so it has to be released with free and not with delete.
struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};

// Feeds every byte of the open file to the digest; false (logged) when that fails.
static bool readFile(int fd, const char* path, platform::Digest& digest) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ZELog(kZELogLevelError, "_ReadFile", "failed to stat %s : %s", path, std::strerror(errno));
        return false;
    }
    // The size is read once and sets how much is hashed. Bytes appended later are left out, and a
    // file that shrinks fails at the zero-length read below.
    size_t total = size_t(st.st_size);
    size_t bufferSize = std::min(total, kChunkBytes);
    // malloc(0) may return null, which would look like a failed allocation, so an empty file still
    // gets one byte. The loop then does not run.
    std::unique_ptr<uint8_t, FreeDeleter> buffer(static_cast<uint8_t*>(std::malloc(bufferSize ? bufferSize : 1)));
    if (!buffer) {
        ZELog(kZELogLevelError, "_ReadFile", "malloc failed for %ld bytes: %s", long(bufferSize),
              std::strerror(errno));
        return false;
    }
    for (size_t done = 0; done < total;) {
        // Reads may come up short, so done advances by what arrived. A file of 150000 bytes takes
        // at least three reads: 65536, 65536 and 18928.
        ssize_t got = ::read(fd, buffer.get(), std::min(bufferSize, total - done));
        // A signal interrupted the read before any data came, so the same range is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ZELog(kZELogLevelError, "_ReadFile", "read failed for %s : %s", path,
                  std::strerror(errno));
            return false;
        }
        if (got == 0) {
            ZELog(kZELogLevelError, "_ReadFile", "read failed for %s, got %lld bytes", path,
                  (long long)got);
            return false;
        }
        observe(size_t(got));
        if (!digest.update({buffer.get(), size_t(got)}))
            return false;
        done += size_t(got);
    }
    return true;
}

std::optional<std::string> ZECreateSHA256Digest(const platform::fs::FileURL& fileURL) {
    const char* path = fileURL.path().c_str();
    auto digest = platform::Digest::create(platform::DigestAlgorithm::SHA256);
    if (!digest)
        return std::nullopt;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int errnum = errno;
        ZELog(kZELogLevelError, "_ReadFile", "failed to open %s : %s", path, std::strerror(errnum));
        ZELog(kZELogLevelError, "ZECreateSHA256Digest", "Failed to read %@ : %s", fileURL.path(),
              std::strerror(errnum));
        return std::nullopt;
    }
    bool read = readFile(fd, path, *digest);
    // Saved before the close, which can change errno.
    int errnum = errno;
    ::close(fd);
    if (!read) {
        ZELog(kZELogLevelError, "ZECreateSHA256Digest", "Failed to read %@ : %s", fileURL.path(),
              std::strerror(errnum));
        return std::nullopt;
    }
    auto bytes = digest->final();
    if (!bytes)
        return std::nullopt;
    return platform::hexString(*bytes);
}

} // namespace installhelper
