#pragma once

#include "platform/tube/Protocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::pluginhost::bulletin {

inline constexpr const char* kBulletinHostLabel = "com.velbin.bulletinhost";
inline constexpr const char* kBulletinHostControlService = "com.velbin.test.bulletinhost";
// The host's own thread: every call into the data provider runs on it.
inline constexpr const char* kBulletinHostProviderQueue = "com.velbin.bulletinhost.provider";

// The bulletin host's control service: it makes the host call its data provider, injects the
// host's side (alert-behaviour overrides, the on-screen suppression set) and reads back what
// the provider published. Bulletins and section infos travel as the PW types' dictionaries.
struct BulletinHostProtocol {
    static constexpr std::string_view name = "BulletinHostProtocol";
    // {"identifier", "displayName", "sortDescriptors": [{"key", "ascending"}...],
    //  "parameters", "defaultSectionInfo"}
    using Section = tube::Endpoint<"sectionWithReply:", tube::Args<>, tube::Returns<Dictionary>>;
    // {"new": info, "old": info (absent: none)} -> {"changed": bool, "sectionInfo": info}
    using Migrate = tube::Endpoint<"migrateSectionInfo:withReply:", tube::Args<Dictionary>,
                                   tube::Returns<Dictionary>>;
    // {"publisherDestination": bits, "lastCleared": date (optional)} -> bulletins, or none.
    using Bulletins =
        tube::Endpoint<"bulletinsWithRequestParameters:withReply:", tube::Args<Dictionary>,
                       tube::Returns<std::optional<Array>>>;
    // {"cleared": [bulletin...], "lastClearedInfo": value (optional)} -> the provider's answer.
    using Clear = tube::Endpoint<"clearedInfoForBulletins:withReply:", tube::Args<Dictionary>,
                                 tube::Returns<Value>>;
    // {"actionID": text, "context": {...}}
    using Respond =
        tube::Endpoint<"handleBulletinActionResponse:withReply:", tube::Args<Dictionary>,
                       tube::Returns<tube::MaybeError>>;
    // Tells the observers of the feed; how many there were.
    using NoteOverrides = tube::Endpoint<"noteAlertBehaviorOverrides:onFeed:withReply:",
                                         tube::Args<int64_t, uint64_t>, tube::Returns<int64_t>>;
    using Suppress = tube::Endpoint<"setModifiesSuppressed:forRecordID:withReply:",
                                    tube::Args<bool, std::string>, tube::Returns<tube::MaybeError>>;
    // As PWBulletinHost::recordedCalls and ::bulletins.
    using RecordedCalls =
        tube::Endpoint<"recordedCallsWithReply:", tube::Args<>, tube::Returns<Array>>;
    using StandingBulletins =
        tube::Endpoint<"standingBulletinsWithReply:", tube::Args<>, tube::Returns<Array>>;
    // The home screen's UI triggers the plug-in registered (DRNSUITriggerRegistration's list),
    // and one requested: {"ok": bool, "message": text (absent: none)} as its completion said.
    using UITriggers = tube::Endpoint<"uiTriggersWithReply:", tube::Args<>, tube::Returns<Array>>;
    using RequestUITrigger =
        tube::Endpoint<"requestUITrigger:parameters:withReply:",
                       tube::Args<std::string, Dictionary>, tube::Returns<Dictionary>>;
    using SetComplicationActive =
        tube::Endpoint<"setComplicationActive:forBundleID:withReply:",
                       tube::Args<bool, std::string>, tube::Returns<tube::MaybeError>>;
    // The health services library's side (RGCoachingService): requests as
    // RGCoachingAlertRequest's dictionaries, delivered later from the library's queue; an
    // error when one does not decode (none is delivered) or nobody observes.
    using ShowCoachingAlertRequests =
        tube::Endpoint<"showCoachingAlertRequests:withReply:", tube::Args<Array>,
                       tube::Returns<tube::MaybeError>>;
    using ShowAchievementDefinitionAlert =
        tube::Endpoint<"showAchievementDefinitionAlertForIdentifier:withReply:",
                       tube::Args<std::string>, tube::Returns<tube::MaybeError>>;
    // {"success": bool, "active": bool, "error": text (absent: none)} as the plug-in answered.
    using FetchComplication =
        tube::Endpoint<"fetchWellnessComplicationWithReply:", tube::Args<>,
                       tube::Returns<std::optional<Dictionary>, tube::MaybeError>>;
    // {"failWithCode": n} makes the responses handed back from now on fail; {} succeed.
    using ScriptCoachingResponses =
        tube::Endpoint<"scriptCoachingResponses:withReply:", tube::Args<Dictionary>,
                       tube::Returns<tube::MaybeError>>;
    // Replaces the library's scriptable answers (RGCoachingService::setFixtures): the
    // recommender's, the typical-day model's, the localizer's and the address book's.
    using ScriptCoachingLibrary =
        tube::Endpoint<"scriptCoachingLibrary:withReply:", tube::Args<Dictionary>,
                       tube::Returns<tube::MaybeError>>;
    using CoachingResponses =
        tube::Endpoint<"coachingResponsesWithReply:", tube::Args<>, tube::Returns<Array>>;
    // Moves the host's manual clock (the plug-in's timers count on it) by the seconds; how many
    // timers came due.
    using AdvanceClock =
        tube::Endpoint<"advanceClockBy:withReply:", tube::Args<double>, tube::Returns<int64_t>>;
    using endpoints =
        tube::Endpoints<AdvanceClock, Section, Migrate, Bulletins, Clear, Respond, NoteOverrides,
                        Suppress, RecordedCalls, StandingBulletins, UITriggers, RequestUITrigger,
                        SetComplicationActive, ShowCoachingAlertRequests,
                        ShowAchievementDefinitionAlert, FetchComplication, ScriptCoachingResponses,
                        ScriptCoachingLibrary, CoachingResponses>;
};

} // namespace platform::pluginhost::bulletin
