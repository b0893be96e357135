#pragma once

#include "platform/foundation/Value.h"
#include "tests/keybag/support/KeybagKernelTest.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace lockvaultd::testing {

// The key store's secure-element half as the daemon sees it: the lock state word, the bound
// slot and token, and what the daemon asked of it. Served through the client's test hook.
struct FakeSecureKeyStore {
    std::mutex mutex;
    uint32_t lockState = 0;
    uint8_t slot = 255;
    platform::Data token;
    platform::Data seSecret;
    std::string passcode = "1234";
    uint32_t unlockAnswer = 0;
    uint32_t changeSecretSeAnswer = 0;
    int recoveryRequests = 0;
    int healthyCalls = 0;
    std::vector<std::string> unbinds;      // with the passcode given
    std::vector<std::string> plainChanges; // new passcodes of plain changes
    std::map<uint32_t, int> calls;

    bool bound() {
        std::lock_guard<std::mutex> lock(mutex);
        return lockState & 0x2000;
    }
    int count(uint32_t selector) {
        std::lock_guard<std::mutex> lock(mutex);
        return calls[selector];
    }
};

// A booted root with the simulated kernel, a simulated secure element installed, the key
// store's SE methods faked, a device that supports the element, and statistics recorded.
class RunekeepTest : public KeybagKernelTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Changes state keys of the simulated element.
    void setElement(const platform::Dictionary& changes);
    platform::Dictionary element() const;
    int64_t elementCalls(const std::string& request) const;
    platform::Data elementData() const;

    // Statistics posted: key and value, in order.
    std::vector<std::pair<std::string, int64_t>> tallies();
    bool tallied(const std::string& key);

    // Runs the queued work of a daemon queue to the end.
    static void drain(const char* which);

    FakeSecureKeyStore keyStore_;

private:
    std::mutex tallyMutex_;
    std::vector<std::pair<std::string, int64_t>> tallies_;
};

} // namespace lockvaultd::testing
