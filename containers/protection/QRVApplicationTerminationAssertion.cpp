#include "containers/protection/QRVApplicationTerminationAssertion.h"

#include "containers/front/QRVLog.h"
#include "platform/dispatch/Semaphore.h"

#include <atomic>
#include <cstdlib>

namespace crated {

using platform::termination::TerminationAssertion;
using platform::termination::TerminationReason;

static TerminationReason platformReason(uint32_t reason) {
    switch (reason) {
    case kQRVTerminationReasonInstallation:
        return TerminationReason::Installation;
    case kQRVTerminationReasonCacheDeletion:
        return TerminationReason::CacheDeletion;
    case kQRVTerminationReasonCritical:
        return TerminationReason::Critical;
    }
    // A caller bug, not a runtime condition.
    QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Unknown reason: %d", int(reason));
    std::abort();
}

std::shared_ptr<QRVApplicationTerminationAssertion>
QRVApplicationTerminationAssertion::initWithBundleIdentifier(const std::string& bundleIdentifier,
                                                             uint32_t reason) {
    static constexpr const char* kFunction = "-[QRVApplicationTerminationAssertion "
                                             "initWithBundleIdentifier:reason:]";
    // Shared with the handler, which may run after a refusal has been returned.
    struct Acquisition {
        platform::dispatch::Semaphore done{0};
        std::atomic<bool> succeeded{true};
    };
    auto acquisition = std::make_shared<Acquisition>();
    auto assertion = TerminationAssertion::create(
        bundleIdentifier, platformReason(reason),
        [acquisition, bundleIdentifier](const platform::Error* error) {
            if (error) {
                QRVLog(kQRVLogLevelError, kFunction,
                       "Failed to acquire termination assertion for %@ : %@", bundleIdentifier,
                       *error);
                acquisition->succeeded = false;
            }
            acquisition->done.signal();
        });
    if (!assertion) {
        QRVLog(kQRVLogLevelError, kFunction, "Failed to get PWXApplicationTerminationAssertion");
        return nullptr;
    }
    acquisition->done.wait();
    if (acquisition->succeeded)
        return std::make_shared<QRVApplicationTerminationAssertion>(std::move(assertion));
    assertion->invalidate();
    return nullptr;
}

void QRVApplicationTerminationAssertion::invalidate() {
    std::shared_ptr<TerminationAssertion> assertion;
    {
        std::lock_guard guard(lock_);
        assertion = std::move(assertion_);
        assertion_ = nullptr;
    }
    if (assertion)
        assertion->invalidate();
}

bool QRVApplicationTerminationAssertion::held() const {
    std::lock_guard guard(lock_);
    return assertion_ != nullptr;
}

} // namespace crated
