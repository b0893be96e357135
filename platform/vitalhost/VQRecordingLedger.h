#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// What the health daemon's recording fakes saw, for the whole process: each construction with
// its number (1, 2, ... in the order they were made) and initialiser arguments, and each call
// with its receiver and arguments. Arguments that are objects are recorded by identity.
//
// One a process: a host exports kVQRecordingLedgerSymbol (a C function answering its ledger),
// and shared() answers that ledger wherever this library was linked, so that a plug-in
// carrying its own copy of the library records into the host's. Its operations are virtual so
// that they run the host's code. Safe from any thread.
inline constexpr const char* kVQRecordingLedgerSymbol = "velbin_vitalhost_ledger";

class VQRecordingLedger {
public:
    static VQRecordingLedger& shared();
    virtual ~VQRecordingLedger() = default;

    // The construction's number.
    virtual int64_t recordConstruction(const std::string& className,
                                       const platform::Array& arguments);
    virtual void recordCall(const platform::Value& receiver, const std::string& selector,
                            const platform::Array& arguments);

    // [{"number": n, "class": name, "arguments": [...]}...] in construction order.
    virtual platform::Array constructions() const;
    // [{"receiver": identity, "selector": text, "arguments": [...]}...] in call order.
    virtual platform::Array calls() const;

    // What the fakes answer where they answer a flag, by "<class>.<selector>" (false until a test
    // scripts it).
    virtual bool answer(const std::string& key) const;
    virtual void setAnswer(const std::string& key, bool value);

    // The latest sedentary timer's way to ask its delegate for a stand reminder; false when no
    // timer with a delegate lives.
    using SedentaryAlertRequest = std::function<bool(const platform::Dictionary&)>;
    virtual void setSedentaryAlertRequest(SedentaryAlertRequest request);
    virtual bool requestSedentaryAlert(const platform::Dictionary& request);

private:
    mutable std::mutex mutex_;
    SedentaryAlertRequest sedentaryAlertRequest_;
    platform::Array constructions_;
    platform::Array calls_;
    platform::Dictionary answers_;
};
