/*
 * Answers for the sharing account from settings kept in the health store, with no network call of
 * its own. Both completions run before the method that takes them returns.
 */
#include "platform/health/RQClient.h"

#include "platform/health/RQFriendStore.h"
#include "platform/notify/Notify.h"

#include <algorithm>
#include <string>

namespace {
constexpr const char* kStatus = "RQAccountStatus";
constexpr const char* kPushes = "RQFakeActivityPushCount";
} // namespace

void RQClient::nubekitAccountStatusWithCompletion(
    const std::function<void(bool, bool, std::optional<platform::Error>)>& completion) {
    // An unset status counts as active; any text other than "active" or "inactive" is reported as
    // an error.
    auto status = store_->setting(kStatus).value_or("active");
    if (status == "active")
        completion(true, true, std::nullopt);
    else if (status == "inactive")
        completion(false, true, std::nullopt);
    else
        completion(false, false,
                   platform::Error::withDescription("RQErrorDomain", 1,
                                                    "The sharing account could not be reached."));
}

void RQClient::pushFakeActivityDataToAllFriendsWithCompletion(
    const std::function<void(bool, std::optional<platform::Error>)>& completion) {
    auto friends = RQReadFriends(*store_);
    // The stored list can include the wearer, who does not count as a friend.
    bool any =
        std::any_of(friends.begin(), friends.end(), [](const RQFriend& f) { return !f.isMe; });
    if (!any) {
        completion(false, platform::Error::withDescription("RQErrorDomain", 2, "No friends."));
        return;
    }
    store_->setSetting(kPushes, std::to_string(fakeActivityPushCount() + 1));
    completion(true, std::nullopt);
}

// 0 when nothing was recorded yet, and also when the text does not start with a number.
int64_t RQClient::fakeActivityPushCount() {
    auto text = store_->setting(kPushes);
    return text ? std::atoll(text->c_str()) : 0;
}

bool RQClient::setAccountStatusForFixture(VTHealthStore& store, RQAccountStatus status) {
    const char* text = status == RQAccountStatus::Active
                           ? "active"
                           : (status == RQAccountStatus::Inactive ? "inactive" : "error");
    if (!store.setSetting(kStatus, text))
        return false;
    // Posted only after the setting is stored, so that a listener that reads the status again
    // finds the new one.
    notify_post(kRQNubekitAccountStatusChangedNotificationKey);
    return true;
}
