#include "platform/pluginhost/vitalhost/VitalhostService.h"

#include "platform/health/VTUnit.h"
#include "platform/homescreen/DRNPITimerTimeline.h"
#include "platform/pluginhost/HostControl.h"
#include "platform/pluginhost/vitalhost/VitalhostProtocol.h"
#include "platform/vitalhost/VQRecordingLedger.h"

namespace platform::pluginhost::vitalhost {

using P = VitalhostProtocol;

namespace {

constexpr const char* kDomain = "VitalhostControlErrorDomain";

using OverrideReply = tube::OnceReply<tube::MaybeError>;

void setOverride(VQHealthExtensionsPlugin& plugin, const Dictionary& request, OverrideReply reply) {
    std::optional<Date> date;
    if (const Date* d = get<Date>(request, "date"))
        date = *d;
    std::shared_ptr<const JXTimeZone> zone;
    if (const std::string* name = get<std::string>(request, "timeZone")) {
        zone = JXTimeZone::timeZoneWithName(*name);
        if (!zone)
            return reply(Error::withDescription(kDomain, 1, "no time zone " + *name));
    }
    auto held = std::make_shared<OverrideReply>(std::move(reply));
    plugin.setCurrentActivityCacheOverrideDate(date, zone, [held] {
        if (*held)
            (*held)(std::nullopt);
    });
}

std::optional<Dictionary> today(VQVitalhost& daemon) {
    auto summary = daemon.primaryProfile()->currentActivitySummaryHelper()->todayActivitySummary();
    if (!summary)
        return std::nullopt;
    return Dictionary{{"index", summary->_activitySummaryIndex()},
                      {"moveGoal", summary->activeEnergyBurnedGoal().doubleValueForUnit(
                                       VTUnit::kilocalorieUnit())},
                      {"loading", summary->_isDataLoading()}};
}

void script(VQVitalhost& daemon, const Dictionary& request) {
    if (const Dictionary* answers = get<Dictionary>(request, "answers"))
        for (const auto& [key, value] : *answers)
            if (value.isBool())
                VQRecordingLedger::shared().setAnswer(key, value.asBool());
    if (auto none = get<bool>(request, "answersNoSummary"))
        daemon.primaryProfile()->currentActivitySummaryHelper()->setAnswersNoSummary(*none);
}

} // namespace

tube::Service VitalhostService::make(VQVitalhost& daemon, VQHealthExtensionsPlugin& plugin,
                                     std::shared_ptr<dispatch::Queue> daemonQueue) {
    const char* need = kPluginHostControlEntitlement;
    auto* d = &daemon;
    auto* p = &plugin;
    const auto& q = daemonQueue;
    auto& ledger = VQRecordingLedger::shared();
    return tube::service<P>(
        tube::row<P::AdvanceClock>(need, q,
                                   [](const tube::Caller&, double seconds, auto reply) {
                                       auto* timeline = DRNPITimerTimeline::hosted();
                                       reply(timeline ? timeline->advance(seconds) : 0);
                                   }),
        tube::row<P::Constructions>(
            need, q, [&ledger](const tube::Caller&, auto reply) { reply(ledger.constructions()); }),
        tube::row<P::Calls>(need, q,
                            [&ledger](const tube::Caller&, auto reply) { reply(ledger.calls()); }),
        tube::row<P::PluginIdentifier>(
            need, q, [p](const tube::Caller&, auto reply) { reply(p->pluginIdentifier()); }),
        tube::row<P::Notify>(need, q,
                             [p](const tube::Caller&, std::string name, auto reply) {
                                 reply(p->daemonDidReceiveNotification(name));
                             }),
        tube::row<P::Collectors>(need, q,
                                 [p](const tube::Caller&, auto reply) {
                                     Array out;
                                     for (const auto& c : p->dataCollectors())
                                         out.push_back(VQIdentityOf(c.get()));
                                     reply(out);
                                 }),
        tube::row<P::DaemonReady>(
            need, q,
            [d](const tube::Caller&, auto reply) { reply(int64_t(d->announceDaemonReady())); }),
        tube::row<P::Override>(need, q,
                               [p](const tube::Caller&, Dictionary request, OverrideReply reply) {
                                   setOverride(*p, request, std::move(reply));
                               }),
        tube::row<P::Today>(need, q, [d](const tube::Caller&, auto reply) { reply(today(*d)); }),
        tube::row<P::Script>(need, q,
                             [d](const tube::Caller&, Dictionary request, auto reply) {
                                 script(*d, request);
                                 reply(std::nullopt);
                             }),
        tube::row<P::SedentaryAlert>(
            need, q, [&ledger](const tube::Caller&, Dictionary request, auto reply) {
                reply(ledger.requestSedentaryAlert(request));
            }));
}

} // namespace platform::pluginhost::vitalhost
