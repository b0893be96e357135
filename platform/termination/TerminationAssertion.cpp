/*
 * Simulates the assertion service by writing its events to a property list. create asks for armed
 * faults, records the outcome and then answers through the handler on a detached thread;
 * invalidate adds the release, and recordedTerminationEvents reads everything back. One
 * process-wide mutex guards both the record and the invalidated_ flags, on top of the record's own
 * lock file.
 */
#include "platform/termination/TerminationAssertion.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/RecordFile.h"
#include "platform/simkernel/KernelFacilities.h"

#include <mutex>
#include <thread>

namespace platform::termination {

namespace {

// Never destroyed, so detached threads may still lock it while the process exits.
std::mutex& recordMutex() {
    static auto* m = new std::mutex;
    return *m;
}

const char* reasonName(TerminationReason reason) {
    switch (reason) {
    case TerminationReason::Installation:
        return "installation";
    case TerminationReason::CacheDeletion:
        return "cacheDeletion";
    case TerminationReason::Critical:
        return "critical";
    }
    return "unknown";
}

// The assertions record is shared by the processes of the root, so each event is appended
// under its lock.
RecordFile recordFile() {
    std::string path = DevicePath(kRecordPath);
    return RecordFile(path, path + ".lock");
}

// Takes no mutex itself; the caller holds it. A missing or malformed record counts as empty.
Array readRecord() {
    Value events = recordFile().read();
    return events.isArray() ? events.asArray() : Array{};
}

void record(const char* event, const std::string& bundleId, TerminationReason reason) {
    std::lock_guard guard(recordMutex());
    recordFile().update([&](Value& events) {
        if (!events.isArray())
            events = Array{};
        events.asArray().push_back(
            Dictionary{{"Event", event}, {"BundleID", bundleId}, {"Reason", reasonName(reason)}});
        return true;
    });
}

// The refusal a test armed for this creation, if any.
std::optional<Error> armedRefusal() {
    // A result of 0 means nothing is armed; any other number becomes the POSIX error handed to the
    // handler.
    if (int errnum = simkernel::takeFault(kRefusalFault))
        return Error::posix(errnum, "refused");
    return std::nullopt;
}

} // namespace

std::shared_ptr<TerminationAssertion> TerminationAssertion::create(const std::string& bundleId,
                                                                   TerminationReason reason,
                                                                   AcquisitionHandler handler) {
    // This case leaves no trace: nothing is recorded and the handler is not called, so callers
    // must not wait for it.
    if (simkernel::takeFault(kNoObjectFault))
        return nullptr;
    std::shared_ptr<TerminationAssertion> assertion(new TerminationAssertion(bundleId, reason));
    std::optional<Error> refusal = armedRefusal();
    // Recorded before the thread starts, so the handler can already find its own event in the
    // record.
    record(refusal ? "refused" : "acquired", bundleId, reason);
    // The service answers from its own thread, as the platform's does.
    std::thread([handler = std::move(handler), refusal] {
        // The error belongs to this thread's copy, so the pointer is valid only during the call.
        if (handler)
            handler(refusal ? &*refusal : nullptr);
    }).detach();
    return assertion;
}

// Destruction writes no event; only invalidate() records a release.
TerminationAssertion::~TerminationAssertion() = default;

void TerminationAssertion::invalidate() {
    {
        // The inner block ends the lock before record() takes the same mutex, which is not
        // recursive and would deadlock. Setting the flag under the lock lets just one of several
        // concurrent callers go on to record.
        std::lock_guard guard(recordMutex());
        if (invalidated_)
            return;
        invalidated_ = true;
    }
    record("invalidated", bundleId_, reason_);
}

std::vector<TerminationEvent> recordedTerminationEvents() {
    std::lock_guard guard(recordMutex());
    std::vector<TerminationEvent> events;
    for (const Value& entry : readRecord()) {
        // An entry that is missing or not a string becomes empty text, so the event keeps its
        // place in the order.
        auto text = [&](const char* key) {
            const Value* v = entry.find(key);
            return v && v->isString() ? v->asString() : std::string();
        };
        events.push_back({text("Event"), text("BundleID"), text("Reason")});
    }
    return events;
}

} // namespace platform::termination
