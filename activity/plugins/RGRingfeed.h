#pragma once

#include "activity/plugins/RGActivitySubsectionDataProvider.h"
#include "activity/plugins/RGActivitySubsectionDataProviderDelegate.h"
#include "activity/plugins/RGSpindraUITriggerDataProvider.h"
#include "activity/plugins/RGSubsectionProviderClass.h"
#include "platform/bulletin/PWDataProvider.h"
#include "platform/bulletin/PWObserver.h"
#include "platform/bulletin/PWObserverDelegate.h"
#include "platform/coaching/RGActivityAchievementDefinitionAlertObserver.h"
#include "platform/coaching/RGActivityCoachingAlertObserver.h"
#include "platform/coaching/RGActivitySpindraServiceProvider.h"
#include "platform/coaching/RGMirlExtendedHealthStore.h"
#include "platform/notify/NotificationCenter.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ringfeed {

inline constexpr const char* kRGActivitySectionIdentifier = "com.velbin.Ringdial";
inline constexpr uint64_t kRGActivityPushSettings = 0x36;
inline constexpr uint64_t kRGActivityObserverFeed = 366;

// The activity section's data provider, the bundle's principal object: it routes the bulletin
// host's calls, the health library's coaching requests and the wearer's responses to the
// subsection providers, and publishes for them.
//
// Threads: the host calls the PWDataProvider operations on its own thread; the library's
// requests hop to the main queue before a provider sees them; the providers call the delegate
// operations from their own queues. The provider tables are filled at creation and only read
// afterwards; the do-not-disturb flag is atomic, as the host's thread writes it while the
// providers' queues read it.
class RGRingfeed : public platform::bulletin::PWDataProvider,
                   public platform::bulletin::PWObserverDelegate,
                   public RGActivityCoachingAlertObserver,
                   public RGActivityAchievementDefinitionAlertObserver,
                   public RGActivitySpindraServiceProvider,
                   public RGActivitySubsectionDataProviderDelegate,
                   public std::enable_shared_from_this<RGRingfeed> {
public:
    using DateSource = std::function<platform::Date()>;

    // The provider classes, in order of creation.
    static const std::vector<RGSubsectionProviderClass>& subsectionProviderClasses();

    // Made and wired up: the store's observers, the bulletin observer, one provider of each
    // class, the coaching response notification and the UI triggers. `now` (none: the wall
    // clock) dates the preconfigured bulletins and responses.
    static std::shared_ptr<RGRingfeed>
    create(DateSource now = {},
           const std::vector<RGSubsectionProviderClass>& classes = subsectionProviderClasses());
    ~RGRingfeed() override;
    RGRingfeed(const RGRingfeed&) = delete;
    RGRingfeed& operator=(const RGRingfeed&) = delete;

    // Bulletin host.
    std::string sectionIdentifier() override;
    std::string sectionDisplayName() override;
    std::vector<platform::bulletin::PWSortDescriptor> sortDescriptors() override;
    platform::bulletin::PWSectionParameters sectionParameters() override;
    platform::bulletin::PWSectionInfo defaultSectionInfo() override;
    bool migrateSectionInfo(platform::bulletin::PWSectionInfo& sectionInfo,
                            const std::optional<platform::bulletin::PWSectionInfo>& old) override;
    std::optional<std::vector<platform::bulletin::PWBulletinRequest>>
    bulletinsWithRequestParameters(
        const platform::bulletin::PWBulletinRequestParameters& parameters,
        const std::optional<platform::Date>& lastCleared) override;
    platform::Value
    clearedInfoForBulletins(const std::vector<platform::bulletin::PWBulletinRequest>& cleared,
                            const platform::Value& lastClearedInfo) override;
    void
    handleBulletinActionResponse(const platform::bulletin::PWBulletinResponse& response) override;
    void observerNoteAlertBehaviorOverridesChanged(platform::bulletin::PWObserver& observer,
                                                   int64_t overrides) override;

    // Health library, from any thread.
    void showCoachingAlertRequests(const std::vector<RGCoachingAlertRequest>& requests) override;
    void showAchievementDefinitionAlertForIdentifier(const std::string& identifier) override;
    void fetchWellnessComplicationOnCurrentClockFaceWithCompletion(
        ComplicationCompletion completion) override;

    // Subsection providers, from their queues.
    platform::bulletin::PWBulletinRequest
    preConfiguredBulletinForAlertRequest(RGActivitySubsectionDataProvider& provider,
                                         const RGCoachingAlertRequest* request) override;
    std::optional<RGCoachingAlertResponse>
    preConfiguredResponseForRequest(RGActivitySubsectionDataProvider& provider,
                                    const RGCoachingAlertRequest* request) override;
    void addBulletin(RGActivitySubsectionDataProvider& provider,
                     const platform::bulletin::PWBulletinRequest& bulletin) override;
    void modifyBulletin(RGActivitySubsectionDataProvider& provider,
                        const platform::bulletin::PWBulletinRequest& bulletin) override;
    void removeBulletin(RGActivitySubsectionDataProvider& provider,
                        const platform::bulletin::PWBulletinRequest& bulletin) override;
    void invalidateBulletins(RGActivitySubsectionDataProvider& provider) override;
    void
    returnCoachingAlertResponse(RGActivitySubsectionDataProvider& provider,
                                const std::optional<RGCoachingAlertResponse>& response) override;

    bool isDoNotDisturbActive() const { return isDoNotDisturbActive_.load(); }
    // Null when no provider has that subsection.
    std::shared_ptr<RGActivitySubsectionDataProvider>
    subsectionProvider(const std::string& subsectionIdentifier) const;

private:
    struct Subsection {
        const RGSubsectionProviderClass* providerClass;
        std::shared_ptr<RGActivitySubsectionDataProvider> provider;
    };

    explicit RGRingfeed(DateSource now);
    void init(const std::vector<RGSubsectionProviderClass>& classes);
    void coachingResponseNotification(const platform::Dictionary& userInfo);
    const RGSubsectionProviderClass*
    classOf(const RGActivitySubsectionDataProvider& provider) const;
    std::shared_ptr<RGActivitySubsectionDataProvider>
    providerForSubmanager(const std::string& submanagerIdentifier) const;

    DateSource now_;
    RGMirlExtendedHealthStore pulsewellStore_;
    std::vector<RGSubsectionProviderClass> classes_;
    std::vector<Subsection> subsections_; // in order of creation
    std::map<std::string, std::shared_ptr<RGActivitySubsectionDataProvider>> subsectionProviders_;
    std::map<std::string, std::shared_ptr<RGActivitySubsectionDataProvider>>
        subsectionProvidersByCoachingSubmanagerIdentifier_;
    std::atomic<bool> isDoNotDisturbActive_{true};
    platform::bulletin::PWObserver pwObserver_;
    platform::notify::NotificationCenter::Token coachingResponseToken_ = 0;
    std::unique_ptr<RGSpindraUITriggerDataProvider> spindraTriggerDataProvider_;
};

} // namespace ringfeed
