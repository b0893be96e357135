#pragma once

#include "platform/codesign/ElfSectionReader.h"
#include "platform/codesign/SignatureBlob.h"
#include "platform/foundation/Result.h"

#include <span>
#include <string>
#include <sys/stat.h>

namespace platform::codesign {

// A private copy of an executable's bytes, read once through one descriptor so that the
// bytes checked are the bytes hashed even if the file changes meanwhile.
class ExecutableImage {
public:
    static constexpr size_t kMaxSize = size_t(1) << 30;

    static Result<ExecutableImage> read(int fd);
    static Result<ExecutableImage> open(const std::string& path);

    std::span<const uint8_t> bytes() const { return bytes_; }
    // The status of the file when it was read (the cache key comes from it).
    const struct stat& status() const { return status_; }

    Result<ElfSection> signatureSection() const;
    std::span<const uint8_t> contents(const ElfSection& section) const;
    // SHA-256 of the whole file with the section's contents taken as zeros.
    Result<SignatureBlob::Hash> contentHash(const ElfSection& section) const;

private:
    Data bytes_;
    struct stat status_ {};
};

} // namespace platform::codesign
