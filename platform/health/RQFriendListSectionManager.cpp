/*
 * Holds the friend list in memory and turns it into sorted sections for today. initWithModel reads
 * the list once and registers for store changes; each change runs reload on queue_, which swaps in
 * a fresh list and then posts the changed notification. The public queries lock mutex_ while they
 * look at friends_ and give back copies, so a result does not change when a later reload replaces
 * the list.
 */
#include "platform/health/RQFriendListSectionManager.h"

#include "platform/dispatch/Clock.h"
#include "platform/health/RQClient.h"
#include "platform/health/RQFriendStore.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/notify/Notify.h"

#include <algorithm>

namespace {

// Sort key of a row for a display mode. No snapshot gives -1, so such a friend sorts below one
// whose measure is 0.
double measure(const RQFriend& f, const std::optional<RQFriendSnapshot>& s, int mode) {
    if (!s)
        return -1;
    switch (mode) {
    case 0:
        return s->energyBurnedGoalPercentage();
    case 1:
        return s->energyBurned;
    case 2:
        return s->briskMinutes;
    case 3:
        return s->stepCount;
    case 4: {
        // Workouts are looked up by the snapshot's own index; a day without an entry counts as 0.
        auto found = f.friendWorkouts.find(s->snapshotIndex);
        return found == f.friendWorkouts.end() ? 0 : double(found->second.size());
    }
    default:
        return s->pushCount;
    }
}

} // namespace

std::shared_ptr<RQFriendListSectionManager>
RQFriendListSectionManager::initWithModel(std::shared_ptr<VGUIModel> model,
                                          std::shared_ptr<VGUIWorkoutDataProvider>) {
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<RQFriendListSectionManager> manager(
        new RQFriendListSectionManager(std::move(model)));
    // No lock is needed here: the change handler is not registered yet and no other thread can see
    // the manager.
    manager->friends_ = RQReadFriends(*manager->model_->healthStore());
    // The handler holds a weak pointer. A shared one would keep the manager alive through its own
    // registration, and the destructor that cancels it would not run.
    std::weak_ptr<RQFriendListSectionManager> weak = manager;
    notify_register_dispatch(kVTHealthStoreDidChangeNotification, &manager->notifyToken_,
                             manager->queue_, [weak](int) {
                                 if (auto alive = weak.lock())
                                     alive->reload();
                             });
    return manager;
}

RQFriendListSectionManager::RQFriendListSectionManager(std::shared_ptr<VGUIModel> model)
    : model_(std::move(model)),
      queue_(platform::dispatch::Queue::serial("com.velbin.ringswap.friend-list")) {}

RQFriendListSectionManager::~RQFriendListSectionManager() {
    notify_cancel(notifyToken_);
}

void RQFriendListSectionManager::reload() {
    // The store is read before the lock is taken, so queries wait only for the move and not for
    // the parsing.
    auto friends = RQReadFriends(*model_->healthStore());
    {
        std::lock_guard lock(mutex_);
        friends_ = std::move(friends);
    }
    // Posted after mutex_ is released, because the mutex is not recursive and an observer may
    // query the manager from its callback.
    platform::notify::NotificationCenter::defaultCenter().post(kRQFriendListChangedNotificationKey);
}

bool RQFriendListSectionManager::hasAnyFriendsSetup() const {
    std::lock_guard lock(mutex_);
    return std::any_of(friends_.begin(), friends_.end(), [](const RQFriend& f) { return !f.isMe; });
}

std::vector<RQFriendListSection> RQFriendListSectionManager::sectionsForDisplayContext(
    const RQFriendListDisplayContext& context) const {
    // Taken once, so that all rows are for the same day even when midnight passes during the loop.
    int64_t today = VTActivitySummaryIndexForDate(platform::Clock::wallNow());
    RQFriendListSection me, others;
    {
        std::lock_guard lock(mutex_);
        for (const RQFriend& f : friends_)
            (f.isMe ? me : others)
                .push_back({f, f.snapshotWithGoalsCarriedForwardForSnapshotIndex(today)});
    }
    int mode = context.displayMode;
    // Largest measure first, so 8000 steps come before 5000. Equal measures go by name, and equal
    // names keep their stored order because the sort is stable.
    std::stable_sort(others.begin(), others.end(), [mode](const auto& a, const auto& b) {
        double x = measure(a.friendRecord, a.snapshot, mode),
               y = measure(b.friendRecord, b.snapshot, mode);
        return x != y ? x > y : a.friendRecord.displayName < b.friendRecord.displayName;
    });
    // Pushes list only friends who use a wheelchair; the wearer's own section is not filtered.
    if (mode == 5)
        std::erase_if(others, [](const auto& row) { return !row.friendRecord.isWheelchairUser(); });
    // Empty sections are left out, so the first section holds friends when the list has no wearer
    // entry.
    std::vector<RQFriendListSection> sections;
    if (!me.empty())
        sections.push_back(std::move(me));
    if (!others.empty())
        sections.push_back(std::move(others));
    return sections;
}

std::optional<RQFriend> RQFriendListSectionManager::friendWithUUID(const std::string& uuid) const {
    std::lock_guard lock(mutex_);
    for (const RQFriend& f : friends_)
        if (f.UUID == uuid)
            return f;
    return std::nullopt;
}

std::vector<std::string> RQFriendListSectionManager::allActiveFriendsAsRecipients() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> recipients;
    for (const RQFriend& f : friends_)
        if (!f.isMe && f.primaryDestinationForMessaging)
            recipients.push_back(*f.primaryDestinationForMessaging);
    return recipients;
}

void RQFriendListSectionManager::enumerateValidDisplayModesForFilter(
    int, const std::function<void(int)>& block) const {
    bool wheelchair;
    {
        std::lock_guard lock(mutex_);
        // The wearer counts here too, not only friends.
        wheelchair = std::any_of(friends_.begin(), friends_.end(),
                                 [](const RQFriend& f) { return f.isWheelchairUser(); });
    }
    // The block runs without the lock, so it may call back into the manager.
    for (int mode = 0; mode <= (wheelchair ? 5 : 4); ++mode)
        block(mode);
}
