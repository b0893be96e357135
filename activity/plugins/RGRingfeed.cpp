#include "activity/plugins/RGRingfeed.h"

#include "activity/plugins/RGAchievementDefinitionSubsectionDataProvider.h"
#include "activity/plugins/RGAchievementSubsectionDataProvider.h"
#include "activity/plugins/RGDailyGoalCompletionSubsectionDataProvider.h"
#include "activity/plugins/RGDailyGoalProgressSubsectionDataProvider.h"
#include "activity/plugins/RGFirstPeekcardSubsectionDataProvider.h"
#include "activity/plugins/RGRingfeedBundle.h"
#include "activity/plugins/RGRingfeedMainQueue.h"
#include "platform/bulletin/PWDataProviderFunctions.h"
#include "platform/coaching/RGCoachingConstants.h"
#include "platform/coaching/VTLogging.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/JXCalendar.h"
#include "platform/foundation/Uuid.h"
#include "platform/health/VGUIUnitManager.h"
#include "platform/health/VTHealthStore.h"
#include "platform/homescreen/DRNSComplicationService.h"

namespace ringfeed {

using namespace platform;
using namespace platform::bulletin;

namespace {

template <class Provider> std::shared_ptr<RGActivitySubsectionDataProvider> make() {
    return std::make_shared<Provider>();
}

// For the providers that register for notifications holding themselves weakly.
template <class Provider> std::shared_ptr<RGActivitySubsectionDataProvider> makeRegistered() {
    return Provider::create();
}

platform::Date wallNow() {
    return platform::Date::fromSystemClock(platform::Clock::wallNow());
}

std::optional<RGCoachingAlertAction> alertActionFrom(const Dictionary& userInfo) {
    const Dictionary* action = get<Dictionary>(userInfo, kRGCoachingResponseInfoAlertActionKey);
    if (!action)
        return std::nullopt;
    const std::string* subsection = get<std::string>(*action, "subsectionIdentifier");
    const std::string* record = get<std::string>(*action, "recordID");
    if (!subsection)
        return std::nullopt;
    return RGCoachingAlertAction(record ? *record : std::string(), *subsection);
}

} // namespace

const std::vector<RGSubsectionProviderClass>& RGRingfeed::subsectionProviderClasses() {
    static const auto* classes = new std::vector<RGSubsectionProviderClass>{
        {"RGFirstPeekcardSubsectionDataProvider", 5, kRGFirstPeekcardSubsectionIdentifier,
         kRGFirstPeekcardCoachingManagerIdentifier,
         makeRegistered<RGFirstPeekcardSubsectionDataProvider>},
        {"RGAchievementSubsectionDataProvider", 1, kRGAchievementSubsectionIdentifier,
         kRGAchievementCoachingManagerIdentifier,
         makeRegistered<RGAchievementSubsectionDataProvider>},
        {"RGAchievementDefinitionSubsectionDataProvider", 2,
         kRGAchievementDefinitionSubsectionIdentifier,
         kRGAchievementDefinitionCoachingManagerIdentifier,
         make<RGAchievementDefinitionSubsectionDataProvider>},
        {"RGDailyGoalProgressSubsectionDataProvider", 4, kRGDailyGoalProgressSubsectionIdentifier,
         kRGDailyGoalProgressCoachingManagerIdentifier,
         make<RGDailyGoalProgressSubsectionDataProvider>},
        {"RGDailyGoalCompletionSubsectionDataProvider", 3,
         kRGDailyGoalCompletionSubsectionIdentifier,
         kRGDailyGoalCompletionCoachingManagerIdentifier,
         make<RGDailyGoalCompletionSubsectionDataProvider>},
    };
    return *classes;
}

RGRingfeed::RGRingfeed(DateSource now) : now_(now ? std::move(now) : DateSource(wallNow)) {}

std::shared_ptr<RGRingfeed>
RGRingfeed::create(DateSource now, const std::vector<RGSubsectionProviderClass>& classes) {
    _VTInitializeLogging();
    std::shared_ptr<RGRingfeed> feed(new RGRingfeed(std::move(now)));
    feed->init(classes);
    return feed;
}

void RGRingfeed::init(const std::vector<RGSubsectionProviderClass>& classes) {
    pulsewellStore_.setCoachingAlertObserver(weak_from_this());
    pulsewellStore_.setAchievementDefinitionAlertObserver(weak_from_this());
    pulsewellStore_.setSpindraServiceProvider(weak_from_this());
    isDoNotDisturbActive_ = true;
    pwObserver_.setDelegate(weak_from_this());
    pwObserver_.setObserverFeed(kRGActivityObserverFeed);

    auto units =
        std::make_shared<VGUIUnitManager>(VTHealthStore::vgui_sharedHealthStoreForSpindra());
    auto formatting = std::make_shared<VGUIFormattingManager>(units);
    classes_ = classes;
    for (const RGSubsectionProviderClass& c : classes_) {
        auto provider = c.make();
        provider->setDelegate(weak_from_this());
        provider->setFormattingManager(formatting);
        subsections_.push_back({&c, provider});
        subsectionProviders_[c.subsectionIdentifier] = provider;
        if (c.coachingSubmanagerIdentifier)
            subsectionProvidersByCoachingSubmanagerIdentifier_[*c.coachingSubmanagerIdentifier] =
                provider;
    }

    std::weak_ptr<RGRingfeed> weak = weak_from_this();
    coachingResponseToken_ = notify::NotificationCenter::defaultCenter().addObserver(
        kRGCoachingResponseNotification, [weak](const Dictionary& userInfo) {
            if (auto self = weak.lock())
                self->coachingResponseNotification(userInfo);
        });
    spindraTriggerDataProvider_ = std::make_unique<RGSpindraUITriggerDataProvider>();
}

RGRingfeed::~RGRingfeed() {
    notify::NotificationCenter::defaultCenter().removeObserver(coachingResponseToken_);
}

std::string RGRingfeed::sectionIdentifier() {
    return kRGActivitySectionIdentifier;
}

std::string RGRingfeed::sectionDisplayName() {
    return RGLocalizedString("Activity", "");
}

std::vector<PWSortDescriptor> RGRingfeed::sortDescriptors() {
    return {{"date", true}};
}

PWSectionParameters RGRingfeed::sectionParameters() {
    return {};
}

PWSectionInfo RGRingfeed::defaultSectionInfo() {
    VTLogCoaching().notice("Default section info getting called.");
    PWSectionInfo info = PWSectionInfo::defaultSectionInfoForType(0);
    info.sectionID = kRGActivitySectionIdentifier;
    info.sectionType = 0;
    info.pushSettings = kRGActivityPushSettings;
    return info;
}

bool RGRingfeed::migrateSectionInfo(PWSectionInfo& sectionInfo,
                                    const std::optional<PWSectionInfo>& old) {
    if (old && old->version != 0)
        return false;
    const Value oldSettings = old ? Value(old->pushSettings) : Value();
    VTLogCoaching().notice("Migrating data provider push settings %@ to %@", oldSettings,
                           Value(kRGActivityPushSettings));
    sectionInfo.pushSettings = kRGActivityPushSettings;
    sectionInfo.version = 1;
    return true;
}

std::optional<std::vector<PWBulletinRequest>>
RGRingfeed::bulletinsWithRequestParameters(const PWBulletinRequestParameters& parameters,
                                           const std::optional<Date>& lastCleared) {
    if (!(parameters.publisherDestination() & kPWPublisherDestinationAlerts))
        return std::nullopt;
    std::vector<PWBulletinRequest> all;
    for (const Subsection& s : subsections_)
        for (auto& b : s.provider->bulletinsWithRequestParameters(parameters, lastCleared))
            if (std::find(all.begin(), all.end(), b) == all.end())
                all.push_back(std::move(b));
    return all;
}

Value RGRingfeed::clearedInfoForBulletins(const std::vector<PWBulletinRequest>& cleared,
                                          const Value& lastClearedInfo) {
    for (const Subsection& s : subsections_)
        s.provider->clearedInfoForBulletins(cleared, lastClearedInfo);
    std::optional<Date> latest;
    for (const auto& b : cleared)
        if (!latest || b.date.secondsSinceReference() > latest->secondsSinceReference())
            latest = b.date;
    return latest ? Value(*latest) : Value();
}

void RGRingfeed::handleBulletinActionResponse(const PWBulletinResponse& response) {
    const std::string* subsection =
        get<std::string>(response.context(), kVTSubsectionIdentifierBulletinContextKey);
    if (auto provider = subsection ? subsectionProvider(*subsection) : nullptr)
        provider->handleBulletinActionResponse(response);
}

void RGRingfeed::observerNoteAlertBehaviorOverridesChanged(PWObserver&, int64_t overrides) {
    const bool active = overrides == 1;
    isDoNotDisturbActive_ = active;
    VTLogCoaching().debug("isDoNotDisturb is %ld", int64_t(active));
}

void RGRingfeed::showCoachingAlertRequests(const std::vector<RGCoachingAlertRequest>& requests) {
    Array described;
    for (const auto& r : requests)
        described.push_back(r.dictionary());
    VTLogCoaching().notice("Received request to show coaching alert requests %@", Value(described));
    std::weak_ptr<RGRingfeed> weak = weak_from_this();
    RGRingfeedMainQueue()->async([weak, requests] {
        auto self = weak.lock();
        if (!self)
            return;
        for (const auto& request : requests)
            if (auto provider = self->providerForSubmanager(request.submanagerIdentifier()))
                provider->showCoachingAlertRequest(request);
    });
}

void RGRingfeed::showAchievementDefinitionAlertForIdentifier(const std::string& identifier) {
    VTLogAchievements().notice("Received request to show alert for achievement definition %@",
                               identifier);
    std::weak_ptr<RGRingfeed> weak = weak_from_this();
    RGRingfeedMainQueue()->async([weak, identifier] {
        auto self = weak.lock();
        if (!self)
            return;
        auto provider =
            self->providerForSubmanager(kRGAchievementDefinitionCoachingManagerIdentifier);
        if (!provider)
            return;
        VTLogAchievements().notice("Alerting achievement definition with subsectionProvider: %@",
                                   static_cast<const void*>(provider.get()));
        provider->showAlertForAchievementDefinitionIdentifier(identifier);
    });
}

void RGRingfeed::fetchWellnessComplicationOnCurrentClockFaceWithCompletion(
    ComplicationCompletion completion) {
    VTLogCoaching().notice("Received request to fetch wellness complication state");
    if (!completion)
        return;
    DRNSComplicationService::sharedComplicationService().isComplicationBundleIDActive(
        kRGActivitySectionIdentifier, [completion](bool active) {
            VTLogCoaching().info("Wellness complication is %{public}@", active ? "ON" : "OFF");
            RGRingfeedMainQueue()->async(
                [completion, active] { completion(true, active, std::nullopt); });
        });
}

PWBulletinRequest
RGRingfeed::preConfiguredBulletinForAlertRequest(RGActivitySubsectionDataProvider& provider,
                                                 const RGCoachingAlertRequest* request) {
    const RGSubsectionProviderClass* c = classOf(provider);
    const Date now = now_();
    auto calendar = JXCalendar::currentCalendar();
    PWBulletinRequest b;
    b.setContextValue(kVTSubsectionIdentifierBulletinContextKey,
                      c ? c->subsectionIdentifier : std::string());
    b.sectionID = kRGActivitySectionIdentifier;
    b.sectionSubtype = c ? c->sectionSubtype : 0;
    b.date = now;
    b.expirationDate = calendar->startOfDayForDate(
        calendar->dateByAddingUnit(JXCalendarUnitDay, 1, now).value_or(now));
    b.publisherBulletinID = Uuid::random().string();
    b.recordID = request ? request->uuid().string() : Uuid::random().string();
    b.subtitle = RGLocalizedString("Activity", "");
    b.message = "";
    b.setContextValue(kRGBulletinContextAllowKnurlUserFeedbackKey,
                      bool(request && request->experimentInstance));
    return b;
}

std::optional<RGCoachingAlertResponse>
RGRingfeed::preConfiguredResponseForRequest(RGActivitySubsectionDataProvider&,
                                            const RGCoachingAlertRequest* request) {
    if (!request)
        return std::nullopt;
    auto response = RGCoachingAlertResponse::responseForRequest(*request, request->userInfo());
    response.startDate = now_();
    response.dndEnabled = isDoNotDisturbActive_.load();
    return response;
}

// The host records these and returns without calling any provider back (a refetch they cause
// runs later on its thread), so a provider may call them while it holds its own queue.
void RGRingfeed::addBulletin(RGActivitySubsectionDataProvider&, const PWBulletinRequest& bulletin) {
    PWDataProviderAddBulletin(this, bulletin, true);
}

void RGRingfeed::modifyBulletin(RGActivitySubsectionDataProvider&,
                                const PWBulletinRequest& bulletin) {
    PWDataProviderModifyBulletin(this, bulletin);
}

void RGRingfeed::removeBulletin(RGActivitySubsectionDataProvider&,
                                const PWBulletinRequest& bulletin) {
    PWDataProviderWithdrawBulletinsWithRecordID(this, bulletin.recordID);
}

void RGRingfeed::invalidateBulletins(RGActivitySubsectionDataProvider&) {
    PWDataProviderInvalidateBulletins(this);
}

void RGRingfeed::returnCoachingAlertResponse(
    RGActivitySubsectionDataProvider&, const std::optional<RGCoachingAlertResponse>& response) {
    if (!response)
        return;
    pulsewellStore_.coachingAlertDidCompleteWithResponse(
        *response, [](bool ok, std::optional<Error> error) {
            if (ok)
                return;
            if (error)
                VTLogCoaching().error("Error delivering coaching response: %@", *error);
            else
                VTLogCoaching().error("Error delivering coaching response: %@", Value());
        });
}

void RGRingfeed::coachingResponseNotification(const Dictionary& userInfo) {
    const Value* raw = get<Value>(userInfo, kRGCoachingResponseInfoAlertActionKey);
    VTLogCoaching().debug("Coaching response notification: %@", raw ? *raw : Value());
    auto action = alertActionFrom(userInfo);
    if (!action)
        return;
    if (auto provider = subsectionProvider(action->subsectionIdentifier()))
        provider->coachingAlertDismissedWithAction(*action);
}

std::shared_ptr<RGActivitySubsectionDataProvider>
RGRingfeed::subsectionProvider(const std::string& subsectionIdentifier) const {
    auto it = subsectionProviders_.find(subsectionIdentifier);
    return it == subsectionProviders_.end() ? nullptr : it->second;
}

std::shared_ptr<RGActivitySubsectionDataProvider>
RGRingfeed::providerForSubmanager(const std::string& submanagerIdentifier) const {
    auto it = subsectionProvidersByCoachingSubmanagerIdentifier_.find(submanagerIdentifier);
    return it == subsectionProvidersByCoachingSubmanagerIdentifier_.end() ? nullptr : it->second;
}

const RGSubsectionProviderClass*
RGRingfeed::classOf(const RGActivitySubsectionDataProvider& provider) const {
    for (const Subsection& s : subsections_)
        if (s.provider.get() == &provider)
            return s.providerClass;
    return nullptr;
}

} // namespace ringfeed
