/*
 * Loads an executable into memory and computes what verification needs from that copy: the
 * signature section, its contents and the hash of everything else. read() fills the bytes and the
 * status from one descriptor, and the other methods work on the copy without touching the file
 * again. A section passed to contents() or contentHash() should come from signatureSection() of
 * the same image.
 */
#include "platform/codesign/ExecutableImage.h"

#include "platform/codesign/CodeSigningError.h"
#include "platform/codesign/OpenSsl.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform::codesign {

static Error ioError(int errnum, const std::string& what) {
    return codesignError(CodeSigningErrorCode::Io, what + ": " + std::strerror(errnum));
}

static Status readFully(int fd, Data& out) {
    size_t done = 0;
    while (done < out.size()) {
        // Reading at an explicit offset leaves the descriptor's own position alone, so the
        // caller's descriptor can be at any position. A short read just continues from done.
        ssize_t n = ::pread(fd, out.data() + done, out.size() - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ioError(errno, "cannot read executable");
        // The buffer was sized from fstat(), so an early end means the file got shorter since.
        // Bytes added after the fstat() are not read.
        if (n == 0)
            return codesignError(CodeSigningErrorCode::Io, "executable shrank while reading");
        done += size_t(n);
    }
    return {};
}

Result<ExecutableImage> ExecutableImage::read(int fd) {
    ExecutableImage image;
    if (::fstat(fd, &image.status_) != 0)
        return ioError(errno, "cannot stat executable");
    // Checked before the size is used, because st_size does not tell how much a pipe or device
    // would deliver.
    if (!S_ISREG(image.status_.st_mode))
        return codesignError(CodeSigningErrorCode::MalformedFile, "executable is not a file");
    // The limit is tested before the buffer is allocated; a file of exactly kMaxSize bytes still
    // passes.
    if (uint64_t(image.status_.st_size) > kMaxSize)
        return codesignError(CodeSigningErrorCode::MalformedFile, "executable is too large");
    image.bytes_.resize(size_t(image.status_.st_size));
    PLATFORM_TRY(readFully(fd, image.bytes_));
    return image;
}

Result<ExecutableImage> ExecutableImage::open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ioError(errno, "cannot open " + path);
    auto image = read(fd);
    ::close(fd);
    return image;
}

Result<ElfSection> ExecutableImage::signatureSection() const {
    auto reader = ElfSectionReader::parse(bytes_);
    if (!reader)
        return reader.error();
    return reader->find(kSignatureSectionName);
}

std::span<const uint8_t> ExecutableImage::contents(const ElfSection& section) const {
    // No bounds check happens here: the section must lie within the file, as those returned by
    // signatureSection() do.
    return bytes().subspan(section.offset, section.size);
}

// Zeros stand in for the section because the hash is itself stored there and could not cover its
// own bytes. The section's place and length still count. For a 20000-byte file with the section at
// 6000 and size 10000, it hashes bytes 0 to 5999, then 10000 zeros in chunks of 4096, 4096 and
// 1808, then bytes 16000 to 19999.
Result<SignatureBlob::Hash> ExecutableImage::contentHash(const ElfSection& section) const {
    static const uint8_t zeros[4096] = {};
    // Besides guarding the reads, this keeps offset + size from overflowing and the length of the
    // tail below from going negative.
    if (section.offset > bytes_.size() || section.size > bytes_.size() - section.offset)
        return codesignError(CodeSigningErrorCode::MalformedFile, "section outside the file");
    openssl::MdCtx ctx(EVP_MD_CTX_new());
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1 &&
              EVP_DigestUpdate(ctx.get(), bytes_.data(), section.offset) == 1;
    for (uint64_t left = section.size; ok && left > 0;) {
        size_t n = size_t(std::min<uint64_t>(left, sizeof zeros));
        ok = EVP_DigestUpdate(ctx.get(), zeros, n) == 1;
        left -= n;
    }
    uint64_t end = section.offset + section.size;
    SignatureBlob::Hash hash;
    unsigned len = 0;
    // Data after the section is hashed too, so appending to a signed file changes the result.
    ok = ok && EVP_DigestUpdate(ctx.get(), bytes_.data() + end, bytes_.size() - end) == 1 &&
         EVP_DigestFinal_ex(ctx.get(), hash.data(), &len) == 1 && len == hash.size();
    if (!ok)
        return codesignError(CodeSigningErrorCode::Io, "cannot hash: " + openssl::lastError());
    return hash;
}

} // namespace platform::codesign
