#pragma once

#include "activity/plugins/RGActivitySubsectionDataProvider.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/JXCalendar.h"
#include "platform/homescreen/DRNSUIProvider.h"

#include <memory>
#include <optional>
#include <string>

namespace ringfeed {

// The announcement that a new achievement (a challenge) is available: one bulletin at a time,
// named by its definition, with no coaching response. The same definition again is ignored; a
// different one replaces it.
//
// Threads: the bulletin is prepared on the calling queue (the main queue) and switched on the
// bulletin queue.
class RGAchievementDefinitionSubsectionDataProvider
    : public RGActivitySubsectionDataProvider,
      public DRNSUIProvider,
      public std::enable_shared_from_this<RGAchievementDefinitionSubsectionDataProvider> {
public:
    RGAchievementDefinitionSubsectionDataProvider();
    ~RGAchievementDefinitionSubsectionDataProvider() override;
    RGAchievementDefinitionSubsectionDataProvider(
        const RGAchievementDefinitionSubsectionDataProvider&) = delete;
    RGAchievementDefinitionSubsectionDataProvider&
    operator=(const RGAchievementDefinitionSubsectionDataProvider&) = delete;

    void showAlertForAchievementDefinitionIdentifier(const std::string& identifier) override;
    std::vector<platform::bulletin::PWBulletinRequest> bulletinsWithRequestParameters(
        const platform::bulletin::PWBulletinRequestParameters& parameters,
        const std::optional<platform::Date>& lastCleared) override;
    platform::Value
    clearedInfoForBulletins(const std::vector<platform::bulletin::PWBulletinRequest>& cleared,
                            const platform::Value& lastClearedInfo) override;
    void handleBulletinActionResponse(const platform::bulletin::PWBulletinResponse&) override {}

    void requestUITriggerWithRegistration(DRNSUITriggerRegistration& registration,
                                          const std::string& triggerName,
                                          const platform::Dictionary& parameters,
                                          const std::string& reason,
                                          Completion completion) override;

private:
    void queueShow(const std::string& identifier, platform::bulletin::PWBulletinRequest bulletin);

    std::shared_ptr<platform::dispatch::Queue> bulletinQueue_;
    std::shared_ptr<platform::JXCalendar> gregorianCalendar_;
    // On the bulletin queue.
    std::optional<platform::bulletin::PWBulletinRequest> currentBulletin_;
    std::optional<std::string> currentBulletinDefinitionIdentifier_;
};

} // namespace ringfeed
