#pragma once

#include "platform/foundation/Error.h"
#include "platform/health/VTHealthStore.h"

#include <functional>
#include <memory>
#include <optional>

// The sharing account's state as the store keeps it (setting "RQAccountStatus": "active",
// "inactive" or "error"; active until set). A change posts
// kRQNubekitAccountStatusChangedNotificationKey through the hub.
enum class RQAccountStatus { Active, Inactive, Error };

class RQClient {
public:
    explicit RQClient(std::shared_ptr<VTHealthStore> store) : store_(std::move(store)) {}

    // (active, valid, error): an account in error gives (NO, NO, an error).
    void nubekitAccountStatusWithCompletion(
        const std::function<void(bool, bool, std::optional<platform::Error>)>& completion);
    // Recorded: succeeds when the wearer has friends (the count of pushes goes up by one).
    void pushFakeActivityDataToAllFriendsWithCompletion(
        const std::function<void(bool, std::optional<platform::Error>)>& completion);
    int64_t fakeActivityPushCount();

    static bool setAccountStatusForFixture(VTHealthStore& store, RQAccountStatus status);

private:
    std::shared_ptr<VTHealthStore> store_;
};

inline constexpr const char* kRQNubekitAccountStatusChangedNotificationKey =
    "com.velbin.ringswap.accountStatusChanged";
// In-process (the default notification centre): the friend list was read again.
inline constexpr const char* kRQFriendListChangedNotificationKey =
    "RQFriendListChangedNotification";
