#pragma once

#include "keybag/syncbubble/LVSyncBubble.h"
#include "platform/dispatch/ManualClock.h"
#include "tests/keybag/sessions/SessionTableFixture.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace lockvaultd::testing {

// What the sync-bubble code asked of the platform through its environment, in order.
struct BubbleCalls {
    std::vector<std::string> calls; // "persona+503", "sandbox+503 flag 0", "mount 503", ...
    std::set<int32_t> failPersonaFor;
    bool failMount = false;
    bool failUnmountUnforced = false;
    bool bubblePopHolders = false;
    bool inLogout = false;
    int bubbleDidPop = 0;

    bool has(const std::string& call) const;
    std::vector<std::string> starting(const std::string& prefix) const;
};

// A session table on a fresh device with the user-session queue and a manual clock; the
// platform calls of a bubble are recorded in `bubble` instead of reaching the platform.
class SyncBubbleFixture : public SessionTableFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    static BubbleCalls& bubble();

    // A background (or, with `foreground`, front) user with a home under /private/var/Users.
    LVSessionRecord addUser(int32_t uid, bool foreground = false, platform::Dictionary extra = {});
    // A native user: a volume node, and a session bag in the key store.
    LVSessionRecord addNativeUser(int32_t uid);
    void setBootArgs(const std::string& args);
    // Runs what the user-session queue holds.
    void drainSessionQueue();
    void advance(int seconds);

    std::vector<int32_t> bubbleTable() const;
    // uid -> sync bag bytes, empty when the file is gone.
    platform::Dictionary syncBagFile() const;
    bool syncBagFileExists() const;
    // The key store's attached sync bags.
    size_t kernelSyncBags() const;
    // The keychain's recorded _VSSyncBubbleTransfer calls.
    platform::Array keychainTransfers() const;
    // The uids of the session file's "SYNCBLOB".
    std::vector<int32_t> savedBubbleTable() const;

    std::unique_ptr<platform::ManualClock> clock_;
};

} // namespace lockvaultd::testing
