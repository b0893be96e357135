#pragma once

#include "installhelper/executables/ZEXOSlices.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

// Per-slice SHA-1 digests of an XO executable that stay the same when it is signed again:
// the bytes a new signature rewrites are left out. Made for one executable, used once.
class ZESignatureAgnosticHasher {
public:
    // Slice key (CPU type << 32 | subtype) -> 20-byte digest.
    using Hashes = std::map<uint64_t, platform::Data>;

    ZESignatureAgnosticHasher(std::string executable, std::optional<std::string> sectionName);
    ~ZESignatureAgnosticHasher();
    ZESignatureAgnosticHasher(const ZESignatureAgnosticHasher&) = delete;
    ZESignatureAgnosticHasher& operator=(const ZESignatureAgnosticHasher&) = delete;

    bool performHashWithError(platform::Error* error);
    std::optional<platform::Data> _hashSliceAtOffset(uint64_t offset, uint64_t size,
                                                     std::span<const uint8_t> xoHeaderAndCommands,
                                                     uint64_t* dictionaryKey,
                                                     platform::Error* error);

    static uint64_t packedNumberForCPUType(int32_t cputype, int32_t subtype);
    static void unpackPackedCpuTypeAndSubType(uint64_t packed, int32_t* cputype, int32_t* subtype);

    const std::string& url() const { return url_; }
    const std::optional<std::string>& sectionName() const { return sectionName_; }
    int fd() const { return fd_; }
    void setFd(int fd) { fd_ = fd; }
    const Hashes& hashes() const { return hashes_; }
    uint32_t countOfSlicesWithNamedSection() const { return countOfSlicesWithNamedSection_; }
    void setCountOfSlicesWithNamedSection(uint32_t count) { countOfSlicesWithNamedSection_ = count; }
    bool hasNamedSection() const { return hasNamedSection_; }

private:
    struct SliceLayout;
    bool hashOneSlice(const ZEXOFatArch* arch, std::span<const uint8_t> headerAndCommands,
                      uint32_t* hashedSlices, platform::Error* error);
    bool findRanges(std::span<const uint8_t> commands, uint32_t ncmds, SliceLayout* layout,
                    platform::Error* error);
    std::optional<platform::Data> digestSlice(uint64_t offset, uint64_t size,
                                              const SliceLayout& layout, platform::Error* error);

    std::string url_;
    std::optional<std::string> sectionName_;
    int fd_ = -1;
    Hashes hashes_;
    uint32_t countOfSlicesWithNamedSection_ = 0;
    bool hasNamedSection_ = false;
};
