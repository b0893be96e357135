#pragma once

#include "platform/termination/TerminationAssertion.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace crated {

// Reason codes of the termination assertion; the daemon itself only takes installation ones.
inline constexpr uint32_t kQRVTerminationReasonInstallation = 0;
inline constexpr uint32_t kQRVTerminationReasonCacheDeletion = 1;
inline constexpr uint32_t kQRVTerminationReasonCritical = 255;

// Keeps the app with a bundle identifier ended while held. Taking one blocks the caller until
// the platform has answered; the owner invalidates it before giving it up.
class QRVApplicationTerminationAssertion {
public:
    // initWithBundleIdentifier:reason: the object once the assertion is held, else null. A
    // reason code outside the table ends the daemon.
    static std::shared_ptr<QRVApplicationTerminationAssertion>
    initWithBundleIdentifier(const std::string& bundleIdentifier, uint32_t reason);

    explicit QRVApplicationTerminationAssertion(
        std::shared_ptr<platform::termination::TerminationAssertion> assertion)
        : assertion_(std::move(assertion)) {}
    QRVApplicationTerminationAssertion(const QRVApplicationTerminationAssertion&) = delete;
    QRVApplicationTerminationAssertion&
    operator=(const QRVApplicationTerminationAssertion&) = delete;

    // Releases the platform assertion; again, nothing.
    void invalidate();
    bool held() const;

private:
    mutable std::mutex lock_;
    std::shared_ptr<platform::termination::TerminationAssertion> assertion_;
};

} // namespace crated
