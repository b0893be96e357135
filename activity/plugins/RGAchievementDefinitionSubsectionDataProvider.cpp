/*
 * Announces newly available achievement definitions as bulletins, holding at most one at a time.
 * An identifier comes in directly or through the UI trigger, which first checks that its
 * definition is loaded; a bulletin is then built on the caller's thread and handed to a serial
 * queue. That queue alone touches the current bulletin and its identifier, so comparing,
 * replacing, listing and clearing can't interleave. Clearing forgets the identifier as well, which
 * lets the same definition be announced again.
 */
#include "activity/plugins/RGAchievementDefinitionSubsectionDataProvider.h"

#include "activity/plugins/RGAchievementSubsectionDataProvider.h"
#include "activity/plugins/RGRingfeedBundle.h"
#include "platform/coaching/RGCoachingConstants.h"
#include "platform/coaching/RGKeyedArchive.h"
#include "platform/coaching/VTAchievementDefinitionLoader.h"
#include "platform/coaching/VTCalendarShift.h"
#include "platform/coaching/VTDispatchQueueName.h"
#include "platform/coaching/VTLogging.h"
#include "platform/homescreen/DRNSUITriggerRegistration.h"
#include "platform/homescreen/SQAlertConfiguration.h"

namespace ringfeed {

using namespace platform;
using platform::bulletin::PWBulletinRequest;
using platform::bulletin::PWSound;

namespace {

constexpr const char* kClassName = "RGAchievementDefinitionSubsectionDataProvider";

} // namespace

RGAchievementDefinitionSubsectionDataProvider::RGAchievementDefinitionSubsectionDataProvider()
    : bulletinQueue_(dispatch::Queue::serial(VTDispatchQueueName(kClassName, "bulletinQueue"))),
      gregorianCalendar_(JXCalendar::calendarWithIdentifier(JXCalendarIdentifierGregorian)) {
    // Registers for the new-achievement trigger only; the earned-achievement trigger belongs to
    // the other provider, though both show the same usage text.
    DRNSUITriggerRegistration::sharedInstance().addUIProvider(
        this, RGAlertProviderUITriggerNameNewAchievementAvailable, kRGAchievementTriggerUsage);
}

// Unregistered as it goes: the registration keeps a plain pointer.
RGAchievementDefinitionSubsectionDataProvider::~RGAchievementDefinitionSubsectionDataProvider() {
    DRNSUITriggerRegistration::sharedInstance().removeUIProvider(
        this, RGAlertProviderUITriggerNameNewAchievementAvailable);
}

// B.
void RGAchievementDefinitionSubsectionDataProvider::showAlertForAchievementDefinitionIdentifier(
    const std::string& identifier) {
    if (identifier.empty()) {
        VTLogAchievements().notice("Asked to show alert for a nil definition identifier. Bailing.");
        return;
    }
    PWBulletinRequest bulletin;
    // Without a delegate the bulletin starts out default-made, but it is still filled in and
    // stored, so a later listing can return it.
    if (auto d = delegate())
        bulletin = d->preConfiguredBulletinForAlertRequest(*this, nullptr);
    // The definition is only being announced, not earned, so the achievement carries the present
    // time, value 0 and workout type 0. It supplies the title and the archived context value.
    const auto achievement =
        _VTAchievement::achievementWithDefinitionIdentifier(identifier, Date(), 0, 0);
    bulletin.setContextValue(kRGCoachingAlertRequestAchievementUserInfoKey,
                             RGKeyedArchive::archiveAchievement(achievement));
    bulletin.title = RGLocalizedString("Activity Challenge", "");
    bulletin.subtitle = "";
    bulletin.message = achievement.localizedTitle();
    SQAlertConfiguration tone(19);
    tone.setTopic(SQAlertTopicActivityGoalBehind);
    bulletin.sound = PWSound::withToneAlertConfiguration(tone);

    auto definition =
        _VTAchievementDefinitionLoader::sharedLoader().achievementDefinitionForIdentifier(
            identifier);
    // The expiry is set only when the definition is loaded, has an end date and the calendar was
    // made. Otherwise the bulletin keeps whatever expiry it got from the delegate.
    if (definition && definition->availableEndDateUTC && gregorianCalendar_) {
        bulletin.expirationDate = VTDateByShiftingFromUTCToLocal(*definition->availableEndDateUTC,
                                                                 *gregorianCalendar_->timeZone());
        VTLogAchievements().notice("Definition bulletin is set to expire at %{public}@",
                                   *bulletin.expirationDate);
    }
    // A weak reference, so queued work neither extends the provider's life nor runs on a destroyed
    // one.
    std::weak_ptr<RGAchievementDefinitionSubsectionDataProvider> weak = weak_from_this();
    bulletinQueue_->async([weak, identifier, bulletin] {
        if (auto self = weak.lock())
            self->queueShow(identifier, bulletin);
    });
}

void RGAchievementDefinitionSubsectionDataProvider::queueShow(const std::string& identifier,
                                                              PWBulletinRequest bulletin) {
    // Must run on the bulletin queue. An unset identifier equals no string, so the first request
    // always passes. Only the latest identifier is remembered: after A then B, another B stops
    // here, while another A replaces B.
    if (currentBulletinDefinitionIdentifier_ == identifier) {
        VTLogAchievements().notice(
            "Asked to show a definition identifier identical to the one currently shown. "
            "Bailing.");
        return;
    }
    auto d = delegate();
    if (currentBulletin_) {
        VTLogAchievements().notice(
            "Removing previous alert request (%{public}@) from bulletin board",
            currentBulletin_->recordID);
        // The old bulletin has to be withdrawn before the next assignment overwrites it, as the
        // delegate is given the stored request itself.
        if (d)
            d->removeBulletin(*this, *currentBulletin_);
    }
    currentBulletin_ = std::move(bulletin);
    currentBulletinDefinitionIdentifier_ = identifier;
    VTLogAchievements().notice("Sending achievement alert request (%{public}@) to bulletin board",
                               currentBulletin_->recordID);
    if (d)
        d->addBulletin(*this, *currentBulletin_);
}

std::vector<PWBulletinRequest>
RGAchievementDefinitionSubsectionDataProvider::bulletinsWithRequestParameters(
    const platform::bulletin::PWBulletinRequestParameters&, const std::optional<Date>&) {
    std::vector<PWBulletinRequest> out;
    // Waits for the queue, so it sees the result of work queued earlier, and capturing `out` by
    // reference is sound because the block ends before this returns. Calling this from the
    // bulletin queue itself would deadlock.
    bulletinQueue_->sync([&] {
        if (currentBulletin_)
            out.push_back(*currentBulletin_);
    });
    return out;
}

// The host has already taken the bulletin down: only forgotten here.
Value RGAchievementDefinitionSubsectionDataProvider::clearedInfoForBulletins(
    const std::vector<PWBulletinRequest>& cleared, const Value&) {
    std::weak_ptr<RGAchievementDefinitionSubsectionDataProvider> weak = weak_from_this();
    bulletinQueue_->async([weak, cleared] {
        auto self = weak.lock();
        if (!self)
            return;
        for (const PWBulletinRequest& b : cleared) {
            // Matching is by record, not by definition, so a late clearing of a replaced bulletin
            // leaves its successor in place. After a match the current bulletin is empty and the
            // remaining entries are skipped.
            if (!self->currentBulletin_ || b.recordID != self->currentBulletin_->recordID)
                continue;
            VTLogAchievements().notice("Removing bulletin %{public}@ in clearedInfo", b.recordID);
            self->currentBulletin_.reset();
            self->currentBulletinDefinitionIdentifier_.reset();
        }
    });
    return {};
}

void RGAchievementDefinitionSubsectionDataProvider::requestUITriggerWithRegistration(
    DRNSUITriggerRegistration&, const std::string& triggerName, const Dictionary& parameters,
    const std::string&, Completion completion) {
    if (triggerName != RGAlertProviderUITriggerNameNewAchievementAvailable) {
        if (completion)
            completion(false, std::nullopt);
        return;
    }
    const std::string* type = get<std::string>(parameters, "type");
    // The null test comes first so that a missing "type" is never dereferenced; it is then
    // reported as "(null)" in the message below.
    const bool loads =
        type &&
        _VTAchievementDefinitionLoader::sharedLoader().achievementDefinitionForIdentifier(*type);
    if (!loads) {
        if (completion)
            completion(false, "Invalid, unspecified, or not-yet-loaded achievement definition "
                              "identifier: " +
                                  (type ? *type : std::string("(null)")));
        return;
    }
    showAlertForAchievementDefinitionIdentifier(*type);
    // Success means the request was accepted. The queued step may still ignore it as a repeat of
    // the current definition.
    if (completion)
        completion(true, std::nullopt);
}

} // namespace ringfeed
