#include "installhelper/executables/ZESignatureAgnosticHasher.h"

#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "installhelper/executables/ZEXOSlices.h"
#include "platform/digest/Digest.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kPerform = "-[ZESignatureAgnosticHasher performHashWithError:]";
constexpr const char* kHashSlice = "-[ZESignatureAgnosticHasher "
                                   "_hashSliceAtOffset:withSize:xoHeaderAndCommands:dictionaryKey:"
                                   "error:]";
constexpr int64_t kCodeInvalidXO = installhelper::kZEErrorInvalidXOStructure;
constexpr uint32_t kFileTypeExecute = 2;
constexpr uint32_t kMaxSizeOfCommands = 4096;
constexpr uint32_t kMaxDataSections = 4096;
constexpr uint32_t kCommandSegment32 = 1;
constexpr uint32_t kCommandSegment64 = 25;
constexpr uint32_t kCommandCodeSignature = 29;
constexpr uint32_t kCodeSignatureSize = 16;
constexpr size_t kReadBufferSize = 16384;

// Where a segment command keeps its fields, by its kind.
struct SegmentShape {
    uint32_t fixedSize, sectionSize, vmsize, filesize, nsects, fieldSize;
};
constexpr SegmentShape kSegment32{56, 68, 28, 36, 48, 4};
constexpr SegmentShape kSegment64{72, 80, 32, 48, 64, 8};

// A POSIX error of errnum under an installer error, not logged itself.
platform::Error posixCause(const char* function, int line, int errnum, const std::string& text) {
    return _CreateError(function, line, platform::kPOSIXErrorDomain, errnum, nullptr, nullptr, "%@",
                        text);
}

template <class... Args>
platform::Error invalid(const char* function, int line, const platform::Error* cause,
                        const char* fmt, const Args&... args) {
    return _CreateAndLogError(function, line, ZEInstallerErrorDomain, kCodeInvalidXO, cause,
                               nullptr, fmt, args...);
}

template <class... Args>
bool fail(platform::Error* error, const char* function, int line, const platform::Error* cause,
          const char* fmt, const Args&... args) {
    platform::setError(error, invalid(function, line, cause, fmt, args...));
    return false;
}

// A 16-byte name field against a name, on its first length characters.
bool namesEqual(std::span<const uint8_t> field, const char* name, size_t length) {
    return std::strncmp(reinterpret_cast<const char*>(field.data()), name, length) == 0;
}

} // namespace

struct ZESignatureAgnosticHasher::SliceLayout {
    uint64_t headerSize = 0;
    uint32_t sizeofcmds = 0;
    std::optional<uint64_t> linkedit;      // slice-relative position of the command
    uint32_t linkeditFieldSize = 0;
    uint64_t vmsizeField = 0, filesizeField = 0;
    std::optional<uint64_t> codeSignature; // slice-relative position of the command
    uint32_t dataOffset = 0, dataSize = 0;
    bool hasSection = false;
};

ZESignatureAgnosticHasher::ZESignatureAgnosticHasher(std::string executable,
                                                     std::optional<std::string> sectionName)
    : url_(std::move(executable)), sectionName_(std::move(sectionName)) {}

ZESignatureAgnosticHasher::~ZESignatureAgnosticHasher() {
    if (fd_ >= 0)
        ::close(fd_);
}

uint64_t ZESignatureAgnosticHasher::packedNumberForCPUType(int32_t cputype, int32_t subtype) {
    return uint64_t(uint32_t(cputype)) << 32 | uint32_t(subtype);
}

void ZESignatureAgnosticHasher::unpackPackedCpuTypeAndSubType(uint64_t packed, int32_t* cputype,
                                                              int32_t* subtype) {
    if (cputype)
        *cputype = int32_t(uint32_t(packed >> 32));
    if (subtype)
        *subtype = int32_t(uint32_t(packed));
}

bool ZESignatureAgnosticHasher::performHashWithError(platform::Error* error) {
    fd_ = ::open(url_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        int saved = errno;
        platform::Error cause = posixCause(kPerform, __LINE__, saved,
                                             platform::log::format("Failed to open %s: %s",
                                                                   url_, std::strerror(saved)));
        return fail(error, kPerform, __LINE__, &cause,
                    "Failed to open executable for reading at %@ : %s", url_, std::strerror(saved));
    }
    hashes_.clear();
    std::optional<platform::Error> sliceError;
    uint32_t hashedSlices = 0;
    bool walked = ZEXOIterateSlicesInFile(
        fd_, url_.c_str(), [&](const ZEXOFatArch* arch, std::span<const uint8_t> slice) {
            platform::Error e;
            if (hashOneSlice(arch, slice, &hashedSlices, &e))
                return true;
            sliceError = std::move(e);
            return false;
        });
    bool ok = walked && !sliceError;
    if (!walked) {
        hashes_.clear();
        platform::setError(error, invalid(kPerform, __LINE__, nullptr,
                                          "Could not iterate slices in xo %@", url_));
    } else {
        hasNamedSection_ = countOfSlicesWithNamedSection_ == hashedSlices;
        if (sliceError)
            platform::setError(error, std::move(*sliceError));
    }
    ::close(fd_);
    fd_ = -1;
    return ok;
}

bool ZESignatureAgnosticHasher::hashOneSlice(const ZEXOFatArch* arch,
                                             std::span<const uint8_t> headerAndCommands,
                                             uint32_t* hashedSlices, platform::Error* error) {
    uint32_t fileType = ZEXOReadWord(headerAndCommands, 12);
    if (fileType != kFileTypeExecute)
        return fail(error, kPerform, __LINE__, nullptr, "XO header specified unknown filetype %u",
                    fileType);
    uint64_t offset = 0, size = 0;
    if (arch) {
        int32_t type = int32_t(ZEXOReadWord(headerAndCommands, 4));
        int32_t subtype = int32_t(ZEXOReadWord(headerAndCommands, 8));
        if (arch->cputype != type)
            return fail(error, kPerform, __LINE__, nullptr,
                        "Mismatched cputype between fat_arch and xo_header: fa: %d, mh: %d",
                        arch->cputype, type);
        if (arch->cpusubtype != subtype)
            return fail(error, kPerform, __LINE__, nullptr,
                        "Mismatched cpusubtype between fat_arch and xo_header: fa: %d, mh: %d",
                        arch->cpusubtype, subtype);
        offset = arch->offset;
        size = arch->size;
    } else {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            int saved = errno;
            platform::Error cause = posixCause(
                kPerform, __LINE__, saved,
                platform::log::format("fstat of %@ failed: %s", url_, std::strerror(saved)));
            return fail(error, kPerform, __LINE__, &cause, "Could not determine size of %@ : %s",
                        url_, std::strerror(saved));
        }
        size = uint64_t(st.st_size);
    }
    uint64_t key = 0;
    auto digest = _hashSliceAtOffset(offset, size, headerAndCommands, &key, error);
    if (!digest)
        return false;
    if (hashes_.count(key))
        return fail(error, kPerform, __LINE__, nullptr,
                    "Already have an entry in hashes dictionary for key %@", platform::Value(key));
    hashes_[key] = std::move(*digest);
    ++*hashedSlices;
    return true;
}

std::optional<platform::Data> ZESignatureAgnosticHasher::_hashSliceAtOffset(
    uint64_t offset, uint64_t size, std::span<const uint8_t> headerAndCommands,
    uint64_t* dictionaryKey, platform::Error* error) {
    uint32_t magic = ZEXOReadWord(headerAndCommands, 0);
    if (magic == kZEXOMagic32Swapped || magic == kZEXOMagic64Swapped) {
        fail(error, kHashSlice, __LINE__, nullptr,
             "Header magic indicates non-native-endian slice; that's not allowed.");
        return std::nullopt;
    }
    if (magic != kZEXOMagic32 && magic != kZEXOMagic64) {
        fail(error, kHashSlice, __LINE__, nullptr, "Invalid xo_header.magic in %@ : 0x%08x", url_,
             magic);
        return std::nullopt;
    }
    SliceLayout layout;
    layout.headerSize = magic == kZEXOMagic64 ? kZEXOHeaderSize64 : kZEXOHeaderSize32;
    int32_t type = int32_t(ZEXOReadWord(headerAndCommands, 4));
    int32_t subtype = int32_t(ZEXOReadWord(headerAndCommands, 8));
    if (dictionaryKey)
        *dictionaryKey = packedNumberForCPUType(type, subtype);
    layout.sizeofcmds = ZEXOReadWord(headerAndCommands, 20);
    // The reader sized the buffer by the header; never look past it whatever the header says.
    if (layout.sizeofcmds > kMaxSizeOfCommands ||
        layout.headerSize + layout.sizeofcmds > headerAndCommands.size()) {
        fail(error, kHashSlice, __LINE__, nullptr, "Invalid xo_header.sizeofcmds in %@", url_);
        return std::nullopt;
    }
    auto commands = headerAndCommands.subspan(layout.headerSize, layout.sizeofcmds);
    if (!findRanges(commands, ZEXOReadWord(headerAndCommands, 16), &layout, error))
        return std::nullopt;
    auto digest = digestSlice(offset, size, layout, error);
    if (digest && layout.hasSection)
        ++countOfSlicesWithNamedSection_;
    return digest;
}

bool ZESignatureAgnosticHasher::findRanges(std::span<const uint8_t> commands, uint32_t ncmds,
                                           SliceLayout* layout, platform::Error* error) {
    uint64_t at = 0;
    for (uint32_t i = 0; i < ncmds; ++i) {
        if (at + 8 > commands.size())
            return fail(error, kHashSlice, __LINE__, nullptr, "Load command %d exceeds bounds in %@",
                        int(i), url_);
        uint32_t command = ZEXOReadWord(commands, at), cmdsize = ZEXOReadWord(commands, at + 4);
        bool segment = command == kCommandSegment32 || command == kCommandSegment64;
        const SegmentShape& shape = command == kCommandSegment64 ? kSegment64 : kSegment32;
        // A segment's name and fields must lie inside it before they are read.
        if (at + cmdsize > commands.size() || (segment && cmdsize < shape.fixedSize))
            return fail(error, kHashSlice, __LINE__, nullptr, "Load command %d exceeds bounds in %@",
                        int(i), url_);
        auto body = commands.subspan(at, cmdsize);
        uint64_t position = layout->headerSize + at;
        if (command == kCommandCodeSignature) {
            if (cmdsize != kCodeSignatureSize)
                return fail(error, kHashSlice, __LINE__, nullptr,
                            "Invalid LC_CODE_SIGNATURE command in %@", url_);
            layout->codeSignature = position;
            layout->dataOffset = ZEXOReadWord(body, 8);
            layout->dataSize = ZEXOReadWord(body, 12);
        } else if (segment && namesEqual(body.subspan(8, 16), "__LINKEDIT", 10)) {
            layout->linkedit = position;
            layout->linkeditFieldSize = shape.fieldSize;
            layout->vmsizeField = position + shape.vmsize;
            layout->filesizeField = position + shape.filesize;
        } else if (segment && sectionName_ && namesEqual(body.subspan(8, 16), "__DATA", 6)) {
            uint32_t nsects = ZEXOReadWord(body, shape.nsects);
            if (nsects > kMaxDataSections)
                return fail(error, kHashSlice, __LINE__, nullptr,
                            "__DATA segment has too many sections in %@", url_);
            if (cmdsize < shape.fixedSize + uint64_t(nsects) * shape.sectionSize)
                return fail(error, kHashSlice, __LINE__, nullptr,
                            "__DATA segment exceeds bounds in %@", url_);
            for (uint32_t s = 0; s < nsects; ++s) {
                auto name = body.subspan(shape.fixedSize + uint64_t(s) * shape.sectionSize, 16);
                if (namesEqual(name, sectionName_->c_str(), 16))
                    layout->hasSection = true;
            }
        }
        at += cmdsize;
    }
    if (!layout->linkedit)
        return fail(error, kHashSlice, __LINE__, nullptr, "Failed to find __LINKEDIT segment in %@",
                    url_);
    if (!layout->codeSignature)
        return fail(error, kHashSlice, __LINE__, nullptr,
                    "Failed to find LC_CODE_SIGNATURE load command in %@", url_);
    if (*layout->codeSignature < *layout->linkedit)
        return fail(error, kHashSlice, __LINE__, nullptr,
                    "__LINKEDIT segment found after LC_CODE_SIGNATURE load command in %@", url_);
    if (layout->dataOffset < layout->sizeofcmds)
        return fail(error, kHashSlice, __LINE__, nullptr,
                    "LC_CODE_SIGNATURE command's data offset is less than the size of the xo "
                    "header in %@",
                    url_);
    return true;
}

// Reads count bytes at the current position into the digest, in chunks of the buffer's size.
static bool digestBytes(int fd, uint64_t count, std::span<uint8_t> buffer, platform::Digest& sha,
                        const std::string& url, platform::Error* error) {
    while (count > 0) {
        size_t chunk = size_t(std::min<uint64_t>(count, buffer.size()));
        ssize_t got = ::read(fd, buffer.data(), chunk);
        if (got < 0) {
            int saved = errno;
            platform::Error cause = posixCause(
                kHashSlice, __LINE__, saved,
                platform::log::format("Failed to read %zu bytes : %s", chunk, std::strerror(saved)));
            return fail(error, kHashSlice, __LINE__, &cause, "Failed to read file at %@: %s", url,
                        std::strerror(saved));
        }
        if (size_t(got) != chunk)
            return fail(error, kHashSlice, __LINE__, nullptr,
                        "Expected to read %zu bytes but got %ld bytes when reading %@", chunk,
                        long(got), url);
        sha.update(std::span<const uint8_t>(buffer.data(), chunk));
        count -= chunk;
    }
    return true;
}

std::optional<platform::Data> ZESignatureAgnosticHasher::digestSlice(uint64_t offset,
                                                                     uint64_t size,
                                                                     const SliceLayout& layout,
                                                                     platform::Error* error) {
    if (::lseek(fd_, off_t(offset), SEEK_SET) < 0) {
        int saved = errno;
        platform::Error cause = posixCause(kHashSlice, __LINE__, saved,
                                             platform::log::format("lseek to %lld failed: %s",
                                                                   (long long)offset, std::strerror(saved)));
        fail(error, kHashSlice, __LINE__, &cause, "Failed to seek to %lld in %@ : %s",
             (long long)offset, url_, std::strerror(saved));
        return std::nullopt;
    }
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kReadBufferSize]);
    if (!buffer) {
        platform::Error cause = posixCause(
            kHashSlice, __LINE__, ENOMEM,
            platform::log::format("Failed to allocate %lld bytes : %s", (long long)kReadBufferSize,
                                  std::strerror(ENOMEM)));
        fail(error, kHashSlice, __LINE__, &cause, "Failed to allocate hash read buffer: %s",
             std::strerror(ENOMEM));
        return std::nullopt;
    }
    auto sha = platform::Digest::create(platform::DigestAlgorithm::SHA1);
    if (!sha) {
        fail(error, kHashSlice, __LINE__, &sha.error(), "Failed to compute hash of %@", url_);
        return std::nullopt;
    }
    std::span<uint8_t> chunk(buffer.get(), kReadBufferSize);
    const std::array<std::pair<uint64_t, uint64_t>, 4> skipped{{
        {layout.vmsizeField, layout.linkeditFieldSize},
        {layout.filesizeField, layout.linkeditFieldSize},
        {*layout.codeSignature + 12, 4},
        {layout.dataOffset, layout.dataSize},
    }};
    uint64_t position = 0;
    for (const auto& [start, length] : skipped) {
        if (start > position && !digestBytes(fd_, start - position, chunk, *sha, url_, error))
            return std::nullopt;
        // The position never moves back, so the file and the position stay together even when
        // ranges overlap.
        uint64_t end = std::max(position, start + length);
        position = std::max(position, start);
        if (end > position && ::lseek(fd_, off_t(end - position), SEEK_CUR) < 0) {
            int saved = errno;
            platform::Error cause = posixCause(
                kHashSlice, __LINE__, saved,
                platform::log::format("lseek to %lld from current offset failed: %s",
                                      (long long)(end - position), std::strerror(saved)));
            fail(error, kHashSlice, __LINE__, &cause,
                 "Failed to seek to %lld from current offset in %@ : %s",
                 (long long)(end - position), url_, std::strerror(saved));
            return std::nullopt;
        }
        position = end;
    }
    if (position > size) {
        fail(error, kHashSlice, __LINE__, nullptr, "Hashed more (%lld) than slice length %llu in %@",
             (long long)position, (unsigned long long)size, url_);
        return std::nullopt;
    }
    if (!digestBytes(fd_, size - position, chunk, *sha, url_, error))
        return std::nullopt;
    auto digest = sha->final();
    if (!digest) {
        fail(error, kHashSlice, __LINE__, &digest.error(), "Failed to compute hash of %@", url_);
        return std::nullopt;
    }
    return platform::Data(digest->begin(), digest->end());
}
