/*
 * Keeps the record of constructions and calls, the scripted answers and the latest sedentary alert
 * request. The fakes reach it through shared(), which settles on one ledger at its first use, and
 * one mutex guards all the fields.
 */
#include "platform/vitalhost/VQRecordingLedger.h"

#include <dlfcn.h>

using platform::Array;
using platform::Dictionary;
using platform::Value;

VQRecordingLedger& VQRecordingLedger::shared() {
    // The lambda runs once, on the first call, and the language guards that run against other
    // threads. A host symbol that appears later is not noticed. The fallback ledger is never
    // deleted, so objects destroyed late in the process can still reach it.
    static auto* ledger = [] {
        using HostFunction = void* (*)();
        if (auto f =
                reinterpret_cast<HostFunction>(::dlsym(RTLD_DEFAULT, kVQRecordingLedgerSymbol)))
            return static_cast<VQRecordingLedger*>(f());
        return new VQRecordingLedger;
    }();
    return *ledger;
}

int64_t VQRecordingLedger::recordConstruction(const std::string& className,
                                              const Array& arguments) {
    std::lock_guard lock(mutex_);
    // Number and push share one lock, so entry n sits at index n - 1: with two entries present,
    // the next gets number 3 and index 2.
    const auto number = int64_t(constructions_.size()) + 1;
    constructions_.push_back(
        Dictionary{{"number", number}, {"class", className}, {"arguments", arguments}});
    return number;
}

void VQRecordingLedger::recordCall(const Value& receiver, const std::string& selector,
                                   const Array& arguments) {
    std::lock_guard lock(mutex_);
    calls_.push_back(
        Dictionary{{"receiver", receiver}, {"selector", selector}, {"arguments", arguments}});
}

Array VQRecordingLedger::constructions() const {
    std::lock_guard lock(mutex_);
    return constructions_;
}

Array VQRecordingLedger::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

bool VQRecordingLedger::answer(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return platform::getOr<bool>(answers_, key, false);
}

void VQRecordingLedger::setAnswer(const std::string& key, bool value) {
    std::lock_guard lock(mutex_);
    answers_[key] = value;
}

void VQRecordingLedger::setSedentaryAlertRequest(SedentaryAlertRequest request) {
    std::lock_guard lock(mutex_);
    sedentaryAlertRequest_ = std::move(request);
}

bool VQRecordingLedger::requestSedentaryAlert(const Dictionary& request) {
    SedentaryAlertRequest ask;
    {
        std::lock_guard lock(mutex_);
        // Running a copy means that a new request set meanwhile cannot destroy the function in
        // use. If none was ever set, the copy is empty and the result is false.
        ask = sedentaryAlertRequest_;
    }
    // Outside the lock: the delegate records its calls here.
    return ask && ask(request);
}
