#include "tools/watch/demo/HostPluginSteps.h"

#include "platform/accounts/AccountConstants.h"
#include "platform/caldb/CalendarDatabase.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"
#include "platform/pluginhost/HostControl.h"
#include "platform/pluginhost/accessibility/A11yHostProtocol.h"
#include "platform/pluginhost/accounts/AccountsHostProtocol.h"
#include "platform/pluginhost/assistant/AssistantHostProtocol.h"
#include "platform/pluginhost/bulletin/BulletinHostProtocol.h"
#include "platform/pluginhost/vitalhost/VitalhostProtocol.h"
#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/DemoText.h"
#include "tools/watch/demo/DemoTools.h"
#include "tools/watch/demo/ToolOutput.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace watch::demo {

namespace {

namespace fs = std::filesystem;
using platform::Array;
using platform::Dictionary;
using platform::Value;
using namespace platform::accounts;

// A call on a host's control service by a test client holding the control entitlement; the
// reply's values, none when it did not answer.
std::optional<Array> callHost(DemoRun& run, const std::string& service, const std::string& selector,
                              const Array& arguments, size_t replyValues = 1) {
    auto xml = platform::writeXmlPropertyList(Value(arguments));
    if (!xml)
        return std::nullopt;
    auto args =
        signedAs("com.velbin.test.hostcontrol",
                 {"--entitlement",
                  std::string(platform::pluginhost::kPluginHostControlEntitlement) + "=true"});
    args.insert(args.end(), {"call", service, selector, std::string(xml->begin(), xml->end()),
                             "--reply-values", std::to_string(replyValues), "--timeout", "20"});
    auto result = run.run("tubectl", args);
    auto reply = callReply(result);
    if (!result.ok() || reply.size() != replyValues)
        return std::nullopt;
    return reply;
}

// "[4, destructive 6, 0]".
std::string actionsText(const Value& actions) {
    if (!actions.isArray())
        return "nothing";
    std::string text;
    for (const auto& a : actions.asArray()) {
        const Dictionary* d = a.getIf<Dictionary>();
        if (!d)
            continue;
        text += std::string(text.empty() ? "" : ", ") +
                (platform::getOr<bool>(*d, "destructive", false) ? "destructive " : "") +
                std::to_string(platform::getOr<int64_t>(*d, "type", -1));
    }
    return "[" + text + "]";
}

// Two events in the local store's default calendar, the file left to its owner (the mobile
// user, as the daemons that made it run).
bool addLocalEvents(DemoRun& run) {
    platform::setDeviceRoot(run.root());
    auto db = CalDatabaseCreateWithOptions(kCalDatabaseOptionCreate | kCalDatabaseOptionWrite);
    auto cal = db ? CalDatabaseCopyDefaultLocalCalendar(db) : nullptr;
    if (!cal)
        return false;
    for (const char* summary : {"Dentist", "Piano lesson"}) {
        auto event = CalDatabaseCreateEvent(db);
        CalCalendarItemSetUniqueIdentifier(event, std::string("local-") + summary);
        CalCalendarItemSetSummary(event, std::string(summary));
        CalCalendarAddEvent(cal, event);
    }
    if (CalDatabaseSaveAndFlushCachesWithConflictPolicy(db, kCalDatabaseConflictPolicyOverwrite))
        return false;
    db.reset();
    const std::string file = platform::DevicePath(kCalDatabaseDevicePath);
    struct stat owner {};
    if (::geteuid() != 0 || ::stat(file.c_str(), &owner) != 0)
        return true;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path(), ec))
        if (::chown(entry.path().c_str(), owner.st_uid, owner.st_gid) != 0)
            return false;
    return true;
}

Dictionary accountsFile() {
    return Dictionary{
        {"AccountTypes",
         Array{Dictionary{{"Identifier", ACAccountTypeIdentifierCalDAV},
                          {"SyncableDataclasses",
                           Array{kAccountDataclassCalendars, kAccountDataclassReminders}}}}},
        {"Accounts", Array{Dictionary{{"Identifier", "work-caldav"},
                                      {"AccountType", ACAccountTypeIdentifierCalDAV},
                                      {"AccountDescription", "Work"},
                                      {"EnabledDataclasses", Array{kAccountDataclassCalendars}}}}}};
}

} // namespace

bool datebookStep(DemoRun& run) {
    using namespace platform::pluginhost::accounts;
    if (!addLocalEvents(run))
        return run.fail("the local calendar store could not be given its events");
    run.say("the local store holds two events (Dentist, Piano lesson)");
    if (!callHost(run, kAccountsHostControlService,
                  "setAccounts:withReply:", Array{accountsFile()}))
        return run.fail("the accounts host did not take the CalDAV account");
    auto offered =
        callHost(run, kAccountsHostControlService, "actionsForChange:account:dataclass:withReply:",
                 Array{"adding", "work-caldav", kAccountDataclassCalendars}, 2);
    if (!offered)
        return run.fail("the accounts host did not answer what Datebook offers");
    run.say("adding the CalDAV account Work, Datebook offers " + actionsText((*offered)[0]));
    auto performed = callHost(run, kAccountsHostControlService,
                              "performAction:account:children:dataclass:withReply:",
                              Array{Dictionary{{"type", int64_t(6)}, {"destructive", true}},
                                    "work-caldav", Array{}, kAccountDataclassCalendars},
                              2);
    if (!performed || (*performed)[0] != Value(true))
        return run.fail("Datebook did not perform action 6");
    auto db = CalDatabaseCreateWithOptions(kCalDatabaseOptionWrite);
    auto local = db ? CalDatabaseCopyLocalStore(db) : nullptr;
    auto work = db ? CalDatabaseCopyStoreWithExternalID(db, "work-caldav") : nullptr;
    if (!local || !work)
        return run.fail("the stores could not be read back after action 6");
    run.say("it performed destructive 6: the local store holds " +
            std::to_string(CalStoreCountCalendarItemsWithEntityType(local, kCalEntityTypeEvent)) +
            " events and takes " + (CalStoreAllowsEvents(local) ? "" : "no ") +
            "new ones; Work has a store of type " + std::to_string(CalStoreGetType(work)) +
            ". The stores now:");
    auto shown = run.run("watch", {"calendar", run.root()});
    if (!shown.ok())
        return run.failed("the stores could not be shown", shown);
    for (const auto& line : linesWith(shown.out, "store "))
        run.say("  " + line);
    return true;
}

bool cuecardStep(DemoRun& run) {
    using namespace platform::pluginhost::assistant;
    Dictionary player{{"supportedCommands", Array{int64_t(27), int64_t(28)}}};
    if (!callHost(run, kAssistantHostControlService, "scriptPlayer:withReply:", Array{player}))
        return run.fail("the assistant host's player could not be scripted");
    auto result =
        callHost(run, kAssistantHostControlService, "perform:properties:withReply:",
                 Array{"QCRTurnOnSubtitles", Dictionary{{"desiredOptionId", "en-sdh"}}}, 2);
    if (!result)
        return run.fail("the assistant host did not perform QCRTurnOnSubtitles");
    auto sent = callHost(run, kAssistantHostControlService, "sentCommandsWithReply:", {});
    const Array* commands = sent ? (*sent)[0].getIf<Array>() : nullptr;
    if (!commands || commands->size() != 1)
        return run.fail("the player was not sent one command");
    const auto& command = (*commands)[0].asDictionary();
    run.say("QCRTurnOnSubtitles (\"en-sdh\") sent the player command " +
            plainText(command.at("command")) + " with the language option " +
            plainText(platform::getOr<Dictionary>(command, "languageOption", {})));
    run.say("  answer: " + plainText((*result)[0]));
    return true;
}

bool speakslateStep(DemoRun& run) {
    using namespace platform::pluginhost::accessibility;
    auto installed = callHost(run, kA11yHostControlService, "initializeBundleWithReply:", {});
    if (!installed)
        return run.fail("the accessibility host did not initialise Speakslate");
    run.say("Speakslate initialised; categories on YCALBulletinClientView: " +
            plainText((*installed)[0]));
    auto pair = [](const char* header, const char* text) {
        return Dictionary{{"header", header}, {"text", text}};
    };
    Dictionary content{{"title", pair("Lunch", "12:00")},
                       {"subtitle", pair("Where", "")},
                       {"supplementary", Array{pair("Notes", "Bring cake"), pair("", "")}}};
    auto view = callHost(run, kA11yHostControlService,
                         "makeBulletinViewWithContent:withReply:", Array{content});
    if (!view)
        return run.fail("the accessibility host made no bulletin view");
    auto elements = callHost(run, kA11yHostControlService,
                             "accessibilityElementsOfView:withReply:", Array{(*view)[0]}, 2);
    const Array* list = elements ? (*elements)[0].getIf<Array>() : nullptr;
    if (!list)
        return run.fail("the bulletin view has no accessibility elements");
    run.say("a bulletin view (Lunch 12:00; Where; Notes Bring cake; an empty pair) reads as " +
            std::to_string(list->size()) + " elements:");
    for (const auto& element : *list)
        run.say("  " + plainText(element));
    return true;
}

bool ringfeedStep(DemoRun& run) {
    using namespace platform::pluginhost::bulletin;
    const std::string uuid = platform::Uuid::random().string();
    Dictionary request{{"submanagerIdentifier", "RGDailyGoalProgressCoachingManager"},
                       {"uuid", uuid},
                       {"userInfo", Dictionary{{"GoalTypes", Array{int64_t(1)}}}}};
    if (!callHost(run, kBulletinHostControlService,
                  "showCoachingAlertRequests:withReply:", Array{Array{request}}))
        return run.fail("the bulletin host took no coaching request");
    // The request's own bulletin: other sections of the feed may have posted before.
    std::optional<Dictionary> bulletin;
    DemoRun::awaitUntil([&] {
        auto calls = callHost(run, kBulletinHostControlService, "recordedCallsWithReply:", {});
        const Array* list = calls ? (*calls)[0].getIf<Array>() : nullptr;
        for (size_t i = 0; list && i < list->size() && !bulletin; ++i) {
            const Dictionary& call = (*list)[i].asDictionary();
            const Dictionary request = platform::getOr<Dictionary>(call, "request", {});
            if (platform::getOr<std::string>(call, "call", "") == "add" &&
                platform::getOr<std::string>(request, "recordID", "") == uuid)
                bulletin = request;
        }
        return bulletin.has_value();
    });
    if (!bulletin)
        return run.fail("Ringfeed posted no bulletin for the progress request");
    const Dictionary context = platform::getOr<Dictionary>(*bulletin, "context", {});
    run.say("a progress request for the move ring posted one bulletin, record " + uuid);
    run.say("  title: " + platform::getOr<std::string>(*bulletin, "title", ""));
    run.say("  lower text: " + platform::getOr<std::string>(context, "LowerText", ""));
    Dictionary shown;
    for (const char* key : {"SubsectionIdentifier", "GoalTypes", "AllowKnurlUserFeedback"})
        if (auto it = context.find(key); it != context.end())
            shown[key] = it->second;
    run.say("  context: " + plainText(Value(shown)) + " and the summary and graph archives");

    Dictionary cleared{{"recordID", uuid},
                       {"date", platform::getOr<platform::Date>(*bulletin, "date", {})}};
    if (!callHost(run, kBulletinHostControlService, "clearedInfoForBulletins:withReply:",
                  Array{Dictionary{{"cleared", Array{cleared}}}}))
        return run.fail("the bulletin host could not clear the bulletin");
    std::optional<Dictionary> response;
    DemoRun::awaitUntil([&] {
        auto responses =
            callHost(run, kBulletinHostControlService, "coachingResponsesWithReply:", {});
        const Array* list = responses ? (*responses)[0].getIf<Array>() : nullptr;
        if (list && !list->empty())
            response = (*list)[0].asDictionary();
        return response.has_value();
    });
    if (!response)
        return run.fail("clearing the bulletin returned no coaching response");
    run.say("cleared, it returned the response: " + plainText(Value(*response)));
    return true;
}

namespace {

constexpr const char* kShowSedentaryAlert =
    "RGCoachingAlertNotifier.showSedentaryAlertOfType:withTimeoutDate:withActiveHourCount:"
    "withTotalCount:wheelchairUser:experimentInstance:";

// The selectors the plug-in's managers were called with, from the index on.
std::vector<std::string> vitalhostCallsFrom(DemoRun& run, size_t first) {
    using namespace platform::pluginhost::vitalhost;
    std::vector<std::string> out;
    auto calls = callHost(run, kVitalhostControlService, "callsWithReply:", {});
    auto made = callHost(run, kVitalhostControlService, "constructionsWithReply:", {});
    const Array* list = calls ? (*calls)[0].getIf<Array>() : nullptr;
    const Array* classes = made ? (*made)[0].getIf<Array>() : nullptr;
    for (size_t i = first; list && classes && i < list->size(); ++i) {
        const Dictionary& call = (*list)[i].asDictionary();
        const Dictionary receiver = platform::getOr<Dictionary>(call, "receiver", {});
        std::string who = platform::getOr<std::string>(receiver, "host", "");
        const int64_t object = platform::getOr<int64_t>(receiver, "object", 0);
        if (who.empty() && object >= 1 && size_t(object) <= classes->size())
            who = platform::getOr<std::string>((*classes)[size_t(object - 1)].asDictionary(),
                                               "class", "?");
        out.push_back(who + "." + platform::getOr<std::string>(call, "selector", ""));
    }
    return out;
}

size_t vitalhostCallCount(DemoRun& run) {
    using namespace platform::pluginhost::vitalhost;
    auto calls = callHost(run, kVitalhostControlService, "callsWithReply:", {});
    const Array* list = calls ? (*calls)[0].getIf<Array>() : nullptr;
    return list ? list->size() : 0;
}

// The sedentary timer asks for a stand reminder; the managers' calls it led to, none when the
// host did not answer.
std::optional<std::vector<std::string>> askForStandReminder(DemoRun& run) {
    using namespace platform::pluginhost::vitalhost;
    const size_t mark = vitalhostCallCount(run);
    const Dictionary reminder{
        {"alertType", int64_t(1)}, {"activeHourCount", int64_t(2)}, {"totalCount", int64_t(5)}};
    auto asked = callHost(run, kVitalhostControlService,
                          "sedentaryTimerRequestsAlert:withReply:", Array{reminder});
    if (!asked || (*asked)[0] != Value(true))
        return std::nullopt;
    return vitalhostCallsFrom(run, mark);
}

// A number of the dictionary as the wearer reads it: "280", "23.6"; "?" for anything else.
std::string number(const Dictionary& d, const char* key) {
    const Value v = platform::getOr<Value>(d, key, {});
    if (!v.isInteger() && !v.isDouble())
        return "?";
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", v.isInteger() ? double(v.asInt()) : v.asDouble());
    return text;
}

std::string vitalhostLog(DemoRun& run) {
    std::ifstream in(run.hostPath("/private/var/logs/svcmgr/com.velbin.vitalhost.log"));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

bool pulsewellStep(DemoRun& run) {
    using namespace platform::pluginhost::vitalhost;
    std::optional<Array> identifier;
    DemoRun::awaitUntil([&] {
        identifier = callHost(run, kVitalhostControlService, "pluginIdentifierWithReply:", {});
        return identifier.has_value();
    });
    if (!identifier)
        return run.fail("the health-daemon host did not answer");
    run.say("the health-daemon host loaded " + plainText((*identifier)[0]));
    auto made = callHost(run, kVitalhostControlService, "constructionsWithReply:", {});
    const Array* classes = made ? (*made)[0].getIf<Array>() : nullptr;
    run.say("  it built " + std::to_string(classes ? classes->size() : 0) +
            " managers, the coaching alert notifier among them");
    auto calls = askForStandReminder(run);
    if (!calls)
        return run.fail("the sedentary timer had no delegate to ask");
    if (!calls->empty())
        return run.fail("a stand reminder went through before any set-up");
    bool dropped = DemoRun::awaitUntil(
        [&] { return vitalhostLog(run).find("Activity app not setup.") != std::string::npos; });
    if (!dropped)
        return run.fail("the dropped reminder left no line in the host's log");
    run.say("before set-up, a stand reminder was dropped: \"Activity app not setup.\"");
    return true;
}

bool pulsewellAfterSetUpStep(DemoRun& run) {
    auto calls = askForStandReminder(run);
    if (!calls)
        return run.fail("the sedentary timer had no delegate to ask");
    if (std::find(calls->begin(), calls->end(), kShowSedentaryAlert) == calls->end())
        return run.fail("after set-up, the stand reminder did not reach the notifier");
    run.say("after set-up, the same stand reminder reached the notifier:");
    for (const auto& call : *calls)
        run.say("  " + call);

    using namespace platform::pluginhost::bulletin;
    auto before = callHost(run, kBulletinHostControlService, "recordedCallsWithReply:", {});
    const size_t mark = before && (*before)[0].isArray() ? (*before)[0].asArray().size() : 0;
    auto posted = run.run("notifyctl", {"post", "ShowWeeklyGoalBulletinNotification"});
    if (!posted.ok())
        return run.failed("notifyctl post", posted);
    std::optional<Dictionary> bulletin;
    DemoRun::awaitUntil([&] {
        auto recorded = callHost(run, kBulletinHostControlService, "recordedCallsWithReply:", {});
        const Array* list = recorded ? (*recorded)[0].getIf<Array>() : nullptr;
        for (size_t i = mark; list && i < list->size(); ++i) {
            const Dictionary& call = (*list)[i].asDictionary();
            if (platform::getOr<std::string>(call, "call", "") == "add")
                bulletin = platform::getOr<Dictionary>(call, "request", {});
        }
        return bulletin.has_value();
    });
    if (!bulletin)
        return run.fail("the weekly-goal notification posted no first peekcard");
    const Dictionary context = platform::getOr<Dictionary>(*bulletin, "context", {});
    run.say("posted ShowWeeklyGoalBulletinNotification; the bulletin host posted a first peekcard");
    run.say("  type " + plainText(platform::getOr<Value>(context, "FirstPeekcardType", {})) +
            ", subsection " + platform::getOr<std::string>(context, "SubsectionIdentifier", "") +
            ", title " + platform::getOr<std::string>(*bulletin, "title", ""));
    const Dictionary week = platform::getOr<Dictionary>(context, "WeeklySummaryInfo", {});
    run.say("  the demo week: goal " + number(week, "MostRecentGoal") + " kcal reached " +
            number(week, "GoalAchievedCount") + " times, " + number(week, "TotalEnergyBurn") +
            " kcal, " + number(week, "TotalSteps") + " steps; recommended goal " +
            number(context, "WeeklySummaryRecommendedGoal") + " kcal");
    return true;
}

} // namespace watch::demo
