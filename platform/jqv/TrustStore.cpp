/*
 * Answers whether a signer or a signature's content is vouched for by data under the device root.
 * A signer is checked by building an OpenSSL chain up to the platform root certificate, and
 * content by looking up its hash in a text file. Both files are read again on each call, so a
 * change takes effect at the next check without a reload.
 */
#include "platform/jqv/TrustStore.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/Hex.h"
#include "platform/jqv/JQVError.h"
#include "platform/jqv/OpenSslHandles.h"
#include "platform/jqv/XOImage.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <sstream>

namespace platform::jqv {

namespace {

constexpr size_t kMaxCertificateFile = 1u << 20;
constexpr size_t kMaxTrustCacheFile = 64u << 20;

Result<Certificate> certificateFromFile(const std::string& path) {
    auto bytes = readFile(path, kMaxCertificateFile);
    if (!bytes)
        return jqvFailure(kJQVErrorNoPlatformRoot, "no platform root certificate at " + path);
    auto* p = reinterpret_cast<const uint8_t*>(bytes->data());
    return Certificate::createWithData({p, bytes->size()});
}

} // namespace

Date platformNow() {
    return Date::fromSystemClock(Clock::wallNow());
}

// Gives a root that fails to parse the same code as a missing one, keeping the original
// description as the message.
Result<Certificate> platformRootCertificate() {
    auto root = certificateFromFile(DevicePath(kPlatformRootDevicePath));
    if (!root)
        return jqvFailure(kJQVErrorNoPlatformRoot, root.error().localizedDescription());
    return root;
}

Status installPlatformRootCertificate(const std::string& hostRoot, const std::string& derPath) {
    auto bytes = readFile(derPath, kMaxCertificateFile);
    PLATFORM_TRY(bytes);
    auto* p = reinterpret_cast<const uint8_t*>(bytes->data());
    PLATFORM_TRY(Certificate::createWithData({p, bytes->size()}));
    // The leading slash has to go: joining a path with an absolute one discards the left side, and
    // the file would land in the host's own /System.
    std::filesystem::path target =
        std::filesystem::path(hostRoot) / std::string(kPlatformRootDevicePath).substr(1);
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec)
        return Error::posix(ec.value(), "cannot create " + target.parent_path().string());
    return writeFileAtomically(target.string(), *bytes, 0644);
}

Status verifyCertificateChain(const Certificate& leaf, const std::vector<Certificate>& intermediates) {
    auto root = platformRootCertificate();
    PLATFORM_TRY(root);
    openssl::StorePtr store(X509_STORE_new());
    openssl::StoreCtxPtr ctx(X509_STORE_CTX_new());
    openssl::X509StackPtr chain(sk_X509_new_null());
    if (!store || !ctx || !chain || X509_STORE_add_cert(store.get(), root->x509()) != 1)
        return jqvFailure(kJQVErrorResultsUnusable, openssl::lastError());
    for (const auto& cert : intermediates) {
        // Pushing takes no reference of its own, so one is added for the stack's entry.
        if (X509_up_ref(cert.x509()) != 1 || sk_X509_push(chain.get(), cert.x509()) <= 0)
            return jqvFailure(kJQVErrorResultsUnusable, openssl::lastError());
    }
    // Certificates in chain merely help to build a path; the one trust anchor is the root in
    // store.
    if (X509_STORE_CTX_init(ctx.get(), store.get(), leaf.x509(), chain.get()) != 1)
        return jqvFailure(kJQVErrorResultsUnusable, openssl::lastError());
    // The purpose is left open here because evaluateSigner tests the leaf's extended key usage
    // itself.
    X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_ANY);
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        Clock::wallNow().time_since_epoch());
    // Without a set time OpenSSL would judge validity dates by the system time instead of the
    // platform clock.
    X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(ctx.get()), time_t(seconds.count()));
    if (X509_verify_cert(ctx.get()) != 1) {
        int err = X509_STORE_CTX_get_error(ctx.get());
        ERR_clear_error();
        return jqvFailure(kJQVErrorSignerUntrusted, X509_verify_cert_error_string(err));
    }
    return {};
}

// An unreadable trust cache counts as one that lists nothing.
bool trustCacheContains(const Data& contentHash) {
    auto text = readFile(DevicePath(kTrustCacheDevicePath), kMaxTrustCacheFile);
    if (!text)
        return false;
    std::string want = hexString(contentHash);
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        // Cuts the comment and then the blanks before it, so "ab12  # tool" compares as "ab12".
        // Blanks at the start of a line stay and prevent a match.
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        // isspace is undefined for negative values, which a plain char may hold, hence the cast.
        while (!line.empty() && std::isspace(uint8_t(line.back())))
            line.pop_back();
        if (line == want)
            return true;
    }
    return false;
}

} // namespace platform::jqv
