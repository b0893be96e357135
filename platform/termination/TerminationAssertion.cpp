#include "platform/termination/TerminationAssertion.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/RecordFile.h"

#include <mutex>
#include <thread>

namespace platform::termination {

namespace {

struct Injection {
    std::optional<Error> error;
    int remaining = 0;
};

std::mutex& recordMutex() {
    static auto* m = new std::mutex;
    return *m;
}

Injection& injection() {
    static auto* i = new Injection;
    return *i;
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

// What the next creation is made to do: none, or the injected outcome.
std::optional<Injection> takeInjection() {
    std::lock_guard guard(recordMutex());
    Injection& i = injection();
    if (i.remaining <= 0)
        return std::nullopt;
    --i.remaining;
    return Injection{i.error, 1};
}

} // namespace

std::shared_ptr<TerminationAssertion> TerminationAssertion::create(const std::string& bundleId,
                                                                   TerminationReason reason,
                                                                   AcquisitionHandler handler) {
    std::optional<Injection> injected = takeInjection();
    if (injected && !injected->error)
        return nullptr;
    std::shared_ptr<TerminationAssertion> assertion(new TerminationAssertion(bundleId, reason));
    std::optional<Error> refusal = injected ? injected->error : std::nullopt;
    record(refusal ? "refused" : "acquired", bundleId, reason);
    // The service answers from its own thread, as the platform's does.
    std::thread([handler = std::move(handler), refusal] {
        if (handler)
            handler(refusal ? &*refusal : nullptr);
    }).detach();
    return assertion;
}

TerminationAssertion::~TerminationAssertion() = default;

void TerminationAssertion::invalidate() {
    {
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
        auto text = [&](const char* key) {
            const Value* v = entry.find(key);
            return v && v->isString() ? v->asString() : std::string();
        };
        events.push_back({text("Event"), text("BundleID"), text("Reason")});
    }
    return events;
}

void failNextTerminationAssertions(std::optional<Error> error, int count) {
    std::lock_guard guard(recordMutex());
    injection() = Injection{std::move(error), count};
}

} // namespace platform::termination
