/*
 * Records the timer's calls and turns a scripted request into a call on the delegate. setDelegate
 * leaves a closure in the shared ledger; requestSedentaryAlert later runs it, and askDelegate
 * unpacks the dictionary into either a hide or a show. Start and stop only record, so no time is
 * measured here and an alert comes only from such a request.
 */
#include "platform/vitalhost/RGSedentaryTimer.h"

#include "platform/vitalhost/VQRecordingLedger.h"

namespace {

// A missing key and a value of the wrong type both give the fallback, so {"alertType": "3"} reads
// as 0. T picks the check, and whatever is neither int64_t nor bool takes the date branch, which
// is why integer callers name int64_t: a plain 0 would deduce int.
template <class T> T valueOr(const platform::Dictionary& request, const char* key, T otherwise) {
    auto it = request.find(key);
    if (it == request.end())
        return otherwise;
    if constexpr (std::is_same_v<T, int64_t>)
        return it->second.isInt() ? it->second.asInt() : otherwise;
    else if constexpr (std::is_same_v<T, bool>)
        return it->second.isBool() ? it->second.asBool() : otherwise;
    else
        return it->second.isDate() ? it->second.asDate() : otherwise;
}

// {"hide": true} hides; otherwise the reminder's arguments, each optional.
void askDelegate(RGSedentaryTimerAlertDelegate& delegate, const platform::Dictionary& request) {
    if (valueOr(request, "hide", false))
        return delegate.hideSedentaryActivityAlert();
    std::optional<std::string> experiment;
    auto it = request.find("experimentInstance");
    // Without a string under this key the experiment stays nullopt, which the delegate can tell
    // from an empty string.
    if (it != request.end() && it->second.isString())
        experiment = it->second.asString();
    delegate.showSedentaryAlertOfType(
        valueOr<int64_t>(request, "alertType", 0), valueOr(request, "timeout", platform::Date(0)),
        valueOr<int64_t>(request, "activeHourCount", 0), valueOr<int64_t>(request, "totalCount", 0),
        valueOr(request, "wheelchairUser", false), experiment);
}

} // namespace

RGSedentaryTimer::RGSedentaryTimer(std::shared_ptr<VQProfile> profile,
                                   std::shared_ptr<RGTrestaSettings> settings,
                                   std::shared_ptr<RGWristelWristEventsManager> wristManager,
                                   std::shared_ptr<RGDataLogger> dataLogger)
    : VQRecordedObject("RGSedentaryTimer",
                       {VQIdentityOf(profile.get()), VQIdentityOf(settings.get()),
                        VQIdentityOf(wristManager.get()), VQIdentityOf(dataLogger.get())}) {}

void RGSedentaryTimer::setDelegate(RGSedentaryTimerAlertDelegate* delegate) {
    record("setDelegate:", {delegate ? platform::Value(platform::Dictionary{{"delegate", true}})
                                     : platform::Value()});
    if (!delegate)
        return;
    // The closure can outlive this timer in the ledger, so it watches a weak token: once alive_
    // has gone with the timer, a request answers false and leaves the delegate alone. The token
    // follows the timer, not the delegate, so the delegate must live at least as long as the
    // timer.
    std::weak_ptr<bool> alive = alive_;
    VQRecordingLedger::shared().setSedentaryAlertRequest(
        [alive, delegate](const platform::Dictionary& request) {
            if (alive.expired())
                return false;
            askDelegate(*delegate, request);
            return true;
        });
}

void RGSedentaryTimer::startSedentaryTimerIfPossible() {
    record("startSedentaryTimerIfPossible");
}

void RGSedentaryTimer::stopSedentaryTimer() {
    record("stopSedentaryTimer");
}

bool RGSedentaryTimer::daemonDidReceiveNotification(const std::string& name) {
    record("daemonDidReceiveNotification:", {name});
    return VQRecordingLedger::shared().answer("RGSedentaryTimer.daemonDidReceiveNotification:");
}
