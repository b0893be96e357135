#pragma once

#include "platform/foundation/Error.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The application-lifecycle service's termination assertions: while one is valid the app
// it names is ended and kept from running. The service is outside the system, so this is a
// recorder: every grant and release goes, in order, to a property list under the device
// root (volatile kernel-side state, gone at a boot), and tests can make grants fail.
namespace platform::termination {

inline constexpr const char* kRecordPath = "/.sim/volatile/termination/assertions.plist";

enum class TerminationReason { Installation, CacheDeletion, Critical };

class TerminationAssertion : public std::enable_shared_from_this<TerminationAssertion> {
public:
    // Null error: granted.
    using AcquisitionHandler = std::function<void(const Error* error)>;

    // initWithBundleID:reason:acquisitionHandler: the handler runs once, on a thread of its
    // own, after the grant (or its refusal) is recorded. Null when the service gives no object.
    static std::shared_ptr<TerminationAssertion>
    create(const std::string& bundleId, TerminationReason reason, AcquisitionHandler handler);
    ~TerminationAssertion();
    TerminationAssertion(const TerminationAssertion&) = delete;
    TerminationAssertion& operator=(const TerminationAssertion&) = delete;

    // Releases it (recorded once); later calls do nothing.
    void invalidate();

    const std::string& bundleIdentifier() const { return bundleId_; }
    TerminationReason reason() const { return reason_; }

private:
    TerminationAssertion(std::string bundleId, TerminationReason reason)
        : bundleId_(std::move(bundleId)), reason_(reason) {}

    std::string bundleId_;
    TerminationReason reason_;
    bool invalidated_ = false;
};

// One line of the record.
struct TerminationEvent {
    std::string event; // "acquired", "refused" or "invalidated"
    std::string bundleId;
    std::string reason; // "installation", "cacheDeletion" or "critical"
};
std::vector<TerminationEvent> recordedTerminationEvents();

// The faults a test arms (simkernel's armFault) for a creation: the service gives no object,
// or refuses through the handler with a POSIX error of the armed number.
inline constexpr const char* kNoObjectFault = "termination.noobject";
inline constexpr const char* kRefusalFault = "termination.refuse";

} // namespace platform::termination
