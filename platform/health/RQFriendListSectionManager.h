#pragma once

#include "platform/health/RQFriend.h"
#include "platform/health/VGUIFormattingManager.h"
#include "platform/health/VGUIModel.h"
#include "platform/health/VGUIWorkoutDataProvider.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Display modes 0 to 5: move percent, calories, exercise, steps, workouts, pushes.
struct RQFriendListDisplayContext {
    int displayFilter = 1;
    int displayMode = 0;
};

struct RQFriendListRow {
    RQFriend friendRecord;
    std::optional<RQFriendSnapshot> snapshot;
};
using RQFriendListSection = std::vector<RQFriendListRow>;

// Today's friend list. Sections: the wearer first, alone; then every friend, most first by
// the mode's measure (ties by name), each with today's snapshot with goals carried forward.
// The list is read again on every change of the store; then kRQFriendListChangedNotificationKey
// is posted on the default notification centre.
class RQFriendListSectionManager : public std::enable_shared_from_this<RQFriendListSectionManager> {
public:
    static std::shared_ptr<RQFriendListSectionManager>
    initWithModel(std::shared_ptr<VGUIModel> model,
                  std::shared_ptr<VGUIWorkoutDataProvider> workouts);
    ~RQFriendListSectionManager();

    bool hasAnyFriendsSetup() const;
    std::vector<RQFriendListSection>
    sectionsForDisplayContext(const RQFriendListDisplayContext& context) const;
    std::optional<RQFriend> friendWithUUID(const std::string& uuid) const;
    // The messaging addresses of every friend who has one.
    std::vector<std::string> allActiveFriendsAsRecipients() const;
    // Modes 0 to 4, and 5 when someone on the list uses a wheelchair.
    void enumerateValidDisplayModesForFilter(int filter,
                                             const std::function<void(int mode)>& block) const;

private:
    explicit RQFriendListSectionManager(std::shared_ptr<VGUIModel> model);
    void reload();

    std::shared_ptr<VGUIModel> model_;
    std::shared_ptr<platform::dispatch::Queue> queue_;
    mutable std::mutex mutex_;
    std::vector<RQFriend> friends_;
    int notifyToken_ = -1;
};
