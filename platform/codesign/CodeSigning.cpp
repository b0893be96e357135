#include "platform/codesign/CodeSigning.h"

#include "platform/codesign/CodeSigningError.h"
#include "platform/codesign/ExecutableImage.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform::codesign {

static Error signingError(const std::string& what) {
    return codesignError(CodeSigningErrorCode::SigningFailed, what);
}

// Temporary files beside the target, removed unless released.
class TempFile {
public:
    explicit TempFile(const std::string& near) : path_(near + ".sign.XXXXXX") {
        int fd = ::mkostemp(path_.data(), O_CLOEXEC);
        if (fd < 0) {
            path_.clear();
            return;
        }
        ::close(fd);
    }
    ~TempFile() {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool valid() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    void release() { path_.clear(); }

private:
    std::string path_;
};

static Status runObjcopy(const std::string& blobPath, const std::string& in,
                         const std::string& out) {
    std::string section = kSignatureSectionName;
    std::vector<std::string> args = {"objcopy",
                                     "--remove-section",
                                     section,
                                     "--add-section",
                                     section + "=" + blobPath,
                                     "--set-section-flags",
                                     section + "=noload,readonly",
                                     in,
                                     out};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int err = ::posix_spawnp(&pid, "objcopy", nullptr, nullptr, argv.data(), environ);
    if (err != 0)
        return signingError(std::string("cannot run objcopy: ") + std::strerror(err));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return signingError(std::string("waitpid: ") + std::strerror(errno));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return signingError("objcopy failed on " + in);
    return {};
}

static Status writeAt(int fd, std::span<const uint8_t> bytes, uint64_t offset) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return signingError(std::string("cannot write signature: ") + std::strerror(errno));
        done += size_t(n);
    }
    return ::fsync(fd) == 0 ? Status()
                            : signingError(std::string("fsync: ") + std::strerror(errno));
}

// Fills in hash and signature of the placeholder blob objcopy put into the file.
static Status sealImage(int fd, SignatureBlob blob, const PrivateKey& key) {
    auto image = ExecutableImage::read(fd);
    if (!image)
        return image.error();
    auto section = image->signatureSection();
    if (!section)
        return section.error();
    Data placeholder = blob.encode();
    auto contents = image->contents(*section);
    if (!std::equal(contents.begin(), contents.end(), placeholder.begin(), placeholder.end()))
        return signingError("signature section was not written as given");
    auto hash = image->contentHash(*section);
    if (!hash)
        return hash.error();
    blob.hash = *hash;
    auto signature = key.sign(blob.signedBytes());
    if (!signature)
        return signature.error();
    blob.signature = *signature;
    return writeAt(fd, blob.encode(), section->offset);
}

static Status sealInPlace(const std::string& path, const SignatureBlob& blob,
                          const PrivateKey& key) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return signingError("cannot open " + path + ": " + std::strerror(errno));
    Status st = sealImage(fd, blob, key);
    ::close(fd);
    return st;
}

static Result<SignatureBlob> placeholderBlob(const CodeSigningIdentity& identity) {
    if (identity.identifier.empty())
        return signingError("an identifier is required");
    auto payload = writeBinaryPropertyList(identity.payload());
    if (!payload)
        return signingError("cannot encode entitlements: " +
                            payload.error().localizedDescription());
    if (payload->size() > SignatureBlob::kMaxPayloadSize)
        return signingError("entitlements too large");
    SignatureBlob blob;
    blob.payload = std::move(*payload);
    return blob;
}

static Status writeBlobFile(const std::string& path, const SignatureBlob& blob) {
    Data bytes = blob.encode();
    return writeFileAtomically(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()},
                               0600);
}

static Result<uint64_t> fileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return signingError("cannot stat " + path + ": " + std::strerror(errno));
    return uint64_t(st.st_size);
}

static constexpr uint64_t kXOSliceAlignment = 16;
// objcopy's output grows with the payload, and the payload holds the offset past that output;
// a few passes settle it.
static constexpr int kMaxLayoutPasses = 4;

// objcopy puts the placeholder in; with a slice, until the offset the payload records is where
// the slice can go.
static Result<SignatureBlob> layOut(const std::string& path, CodeSigningIdentity identity,
                                    const Data* slice, const TempFile& blobFile,
                                    const TempFile& signedFile) {
    for (int pass = 0; pass < kMaxLayoutPasses; ++pass) {
        auto blob = placeholderBlob(identity);
        if (!blob)
            return blob.error();
        PLATFORM_TRY(writeBlobFile(blobFile.path(), *blob));
        PLATFORM_TRY(runObjcopy(blobFile.path(), path, signedFile.path()));
        if (!slice)
            return blob;
        auto size = fileSize(signedFile.path());
        if (!size)
            return size.error();
        uint64_t at = (*size + kXOSliceAlignment - 1) / kXOSliceAlignment * kXOSliceAlignment;
        if (identity.xoSliceOffset == at)
            return blob;
        identity.xoSliceOffset = at;
    }
    return signingError("the XO slice offset of " + path + " does not settle");
}

static Status appendSlice(const std::string& path, uint64_t offset, const Data& slice) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return signingError("cannot open " + path + ": " + std::strerror(errno));
    Status st = writeAt(fd, slice, offset);
    ::close(fd);
    return st;
}

static Status sign(const std::string& path, const CodeSigningIdentity& identity,
                   const PrivateKey& key, const Data* slice) {
    // objcopy would take other object formats; only ELF64 is ever verified.
    auto input = ExecutableImage::open(path);
    if (!input)
        return input.error();
    if (auto sections = ElfSectionReader::parse(input->bytes()); !sections)
        return sections.error();
    mode_t mode = input->status().st_mode & 07777;
    TempFile blobFile(path), signedFile(path);
    if (!blobFile.valid() || !signedFile.valid())
        return signingError("cannot create temporary files beside " + path);
    auto blob = layOut(path, identity, slice, blobFile, signedFile);
    if (!blob)
        return blob.error();
    if (slice) {
        auto payload = readBinaryPropertyList(blob->payload);
        auto laidOut = payload ? CodeSigningIdentity::fromPayload(*payload)
                               : Result<CodeSigningIdentity>(payload.error());
        if (!laidOut || !laidOut->xoSliceOffset)
            return signingError("the XO slice offset was not recorded");
        PLATFORM_TRY(appendSlice(signedFile.path(), *laidOut->xoSliceOffset, *slice));
    }
    PLATFORM_TRY(sealInPlace(signedFile.path(), *blob, key));
    if (::chmod(signedFile.path().c_str(), mode) != 0 ||
        ::rename(signedFile.path().c_str(), path.c_str()) != 0)
        return signingError("cannot replace " + path + ": " + std::strerror(errno));
    signedFile.release();
    return {};
}

Status signExecutable(const std::string& path, const CodeSigningIdentity& identity,
                      const PrivateKey& key) {
    return sign(path, identity, key, nullptr);
}

Status signExecutableWithXOSlice(const std::string& path, const CodeSigningIdentity& identity,
                                 const PrivateKey& key, const Data& slice) {
    if (slice.empty())
        return signingError("an empty XO slice");
    return sign(path, identity, key, &slice);
}

Result<Value> readUnverifiedPayload(const std::string& path) {
    auto image = ExecutableImage::open(path);
    if (!image)
        return image.error();
    auto section = image->signatureSection();
    if (!section)
        return section.error();
    auto blob = SignatureBlob::decode(image->contents(*section));
    if (!blob)
        return blob.error();
    return readBinaryPropertyList(blob->payload);
}

} // namespace platform::codesign
