#include "platform/pluginhost/bulletin/BulletinHostService.h"

#include "platform/bulletin/PWBulletinHost.h"
#include "platform/coaching/RGCoachingService.h"
#include "platform/homescreen/DRNPITimerTimeline.h"
#include "platform/homescreen/DRNSComplicationService.h"
#include "platform/homescreen/DRNSUITriggerRegistration.h"
#include "platform/pluginhost/HostControl.h"
#include "platform/pluginhost/bulletin/BulletinHostProtocol.h"

namespace platform::pluginhost::bulletin {

using namespace platform::bulletin;
using P = BulletinHostProtocol;

namespace {

Dictionary section(PWDataProvider& provider) {
    Array sorts;
    for (const auto& s : provider.sortDescriptors())
        sorts.push_back(Dictionary{{"key", s.key}, {"ascending", s.ascending}});
    return {{"identifier", provider.sectionIdentifier()},
            {"displayName", provider.sectionDisplayName()},
            {"sortDescriptors", std::move(sorts)},
            {"parameters", provider.sectionParameters().dictionary()},
            {"defaultSectionInfo", provider.defaultSectionInfo().dictionary()}};
}

Dictionary migrate(PWDataProvider& provider, const Dictionary& request) {
    const Dictionary* fresh = get<Dictionary>(request, "new");
    PWSectionInfo info = PWSectionInfo::fromDictionary(fresh ? *fresh : Dictionary{});
    std::optional<PWSectionInfo> old;
    if (const Dictionary* o = get<Dictionary>(request, "old"))
        old = PWSectionInfo::fromDictionary(*o);
    bool changed = provider.migrateSectionInfo(info, old);
    return {{"changed", changed}, {"sectionInfo", info.dictionary()}};
}

std::optional<Array> bulletins(PWDataProvider& provider, const Dictionary& request) {
    PWBulletinRequestParameters parameters(getOr<uint64_t>(request, "publisherDestination", 0));
    std::optional<Date> lastCleared;
    if (const Date* d = get<Date>(request, "lastCleared"))
        lastCleared = *d;
    auto answer = provider.bulletinsWithRequestParameters(parameters, lastCleared);
    if (!answer)
        return std::nullopt;
    Array out;
    for (const auto& b : *answer)
        out.push_back(b.dictionary());
    return out;
}

Value clear(PWDataProvider& provider, const Dictionary& request) {
    std::vector<PWBulletinRequest> cleared;
    if (const Array* list = get<Array>(request, "cleared"))
        for (const auto& v : *list)
            if (const Dictionary* d = v.getIf<Dictionary>())
                cleared.push_back(PWBulletinRequest::fromDictionary(*d));
    const Value* last = get<Value>(request, "lastClearedInfo");
    return provider.clearedInfoForBulletins(cleared, last ? *last : Value());
}

void respond(PWDataProvider& provider, const Dictionary& request) {
    const Dictionary* context = get<Dictionary>(request, "context");
    provider.handleBulletinActionResponse(PWBulletinResponse(
        getOr<std::string>(request, "actionID", ""), context ? *context : Dictionary{}));
}

using TriggerReply = tube::OnceReply<Dictionary>;

void requestTrigger(const std::string& name, const Dictionary& parameters, TriggerReply reply) {
    auto held = std::make_shared<TriggerReply>(std::move(reply));
    DRNSUITriggerRegistration::sharedInstance().requestUITrigger(
        name, parameters, "control service", [held](bool ok, std::optional<std::string> why) {
            Dictionary answer{{"ok", ok}};
            if (why)
                answer["message"] = *why;
            if (*held)
                (*held)(std::move(answer));
        });
}

constexpr const char* kDomain = "BulletinHostControlErrorDomain";

tube::MaybeError showRequests(const Array& list) {
    std::vector<RGCoachingAlertRequest> requests;
    for (const auto& v : list) {
        const Dictionary* d = v.getIf<Dictionary>();
        auto request = d ? RGCoachingAlertRequest::fromDictionary(*d) : std::nullopt;
        if (!request)
            return Error::withDescription(kDomain, 1, "not a coaching request");
        requests.push_back(std::move(*request));
    }
    if (!RGCoachingService::shared().showCoachingAlertRequests(std::move(requests)))
        return Error::withDescription(kDomain, 2, "no coaching observer");
    return std::nullopt;
}

using ComplicationReply = tube::OnceReply<std::optional<Dictionary>, tube::MaybeError>;

void fetchComplication(ComplicationReply reply) {
    auto held = std::make_shared<ComplicationReply>(std::move(reply));
    bool asked = RGCoachingService::shared().fetchWellnessComplicationOnCurrentClockFace(
        [held](bool success, bool active, std::optional<Error> error) {
            Dictionary answer{{"success", success}, {"active", active}};
            if (error)
                answer["error"] = error->localizedDescription();
            if (*held)
                (*held)(std::move(answer), std::nullopt);
        });
    if (!asked && *held)
        (*held)(std::nullopt, Error::withDescription(kDomain, 3, "no home-screen provider"));
}

void scriptResponses(const Dictionary& script) {
    std::optional<Error> failure;
    if (auto code = get<int64_t>(script, "failWithCode"))
        failure = Error::withDescription(kDomain, *code, "scripted failure");
    RGCoachingService::shared().setResponseFailure(failure);
}

} // namespace

tube::Service BulletinHostService::make(PWDataProvider& provider,
                                        std::shared_ptr<dispatch::Queue> hostQueue) {
    const char* need = kPluginHostControlEntitlement;
    auto* p = &provider;
    auto& host = PWBulletinHost::shared();
    const auto& q = hostQueue;
    return tube::service<P>(
        tube::row<P::AdvanceClock>(need, q,
                                   [](const tube::Caller&, double seconds, auto reply) {
                                       auto* timeline = DRNPITimerTimeline::hosted();
                                       reply(timeline ? timeline->advance(seconds) : 0);
                                   }),
        tube::row<P::Section>(need, q,
                              [p](const tube::Caller&, auto reply) { reply(section(*p)); }),
        tube::row<P::Migrate>(need, q,
                              [p](const tube::Caller&, Dictionary request, auto reply) {
                                  reply(migrate(*p, request));
                              }),
        tube::row<P::Bulletins>(need, q,
                                [p](const tube::Caller&, Dictionary request, auto reply) {
                                    reply(bulletins(*p, request));
                                }),
        tube::row<P::Clear>(need, q,
                            [p](const tube::Caller&, Dictionary request, auto reply) {
                                reply(clear(*p, request));
                            }),
        tube::row<P::Respond>(need, q,
                              [p](const tube::Caller&, Dictionary request, auto reply) {
                                  respond(*p, request);
                                  reply(std::nullopt);
                              }),
        tube::row<P::NoteOverrides>(
            need, q,
            [&host](const tube::Caller&, int64_t overrides, uint64_t feed, auto reply) {
                reply(int64_t(host.noteAlertBehaviorOverridesChanged(feed, overrides)));
            }),
        tube::row<P::Suppress>(
            need, q,
            [&host](const tube::Caller&, bool suppressed, std::string recordID, auto reply) {
                host.setModifiesSuppressed(recordID, suppressed);
                reply(std::nullopt);
            }),
        tube::row<P::RecordedCalls>(
            need, q, [&host](const tube::Caller&, auto reply) { reply(host.recordedCalls()); }),
        tube::row<P::StandingBulletins>(
            need, q, [&host](const tube::Caller&, auto reply) { reply(host.bulletins()); }),
        tube::row<P::UITriggers>(
            need, q,
            [](const tube::Caller&, auto reply) {
                reply(DRNSUITriggerRegistration::sharedInstance().registeredTriggers());
            }),
        tube::row<P::RequestUITrigger>(
            need, q,
            [](const tube::Caller&, std::string name, Dictionary parameters, TriggerReply reply) {
                requestTrigger(name, parameters, std::move(reply));
            }),
        tube::row<P::SetComplicationActive>(need, q,
                                            [](const tube::Caller&, bool active,
                                               std::string bundleID, auto reply) {
                                                DRNSComplicationService::sharedComplicationService()
                                                    .setComplicationActiveForFixture(bundleID,
                                                                                     active);
                                                reply(std::nullopt);
                                            }),
        tube::row<P::ShowCoachingAlertRequests>(
            need, q,
            [](const tube::Caller&, Array requests, auto reply) { reply(showRequests(requests)); }),
        tube::row<
            P::ShowAchievementDefinitionAlert>(need,
                                               q,
                                               [](const tube::Caller&, std::string identifier,
                                                  auto reply) {
                                                   if (RGCoachingService::shared()
                                                           .showAchievementDefinitionAlertForIdentifier(
                                                               identifier))
                                                       return reply(std::nullopt);
                                                   reply(Error::withDescription(
                                                       kDomain, 2, "no definition observer"));
                                               }),
        tube::row<P::FetchComplication>(need, q,
                                        [](const tube::Caller&, ComplicationReply reply) {
                                            fetchComplication(std::move(reply));
                                        }),
        tube::row<P::ScriptCoachingResponses>(need, q,
                                              [](const tube::Caller&, Dictionary script,
                                                 auto reply) {
                                                  scriptResponses(script);
                                                  reply(std::nullopt);
                                              }),
        tube::row<P::ScriptCoachingLibrary>(need, q,
                                            [](const tube::Caller&, Dictionary fixtures,
                                               auto reply) {
                                                RGCoachingService::shared().setFixtures(
                                                    std::move(fixtures));
                                                reply(std::nullopt);
                                            }),
        tube::row<P::CoachingResponses>(need, q, [](const tube::Caller&, auto reply) {
            reply(RGCoachingService::shared().responses());
        }));
}

} // namespace platform::pluginhost::bulletin
