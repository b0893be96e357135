#include "installhelper/executables/ZEXOArchitecture.h"

#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "installhelper/executables/ZEXOSlices.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kFunction = "ZEXOFileMatchesMyArchitecture";
constexpr int64_t kCodeGeneric = installhelper::kZEErrorGeneric;
constexpr int64_t kCodeIncorrectArchitecture = installhelper::kZEErrorIncorrectArchitecture;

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

// A POSIX error of errnum under an installer error, not logged itself.
platform::Error posixCause(const char* function, int line, int errnum, const std::string& text) {
    return _CreateError(function, line, platform::kPOSIXErrorDomain, errnum, nullptr, nullptr, "%@",
                        text);
}

template <class... Args> bool fail(platform::Error* error, int line, const char* fmt, const Args&... args) {
    platform::Error e = _CreateAndLogError(kFunction, line, ZEInstallerErrorDomain, kCodeGeneric,
                                            nullptr, nullptr, fmt, args...);
    platform::setError(error, std::move(e));
    return false;
}

// Error 4 with the errno underneath.
template <class... Args>
bool failPosix(platform::Error* error, int line, int errnum, const char* fmt, const Args&... args) {
    platform::Error cause = posixCause(kFunction, line, errnum, std::strerror(errnum));
    platform::Error e = _CreateAndLogError(kFunction, line, ZEInstallerErrorDomain, kCodeGeneric,
                                            &cause, nullptr, fmt, args...);
    platform::setError(error, std::move(e));
    return false;
}

template <class... Args> bool noMatch(platform::Error* error, int line, const char* fmt, const Args&... args) {
    platform::Dictionary details{{installhelper::kZELegacyErrorStringKey, "IncorrectArchitecture"}};
    platform::Error e = _CreateAndLogError(kFunction, line, ZEInstallerErrorDomain,
                                            kCodeIncorrectArchitecture, nullptr, &details, fmt, args...);
    platform::setError(error, std::move(e));
    return false;
}

uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }

// A read of exactly size bytes; a short one sets errno to EIO.
bool readFully(int fd, void* into, size_t size) {
    ssize_t got = ::read(fd, into, size);
    if (got == ssize_t(size))
        return true;
    if (got >= 0)
        errno = EIO;
    return false;
}

bool matchFat(int fd, const char* path, uint64_t size, const ZEXOCPUTypeCheck& supported,
              platform::Error* error) {
    uint8_t header[kZEXOFatHeaderSize];
    if (!readFully(fd, header, sizeof header))
        return failPosix(error, __LINE__, errno, "Failed to read fat header from input file %s: %s",
                         path, std::strerror(errno));
    uint32_t count = swap32(ZEXOReadWord(header, 4));
    if (count > kZEXOMaxFatArchs)
        return fail(error, __LINE__, "Number of fat archs %u exceeds the maximum %u", count,
                    kZEXOMaxFatArchs);
    if (size < kZEXOFatHeaderSize + kZEXOFatArchSize * count)
        return fail(error, __LINE__, "Malformed fat file: %s", path);
    std::unique_ptr<uint8_t[]> table(new (std::nothrow) uint8_t[kZEXOFatArchSize * count + 1]);
    if (!table)
        return failPosix(error, __LINE__, ENOMEM, "Failed to allocate memory for fat arch(s): %s",
                         std::strerror(ENOMEM));
    if (!readFully(fd, table.get(), kZEXOFatArchSize * count))
        return failPosix(error, __LINE__, errno, "Failed to read fat arch(s) from input file %s: %s",
                         path, std::strerror(errno));
    std::span<const uint8_t> entries(table.get(), kZEXOFatArchSize * count);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t type = int32_t(swap32(ZEXOReadWord(entries, kZEXOFatArchSize * i)));
        int32_t subtype = int32_t(swap32(ZEXOReadWord(entries, kZEXOFatArchSize * i + 4)));
        if (supported(type, subtype)) {
            installhelper::ZELog(7, kFunction, "FAT matching_arch cpu_type: 0x%x cpu_subtype: 0x%x", type, subtype);
            return true;
        }
    }
    return noMatch(error, __LINE__, "Failed to find matching arch for FAT input file %s", path);
}

bool matchThin(int fd, const char* path, bool is64, bool swapped,
               const ZEXOCPUTypeCheck& supported, platform::Error* error) {
    uint8_t header[kZEXOHeaderSize64];
    size_t size = is64 ? kZEXOHeaderSize64 : kZEXOHeaderSize32;
    if (!readFully(fd, header, size))
        return failPosix(error, __LINE__, errno, "Failed to read xo header from input file %s: %s",
                         path, std::strerror(errno));
    uint32_t type = ZEXOReadWord(header, 4), subtype = ZEXOReadWord(header, 8);
    if (swapped)
        type = swap32(type), subtype = swap32(subtype);
    if (supported(int32_t(type), int32_t(subtype))) {
        installhelper::ZELog(7, kFunction,
              is64 ? "64-bit thin matching_arch cpu_type: 0x%x cpu_subtype: 0x%x"
                   : "32-bit thin matching_arch cpu_type: 0x%x cpu_subtype: 0x%x",
              type, subtype);
        return true;
    }
    return noMatch(error, __LINE__,
                   is64 ? "Failed to find matching arch for 64-bit XO input file %s"
                        : "Failed to find matching arch for 32-bit XO input file %s",
                   path);
}

} // namespace

bool ZEXOFileMatchesArchitecture(const char* path, const ZEXOCPUTypeCheck& supported,
                                 platform::Error* error) {
    if (!path)
        return fail(error, __LINE__, "input path is NULL");
    Descriptor fd(::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        return failPosix(error, __LINE__, errno, "can't open input file %s: %s", path,
                         std::strerror(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return failPosix(error, __LINE__, errno, "Can't stat input file %s: %s", path,
                         std::strerror(errno));
    uint8_t magicBytes[4] = {};
    if (::read(fd.get(), magicBytes, sizeof magicBytes) < 0)
        return failPosix(error, __LINE__, errno, "Failed to read header for file %s: %s", path,
                         std::strerror(errno));
    if (::lseek(fd.get(), 0, SEEK_SET) != 0)
        return failPosix(error, __LINE__, errno, "can't seek input file %s: %s", path,
                         std::strerror(errno));
    uint64_t size = uint64_t(st.st_size);
    uint32_t magic = ZEXOReadWord(magicBytes, 0);
    if (size >= kZEXOFatHeaderSize && magic == kZEXOFatMagicSwapped)
        return matchFat(fd.get(), path, size, supported, error);
    if (size >= kZEXOHeaderSize32 && (magic == kZEXOMagic32 || magic == kZEXOMagic32Swapped))
        return matchThin(fd.get(), path, false, magic == kZEXOMagic32Swapped, supported, error);
    if (size >= kZEXOHeaderSize64 && (magic == kZEXOMagic64 || magic == kZEXOMagic64Swapped))
        return matchThin(fd.get(), path, true, magic == kZEXOMagic64Swapped, supported, error);
    return noMatch(error, __LINE__, "Unknown binary format for input file %s.", path);
}
