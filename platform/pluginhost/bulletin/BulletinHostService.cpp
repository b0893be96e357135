#include "platform/pluginhost/bulletin/BulletinHostService.h"

#include "platform/bulletin/PWBulletinHost.h"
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

} // namespace

tube::Service BulletinHostService::make(PWDataProvider& provider,
                                        std::shared_ptr<dispatch::Queue> hostQueue) {
    const char* need = kPluginHostControlEntitlement;
    auto* p = &provider;
    auto& host = PWBulletinHost::shared();
    const auto& q = hostQueue;
    return tube::service<P>(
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
        tube::row<P::SetComplicationActive>(
            need, q, [](const tube::Caller&, bool active, std::string bundleID, auto reply) {
                DRNSComplicationService::sharedComplicationService()
                    .setComplicationActiveForFixture(bundleID, active);
                reply(std::nullopt);
            }));
}

} // namespace platform::pluginhost::bulletin
