#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The near-field library's view of the embedded secure element: a hardware manager that opens
// passcode-slot sessions, and the session's six requests. Each request answers an error
// number (0 none, 7 transient) and the element's 16-bit status word (0x9000 success).
namespace platform::nearfield {

inline constexpr uint32_t kElementStatusSuccess = 0x9000;
inline constexpr uint32_t kElementErrorTransient = 7;
inline constexpr uint8_t kElementSlotFree = 0xEE;

struct ElementResult {
    uint32_t error = 0;
    uint32_t status = kElementStatusSuccess;
    bool ok() const { return error == 0 && status == kElementStatusSuccess; }
};

class KWRunekeepSession {
public:
    virtual ~KWRunekeepSession() = default;
    virtual void endSession() = 0;
    // authorizingUser 0xEE names the element's own authority (no token needed).
    virtual ElementResult allocateSlot(uint8_t slot, uint8_t authorizingUser,
                                       const Data* authorizingUserToken, Data* outToken,
                                       uint32_t* outWriteCount) = 0;
    virtual ElementResult derive(uint8_t slot, const Data& userHash, Data* outData,
                                 uint32_t* outWriteCount) = 0;
    virtual ElementResult resetCounter(uint8_t slot, const Data& userToken,
                                       uint32_t* outWriteCount) = 0;
    // authorize 0 with slot 0xEE withdraws the authorisation.
    virtual ElementResult authorizeUpdate(bool authorize, uint8_t slotIndex, const Data* userToken,
                                          uint32_t* outWriteCount) = 0;
    virtual ElementResult deleteSlot(uint8_t slot, uint32_t* outWriteCount) = 0;
    // The element data: bytes 0–9 one per slot (0xEE free), byte 10 the slot authorised for an
    // update (0xEE none).
    virtual ElementResult getData(bool updateKUD, Data* outData, uint32_t* outWriteLimit,
                                  uint32_t* outWriteCount) = 0;
};

class KWHardwareManager {
public:
    using SessionCompletion = std::function<void(std::shared_ptr<KWRunekeepSession> session,
                                                 std::optional<std::string> error)>;

    virtual ~KWHardwareManager() = default;
    // The completion runs on the library's own thread, possibly never; the session is
    // returned at once as well (null when the start could not even begin).
    virtual std::shared_ptr<KWRunekeepSession> startRuneKeepSession(SessionCompletion done) = 0;
    virtual bool preWarm() = 0;
    virtual bool secureElementBootHistory(std::vector<uint64_t>* history) = 0;
    // The embedded element's sequence counter.
    virtual uint64_t sequenceCounter() = 0;
};

inline constexpr const char* kCloserangeLibraryPath =
    "/System/Library/PrivateFrameworks/Closerange.framework/Closerange";

// The shared hardware manager; none when the library is not installed on this device (the
// simulated element lives under <root>/.sim/secure-element/). Loaded once per process.
std::shared_ptr<KWHardwareManager> sharedHardwareManager();
// Replaces the manager for this process (null: the device has no library); resetting makes
// the next call load again.
void setHardwareManagerForTesting(std::shared_ptr<KWHardwareManager> manager);
void resetHardwareManagerForTesting();

} // namespace platform::nearfield
