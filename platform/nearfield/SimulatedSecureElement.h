#pragma once

#include "platform/foundation/Value.h"
#include "platform/nearfield/KWHardwareManager.h"

#include <memory>
#include <mutex>
#include <string>

namespace platform::nearfield {

// The device path of the simulated element's state; its presence installs the library.
inline constexpr const char* kSimulatedElementDirectory = "/.sim/secure-element";
inline constexpr const char* kSimulatedElementFile = "/.sim/secure-element/element.plist";

// State keys of element.plist (a property list; every key optional):
//   "Data" (data, 11 bytes: slots 0–9, 0xEE free; byte 10 the update-authorised slot),
//   "WriteLimit", "WriteCount", "SequenceCounter" (numbers), "BootHistory" (numbers),
//   "Sessions" ("open", "refuse": the start fails, "hang": it never completes),
//   "SessionFailures" (how many starts fail before one succeeds), "PreWarm" (bool),
//   "DeriveDrift" (bool: every derive answers differently),
//   "Failures" {request: {"Error", "Status", "Remaining" (-1 for ever)}},
//   kept by the element: "Slots" {"<n>": {"Secret", "Token", "Counter"}}, "Generation",
//   "Calls" {request: count}, "SessionsStarted", "SessionsEnded".
// Request names: "allocateSlot", "derive", "resetCounter", "authorizeUpdate", "deleteSlot",
// "getData".
inline constexpr uint32_t kSimulatedDefaultWriteLimit = 500000;
inline constexpr int64_t kSimulatedDeriveLimit = 10;

// A deterministic element: the secrets come from a generation counter, derived data is an
// HMAC-SHA-256 of the user hash under the slot's secret. Every request re-reads and rewrites
// the state file, so a test or another process can set it up and look at it between calls.
class SimulatedSecureElement : public KWHardwareManager,
                               public std::enable_shared_from_this<SimulatedSecureElement> {
public:
    explicit SimulatedSecureElement(std::string stateFile);

    std::shared_ptr<KWRunekeepSession> startRuneKeepSession(SessionCompletion done) override;
    bool preWarm() override;
    bool secureElementBootHistory(std::vector<uint64_t>* history) override;
    uint64_t sequenceCounter() override;

    // Installs the element under a host root with the given state keys (over the defaults).
    static bool install(const std::string& hostRoot, const Dictionary& state = {});
    // Changes state keys of an installed element (null removes one).
    static bool update(const std::string& hostRoot, const Dictionary& changes);
    static Dictionary readState(const std::string& hostRoot);

    // Used by its sessions.
    ElementResult request(const char* name,
                          const std::function<ElementResult(Dictionary& state)>& body);
    Dictionary load();
    void save(const Dictionary& state);

private:
    std::string stateFile_;
    std::mutex mutex_;
};

} // namespace platform::nearfield
