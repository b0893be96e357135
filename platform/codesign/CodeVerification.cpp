/*
 * Turns an executable, given by path, process or descriptor, into its verified identity. The entry
 * points all end in verifyExecutableFd(), which asks the shared cache first and on a miss reads
 * the image and hands it to verifyImage() for the checks. The outcome of those checks, identity or
 * refusal, is then stored under the key and the file's stamp, unless it was an I/O error.
 */
#include "platform/codesign/CodeVerification.h"

#include "platform/codesign/CodeSigningError.h"
#include "platform/codesign/ExecutableImage.h"
#include "platform/codesign/PlatformKey.h"
#include "platform/codesign/VerificationCache.h"
#include "platform/foundation/PropertyList.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <unistd.h>

namespace platform::codesign {

// The payload is signed, but it is still parsed with tight bounds.
static constexpr PropertyListLimits kPayloadLimits{32, 1u << 16};

// The order matters: the hash in the blob must match the file, the key must have signed the blob,
// and only then is the payload parsed and believed. The hash alone would not show who wrote it,
// and the signature alone would not tie the blob to these bytes.
static Result<CodeSigningIdentity> verifyImage(const ExecutableImage& image, const PublicKey& key) {
    auto section = image.signatureSection();
    if (!section)
        return section.error();
    auto blob = SignatureBlob::decode(image.contents(*section));
    if (!blob)
        return blob.error();
    auto hash = image.contentHash(*section);
    if (!hash)
        return hash.error();
    if (CRYPTO_memcmp(hash->data(), blob->hash.data(), hash->size()) != 0)
        return codesignError(CodeSigningErrorCode::Altered,
                             "executable does not match its signature");
    if (!key.verify(blob->signedBytes(), blob->signature))
        return codesignError(CodeSigningErrorCode::BadSignature,
                             "signature is not from the platform key");
    auto payload = readBinaryPropertyList(blob->payload, kPayloadLimits);
    if (!payload)
        return codesignError(CodeSigningErrorCode::MalformedSignature,
                             "bad payload: " + payload.error().localizedDescription());
    return CodeSigningIdentity::fromPayload(*payload);
}

static timespec wallClockNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

Result<CodeSigningIdentity> verifyExecutableFd(int fd, const PublicKey& key) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return codesignError(CodeSigningErrorCode::Io,
                             std::string("cannot stat executable: ") + std::strerror(errno));
    FileStamp stamp = FileStamp::of(st);
    VerificationCache& cache = VerificationCache::shared();
    if (auto cached = cache.lookup(key, stamp))
        return *cached;
    auto image = ExecutableImage::read(fd);
    if (!image)
        return image.error();
    Result<CodeSigningIdentity> result = verifyImage(*image, key);
    // An I/O failure says nothing lasting about the file, so it is not stored and the next call
    // tries again. A failed read above returns before this point and is not stored either.
    bool transient = !result && result.error().code() == int64_t(CodeSigningErrorCode::Io);
    // The stamp comes from the status taken along with the image, not from the one used for the
    // lookup. If the file changed between the two, the result belongs to the state that was read.
    if (!transient)
        cache.store(key, FileStamp::of(image->status()), result, wallClockNow());
    return result;
}

// Takes over the descriptor and closes it whatever the verdict. A negative fd must come straight
// from open(), because errno is read here to explain it.
static Result<CodeSigningIdentity> verifyOpened(int fd, const std::string& what,
                                                const PublicKey& key) {
    if (fd < 0) {
        int saved = errno;
        return codesignError(CodeSigningErrorCode::Io,
                             "cannot open " + what + ": " + std::strerror(saved));
    }
    auto result = verifyExecutableFd(fd, key);
    ::close(fd);
    return result;
}

Result<CodeSigningIdentity> verifyExecutable(const std::string& path, const PublicKey& key) {
    return verifyOpened(::open(path.c_str(), O_RDONLY | O_CLOEXEC), path, key);
}

// Opening the /proc link reaches the file the process is executing, even if its path has since
// been replaced by a rename or deleted.
Result<CodeSigningIdentity> verifyProcess(pid_t pid, const PublicKey& key) {
    std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    return verifyOpened(::open(exe.c_str(), O_RDONLY | O_CLOEXEC), exe, key);
}

Result<CodeSigningIdentity> verifyProcess(pid_t pid) {
    auto key = platformPublicKey();
    if (!key)
        return key.error();
    return verifyProcess(pid, *key);
}

} // namespace platform::codesign
