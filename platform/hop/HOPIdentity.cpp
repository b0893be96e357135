/*
 * Makes, stores and loads an Ed25519 key with a self-signed certificate, and derives fingerprints
 * and the six-digit pairing code from certificates. loadOrCreate is the way in: it calls create
 * only when the path does not exist, then load in either case, so a fresh identity passes the same
 * checks as an old one. create writes the key and then the certificate, the order in which load
 * reads them.
 */
#include "platform/hop/HOPIdentity.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::hop {

static constexpr const char* kIdentityErrorDomain = "com.velbin.hop.identity";

static Error identityError(const std::string& what) {
    return Error::withDescription(kIdentityErrorDomain, 1, what);
}

// Two digits per byte, high half first: 0xa7 becomes "a7". The digits are lower-case because
// isFingerprint accepts no others.
static std::string hex(const unsigned char* bytes, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string HOPIdentity::fingerprintOf(X509* certificate) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // A null certificate or a failed digest gives an empty string, which isFingerprint refuses.
    if (!certificate || X509_digest(certificate, EVP_sha256(), md, &n) != 1)
        return {};
    return hex(md, n);
}

bool HOPIdentity::isFingerprint(const std::string& text) {
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::string HOPIdentity::pairingCode(const std::string& watchFingerprint,
                                     const std::string& phoneFingerprint) {
    // Order matters: both ends must put the watch's fingerprint first, or they compute different
    // codes.
    const std::string both = "pairing-code\n" + watchFingerprint + "\n" + phoneFingerprint;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(both.data(), both.size(), md, &n, EVP_sha256(), nullptr);
    // The first four digest bytes form a big-endian number, reduced to six digits with leading
    // zeros kept: 00 0f 42 41 is 1000001, which gives "000001".
    const uint32_t value =
        uint32_t(md[0]) << 24 | uint32_t(md[1]) << 16 | uint32_t(md[2]) << 8 | md[3];
    char code[8];
    std::snprintf(code, sizeof code, "%06u", unsigned(value % 1000000));
    return code;
}

// Opened without following a link, and only when nobody but its owner, this user, can touch it.
static Result<std::string> privateFileText(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the regular-file test
    // below then turns it away.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Error::posix(errno, "cannot open the identity " + path);
    struct stat st {};
    std::string text;
    // The checks use the open descriptor, not the path, so they hold for the very file that is
    // read. The mask 077 refuses any permission for group or others: 0600 passes, 0640 does not.
    // The size bound also keeps the int cast in load exact.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) == 0 && st.st_size < 65536) {
        text.resize(size_t(st.st_size));
        ssize_t n = ::read(fd, text.data(), text.size());
        text.resize(n > 0 ? size_t(n) : 0);
    } else {
        ::close(fd);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        return identityError("the identity " + path + " is not a private file of this user (mode " +
                             mode + "); it must be a regular file of mode 0600");
    }
    ::close(fd);
    return text;
}

Result<HOPIdentity> HOPIdentity::load(const std::string& path) {
    auto text = privateFileText(path);
    if (!text.ok())
        return text.error();
    std::shared_ptr<BIO> bio(BIO_new_mem_buf(text->data(), int(text->size())), BIO_free);
    HOPIdentity out;
    // Both reads advance the same BIO, so the key has to stand before the certificate in the file.
    out.key_.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    out.certificate_.reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
    if (!out.key_ || !out.certificate_ || EVP_PKEY_get_id(out.key_.get()) != EVP_PKEY_ED25519 ||
        X509_check_private_key(out.certificate_.get(), out.key_.get()) != 1)
        return identityError("the identity " + path + " holds no Ed25519 key and its certificate");
    out.fingerprint_ = fingerprintOf(out.certificate_.get());
    return out;
}

static std::shared_ptr<X509> selfSigned(EVP_PKEY* key, const std::string& commonName) {
    std::shared_ptr<X509> cert(X509_new(), X509_free);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear the serial fits 16 bytes of DER, with no leading zero byte to mark it
    // positive.
    serial[0] &= 0x7f;
    std::shared_ptr<BIGNUM> bn(BN_bin2bn(serial, sizeof serial, nullptr), BN_free);
    X509_set_version(cert.get(), 2);
    BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get()));
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 365 * 30);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(), name);
    X509_set_pubkey(cert.get(), key);
    // Signing comes last because the signature covers the fields set above. The digest is null
    // because Ed25519 does its own hashing.
    if (X509_sign(cert.get(), key, nullptr) <= 0)
        return nullptr;
    return cert;
}

// Written under a temporary name and linked into place, so two processes that make it at
// once end with one identity that both then read.
Status HOPIdentity::create(const std::string& path, const std::string& commonName) {
    std::shared_ptr<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                      EVP_PKEY_CTX_free);
    EVP_PKEY* raw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
        return identityError("cannot make an Ed25519 key");
    std::shared_ptr<EVP_PKEY> key(raw, EVP_PKEY_free);
    auto cert = selfSigned(key.get(), commonName);
    std::shared_ptr<BIO> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!cert ||
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1 ||
        PEM_write_bio_X509(bio.get(), cert.get()) != 1)
        return identityError("cannot make a certificate");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    const std::string temporary = path + ".new." + std::to_string(::getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Error::posix(errno, "cannot write the identity " + temporary);
    // A short write counts as a failure, and fsync comes before the link so that the final name
    // does not appear over unsaved contents.
    const bool written = ::write(fd, data, size_t(size)) == size && ::fsync(fd) == 0;
    ::close(fd);
    // link, unlike rename, does not replace an existing file: the process that comes second gets
    // EEXIST, which counts as success, and its own key goes with the temporary file.
    const bool linked =
        written && (::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
    ::unlink(temporary.c_str());
    if (!linked)
        return Error::posix(errno, "cannot write the identity " + path);
    return {};
}

Result<HOPIdentity> HOPIdentity::loadOrCreate(const std::string& path,
                                              const std::string& commonName) {
    struct stat st {};
    // lstat does not follow a link, so a dangling one counts as present and is refused by the open
    // in load.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return Error::posix(errno, "cannot reach the identity " + path);
        std::error_code ec;
        // A failure here is not reported by itself; create then cannot open its temporary file and
        // returns that error.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        if (auto made = create(path, commonName); !made)
            return made.error();
    }
    return load(path);
}

} // namespace platform::hop
