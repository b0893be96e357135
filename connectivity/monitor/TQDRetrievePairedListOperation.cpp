/*
 * Compares the registry's active device with its list of devices and acts on one of four outcomes.
 * No active device is reported as unpaired; an active device missing from the list is an error
 * that the base class retries; one without a pairing identifier fails the operation; otherwise the
 * identifiers are gathered and reported. The report is delivered on tqdQueue() and the operation
 * finishes there, so whoever waits for it wakes after the delegate has been told. A cancelled
 * operation finishes without telling the delegate.
 */
#include "connectivity/monitor/TQDRetrievePairedListOperation.h"

#include "connectivity/monitor/TQDMonitorLog.h"
#include "connectivity/monitor/TQDQueue.h"
#include "platform/dispatch/Queue.h"
#include "platform/log/Format.h"

#include <cerrno>

namespace connectivity {

namespace pq = platform::pairing;

namespace {

// A property that is not a string is shown by its description, so the text built from it keeps its
// layout.
std::string text(const pq::PQDevice& device, const char* property) {
    platform::Value v = device.valueForProperty(property);
    return v.isString() ? v.asString() : v.description();
}

// The pairing identifier as an upper-case UUID string.
std::optional<std::string> pairingIDOf(const pq::PQDevice& device) {
    platform::Value v = device.valueForProperty(pq::PQDevicePropertyPairingID);
    if (!v.isUuid())
        return std::nullopt;
    return v.asUuid().string();
}

// Both devices must be non-null. The empty check matters: without it, two different devices that
// both lack a Bluetooth identifier would count as the same one.
bool sameDevice(const std::shared_ptr<pq::PQDevice>& a, const std::shared_ptr<pq::PQDevice>& b) {
    if (a == b)
        return true;
    return !a->bluetoothID().empty() && a->bluetoothID() == b->bluetoothID();
}

void logBrokenInvariant(const char* what) {
    const std::string message =
        platform::log::format("%s: %s cannot be nil.", "-[TQDRetrievePairedListOperation doWorkWithCompletionHandler:]", what);
    monitorLog().fault("EXCEPTION: %s", message);
}

} // namespace

std::shared_ptr<TQDRetrievePairedListOperation>
TQDRetrievePairedListOperation::create(std::weak_ptr<TQDOperationDelegate> delegate,
                                       std::shared_ptr<TQDSystemMonitorEnvironment> environment) {
    return std::shared_ptr<TQDRetrievePairedListOperation>(
        new TQDRetrievePairedListOperation(std::move(delegate), std::move(environment)));
}

std::string TQDRetrievePairedListOperation::pairedDeviceInformationForDevice(const pq::PQDevice& device) {
    const platform::Value internal = device.valueForProperty(pq::PQDevicePropertyIsInternalInstall);
    // A property that is missing or not a boolean counts as false, which makes the text begin with
    // "Production".
    const bool isInternal = internal.isBool() && internal.asBool();
    const std::string model = platform::log::format("%@ (%@)", text(device, pq::PQDevicePropertyHWModelString),
                                                    text(device, pq::PQDevicePropertyProductType));
    const std::string system = platform::log::format(
        "%@ %@ (%@)", text(device, pq::PQDevicePropertySystemName), text(device, pq::PQDevicePropertySystemVersion),
        text(device, pq::PQDevicePropertySystemBuildVersion));
    return std::string(isInternal ? "Internal" : "Production") + ": " + model + ", " + system + ", \"" +
           text(device, pq::PQDevicePropertyName) + "\"";
}

void TQDRetrievePairedListOperation::doWorkWithCompletionHandler(Completion completion) {
    monitorLog().info("%s", "-[TQDRetrievePairedListOperation doWorkWithCompletionHandler:]");
    if (cancelled()) {
        finish();
        return;
    }
    auto active = environment().getActivePairedDevice();
    auto devices = environment().getPairedDevices();
    if (!active) {
        // paired_ is still false here, so the delegate hears of an unpaired watch with no
        // identifiers.
        report(std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    bool listed = false;
    for (const auto& d : devices)
        listed = listed || (d && sameDevice(active, d));
    if (!listed) {
        if (cancelled()) {
            finish();
            return;
        }
        // The operation is neither finished nor marked as failed here. attemptEnded() does both
        // once the retries are used up.
        completion(platform::Error::posix(EAGAIN), "getPairedDevices does not contain getActivePairedDevice");
        return;
    }
    collectPairedState(active, devices);
}

bool TQDRetrievePairedListOperation::collectPairedState(
    const std::shared_ptr<pq::PQDevice>& active, const std::vector<std::shared_ptr<pq::PQDevice>>& devices) {
    if (cancelled()) {
        finish();
        return false;
    }
    // Set before report(), whose block reads paired() when it runs on the queue.
    paired_.store(true);
    auto pairingID = pairingIDOf(*active);
    if (!pairingID) {
        // A registry that lists an active phone without its identifier will not mend itself by
        // asking again: the operation fails and the next trigger sets up anew.
        logBrokenInvariant("pairingID");
        // Taken back before finish(), so a completion block that looks at paired() does not go on
        // as if a phone had been found.
        paired_.store(false);
        markFailed();
        finish();
        return false;
    }
    std::set<std::string> ids;
    for (const auto& d : devices) {
        if (cancelled()) {
            finish();
            return false;
        }
        // Null entries and devices without a UUID are left out instead of failing the operation;
        // the active device's identifier has been checked above.
        if (auto id = d ? pairingIDOf(*d) : std::nullopt)
            ids.insert(*id);
    }
    report(pairingID, pairedDeviceInformationForDevice(*active), std::move(ids));
    return true;
}

void TQDRetrievePairedListOperation::report(std::optional<std::string> pairingID,
                                            std::optional<std::string> information,
                                            std::optional<std::set<std::string>> pairingIDs) {
    auto self = std::static_pointer_cast<TQDRetrievePairedListOperation>(shared_from_this());
    // The block holds the operation strongly until it has run. Cancellation is checked again
    // inside it because a reset can come between posting and running, and the old result must then
    // not be delivered. finish() is called either way, to release whoever waits.
    tqdQueue()->async([self, pairingID = std::move(pairingID),
                                            information = std::move(information),
                                            pairingIDs = std::move(pairingIDs)] {
        auto delegate = self->delegate();
        if (!self->cancelled() && delegate)
            delegate->onqueue_retrievedPairingStateIsPaired(self->paired(), pairingID, information, pairingIDs);
        self->finish();
    });
}

} // namespace connectivity
