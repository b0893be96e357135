#include "installhelper/executables/ZEXOSlices.h"

#include "platform/loader/Loader.h"
#include "platform/log/Format.h"
#include "platform/log/SystemLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace {

template <class... Args> void logError(const char* fmt, const Args&... args) {
    platform::log::syslogLine(LOG_ERR, platform::log::format(fmt, args...));
}

template <class... Args> void logDebug(const char* fmt, const Args&... args) {
    platform::log::syslogLine(LOG_DEBUG, platform::log::format(fmt, args...));
}

uint32_t bigEndian(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t littleEndian(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads exactly size bytes at offset (a short read counts as a failure with errno 0).
bool readAt(int fd, uint8_t* into, size_t size, uint64_t offset, ssize_t* got) {
    *got = ::pread(fd, into, size, off_t(offset));
    return *got == ssize_t(size);
}

ZEXOFatArch fatArch(const uint8_t* entry, bool swapped) {
    auto word = [&](int i) { return swapped ? bigEndian(entry + 4 * i) : littleEndian(entry + 4 * i); };
    return {int32_t(word(0)), int32_t(word(1)), word(2), word(3), word(4)};
}

bool walkFat(int fd, const char* path, uint64_t fileSize, const ZEXOSliceCallback& callback) {
    uint8_t header[kZEXOFatHeaderSize];
    ssize_t got = 0;
    if (!readAt(fd, header, sizeof header, 0, &got)) {
        logError("Failed to read fat header of %s : %s", path, std::strerror(errno));
        return false;
    }
    bool swapped = littleEndian(header) == kZEXOFatMagicSwapped;
    uint32_t magic = swapped ? bigEndian(header) : littleEndian(header);
    uint32_t count = swapped ? bigEndian(header + 4) : littleEndian(header + 4);
    logDebug("Got fat header with magic 0x%08x and %u archs", magic, count);
    if (count > kZEXOMaxFatArchs) {
        logError("Number of fat archs %u exceeds the maximum %u", count, kZEXOMaxFatArchs);
        return false;
    }
    uint64_t tableEnd = kZEXOFatHeaderSize + kZEXOFatArchSize * count;
    if (tableEnd >= fileSize) {
        logError("File is not large enough to contain %u fat arch headers and their referenced "
                 "slices.",
                 count);
        return false;
    }
    platform::Data table(tableEnd - kZEXOFatHeaderSize);
    if (!readAt(fd, table.data(), table.size(), kZEXOFatHeaderSize, &got)) {
        logError("Failed to read fat archs from %s : %s", path, std::strerror(errno));
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        ZEXOFatArch arch = fatArch(table.data() + kZEXOFatArchSize * i, swapped);
        logDebug("Evaluating fat slice with cputype %d; subtype %d; offset %u; size %u; align %u",
                 arch.cputype, arch.cpusubtype, arch.offset, arch.size, arch.align);
        if (arch.offset >= fileSize) {
            logError("Fat arch %u in %s specifies offset which is beyond the end of the file", i,
                     path);
            return false;
        }
        auto buffer = ZEXOCopyHeaderAndCommands(fd, arch.offset, fileSize);
        if (!buffer) {
            logError("Failed to read xo header and load commands in %s at %u", path, arch.offset);
            return false;
        }
        if (!callback(&arch, *buffer))
            return true;
    }
    return true;
}

} // namespace

uint32_t ZEXOReadWord(std::span<const uint8_t> bytes, size_t at) {
    return littleEndian(bytes.data() + at);
}

bool ZEXOIterateSlicesAtPath(const char* path, const ZEXOSliceCallback& callback) {
    int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        logError("Failed to open xo file at %s for reading: %s", path, std::strerror(errno));
        return false;
    }
    bool walked = ZEXOIterateSlicesInFile(fd, path, callback);
    ::close(fd);
    return walked;
}

bool ZEXOIterateSlicesInFile(int fd, const char* path, const ZEXOSliceCallback& callback) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        logError("Failed to stat %s : %s", path, std::strerror(errno));
        return false;
    }
    uint64_t fileSize = uint64_t(st.st_size);
    if (fileSize <= kZEXOFatHeaderSize) {
        logError("File at %s is not a valid xo (too small to contain a valid header)", path);
        return false;
    }
    uint8_t magicBytes[4];
    ssize_t got = 0;
    if (!readAt(fd, magicBytes, sizeof magicBytes, 0, &got)) {
        logError("Failed to read magic from %s : %s", path, std::strerror(errno));
        return false;
    }
    uint32_t magic = littleEndian(magicBytes);
    if (magic == kZEXOFatMagic || magic == kZEXOFatMagicSwapped)
        return walkFat(fd, path, fileSize, callback);
    if (magic != kZEXOMagic32 && magic != kZEXOMagic64 && magic != kZEXOMagic32Swapped &&
        magic != kZEXOMagic64Swapped) {
        logError("Unknown binary with magic 0x%08x at %s", magic, path);
        return false;
    }
    auto buffer = ZEXOCopyHeaderAndCommands(fd, 0, fileSize);
    if (!buffer) {
        logError("Failed to read xo header and load commands in %s at %u", path, 0u);
        return false;
    }
    callback(nullptr, *buffer);
    return true;
}

std::optional<platform::Data> ZEXOCopyHeaderAndCommands(int fd, uint64_t offset,
                                                        uint64_t fileSize) {
    uint8_t header[kZEXOHeaderSize64];
    ssize_t got = ::pread(fd, header, sizeof header, off_t(offset));
    if (got < 0) {
        logError("Failed to read xo header at offset %zd : %s", ssize_t(offset), std::strerror(errno));
        return std::nullopt;
    }
    if (got != ssize_t(kZEXOHeaderSize32) && got != ssize_t(kZEXOHeaderSize64)) {
        logError("Expected to read at least sizeof(struct xo_header) but only got %zd bytes", got);
        return std::nullopt;
    }
    uint32_t magic = littleEndian(header);
    uint64_t headerSize = 0;
    bool swapped = magic == kZEXOMagic32Swapped || magic == kZEXOMagic64Swapped;
    if (magic == kZEXOMagic32 || magic == kZEXOMagic32Swapped) {
        headerSize = kZEXOHeaderSize32;
    } else if (magic == kZEXOMagic64 || magic == kZEXOMagic64Swapped) {
        if (got != ssize_t(kZEXOHeaderSize64)) {
            logError("Got 64-bit magic but didn't read size of 64-bit xo header");
            return std::nullopt;
        }
        headerSize = kZEXOHeaderSize64;
    } else {
        logError("Unknown magic in xo header at offset %llu: 0x%08x", (unsigned long long)offset, magic);
        return std::nullopt;
    }
    uint32_t ncmds = swapped ? bigEndian(header + 16) : littleEndian(header + 16);
    uint32_t sizeofcmds = swapped ? bigEndian(header + 20) : littleEndian(header + 20);
    if (uint64_t(sizeofcmds) < 8 * uint64_t(ncmds)) {
        logError("Space required for total size of load commands (%llu) is greater than "
                 "indicated size of commands (%u).",
                 (unsigned long long)(8 * uint64_t(ncmds)), sizeofcmds);
        return std::nullopt;
    }
    uint64_t total = headerSize + sizeofcmds;
    if (total >= kZEXOMaxHeaderAndCommands) {
        logError("Size of xo_header + load commands is greater than SSIZE_MAX");
        return std::nullopt;
    }
    if (offset + total >= fileSize) {
        logError("File is not large enough to contain commands with length %u", sizeofcmds);
        return std::nullopt;
    }
    platform::Data buffer;
    try {
        buffer.resize(total);
    } catch (const std::bad_alloc&) {
        logError("Failed to allocate %llu bytes: %s", (unsigned long long)total, std::strerror(ENOMEM));
        return std::nullopt;
    }
    std::memcpy(buffer.data(), header, headerSize);
    got = ::pread(fd, buffer.data() + headerSize, sizeofcmds, off_t(offset + headerSize));
    if (got < 0) {
        logError("Failed to read %u bytes at offset %lld : %s", sizeofcmds,
                 (long long)(offset + headerSize), std::strerror(errno));
        return std::nullopt;
    }
    if (got != ssize_t(sizeofcmds)) {
        logError("Expected to read %zd bytes of commands but only got %zd bytes", ssize_t(sizeofcmds), got);
        return std::nullopt;
    }
    return buffer;
}

uint32_t ZEXOMaxSDKVersionAtPath(const char* path) {
    uint32_t highest = 0;
    bool walked = ZEXOIterateSlicesAtPath(path, [&](const ZEXOFatArch*, std::span<const uint8_t> slice) {
        uint32_t version = dyld_get_sdk_version(slice);
        if (version == 0)
            logError("Failed to get SDK version from slice in %s", path);
        logDebug("Slice had version 0x%08x", version);
        highest = std::max(highest, version);
        return true;
    });
    if (!walked) {
        logError("Failed to iterate xo file at %s", path);
        return 0;
    }
    return highest;
}
