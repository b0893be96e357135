// The sync connection's dispatch fed property-list dictionaries, as messages of the phone and
// as the phone's replies to the watch's requests, over a fake registry, coordinator, profile
// store and preferences. Whatever arrives, every message gets at most one answer.
#include "appinstall/FRYWristelSyncConnection.h"
#include "platform/foundation/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using appinstall::FRYSyncEnvironment;
using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Value;
using platform::workspace::RNApplicationProxy;

// Runs one long-lived connection against lambdas that share a single static record of apps,
// pending reply handlers and a response count. Each input that parses to a dictionary is first
// dispatched as a message, with the count set back to zero. Three requests are then made so that
// the send lambda collects their handlers, and each collected handler is called with the same
// dictionary. The respond lambda does the checking: it aborts the process on a second response
// within one input.
struct Fakes {
    std::vector<Dictionary> apps;
    std::vector<FRYSyncEnvironment::ReplyHandler> handlers;
    size_t responses = 0;
};

Fakes& fakes() {
    static Fakes f;
    return f;
}

Dictionary app(const char* id, const char* type, bool placeholder, bool deletable) {
    const Dictionary ext{{"protocol", "com.velbin.dialkit"}, {"bundleIdentifier", std::string(id) + ".ext"},
                         {"groupContainerURLs", Dictionary{{"group.fuzz", "/var/fuzz/group"}}}};
    return Dictionary{{"bundleIdentifier", id},  {"applicationType", type}, {"isPlaceholder", placeholder},
                      {"isInstalled", !placeholder}, {"isDeletable", deletable}, {"isDialkitApp", true},
                      {"dialkitVersion", "2.0"}, {"counterpartIdentifiers", Array{}}, {"addonkitPlugins", Array{ext}}};
}

std::shared_ptr<appinstall::FRYWristelSyncConnection> makeConnection() {
    Fakes& f = fakes();
    // The four apps cover the cases the flags can tell apart: installed, still loading, system and
    // deletable, system and not deletable. A placeholder is also reported as not installed, since
    // app() derives one flag from the other.
    f.apps = {app("com.fuzz.user", "User", false, true), app("com.fuzz.loading", "User", true, true),
              app("com.velbin.sys", "System", false, true), app("com.velbin.fixed", "System", false, false)};
    FRYSyncEnvironment env;
    // Keeps the handler and answers nothing, so a request stays pending until the entry point
    // plays the phone.
    env.send = [](const Dictionary&, int32_t, const std::string&, FRYSyncEnvironment::ReplyHandler h) {
        if (h)
            fakes().handlers.push_back(std::move(h));
    };
    env.respond = [](const Dictionary&, const appinstall::FRYHOPMessage&, int32_t, const std::string&) {
        // The count is not reset between the dispatch and the replies, so the limit of one
        // response spans both halves of an input.
        if (++fakes().responses > 1)
            abort();
    };
    env.enumerateBundles = [](int64_t, const FRYSyncEnvironment::ProxyBlock& block) {
        for (const auto& a : fakes().apps)
            block(std::make_shared<RNApplicationProxy>(a));
        // A null proxy after the last app marks the end of the enumeration.
        block(nullptr);
    };
    env.applicationProxy = [](const std::string& id) -> std::shared_ptr<RNApplicationProxy> {
        for (const auto& a : fakes().apps)
            if (platform::getOr<std::string>(a, "bundleIdentifier", "") == id)
                return std::make_shared<RNApplicationProxy>(a);
        return nullptr;
    };
    env.uninstallApp = [](const std::string&, std::function<void(std::optional<platform::Error>)> done) {
        done(platform::Error("fuzz", 1));
    };
    env.installProfile = [](const Data& bytes, std::optional<std::string>* uuid) -> std::optional<uint32_t> {
        // Empty data gives no status and leaves uuid untouched. Otherwise the low bit of the first
        // byte decides: 0x02 returns 0, 0x03 returns 0xe8008001, and uuid is set in both cases.
        if (bytes.empty())
            return std::nullopt;
        *uuid = "U";
        return bytes[0] & 1 ? 0xe8008001u : 0u;
    };
    env.removeProfile = [](const std::string& uuid) { return uint32_t(uuid.size() & 1); };
    // One complete profile, one whose entitlements have the wrong type, and one with every
    // optional field absent.
    env.enumerateProfiles = [](const FRYSyncEnvironment::ProfileBlock& block) {
        block({"U1", "n", std::nullopt, Value(Dictionary{{"application-identifier", "ABCDE12345.com.fuzz.user"}}), true});
        block({"U2", std::nullopt, std::nullopt, Value("not a dictionary"), false});
        block({std::nullopt, std::nullopt, std::nullopt, std::nullopt, false});
        return 0u;
    };
    env.profileErrorString = [](uint32_t) { return std::string("e"); };
    env.setAppValueWithContainer = [](const std::string&, const Value&, const std::string&, const std::string&) {};
    env.appSynchronizeWithContainer = [](const std::string&, const std::string&) { return true; };
    env.unlockedSinceBoot = [] { return true; };
    env.downloadAndInstallApplication = [](const std::string& id) { return !id.empty(); };
    auto connection = appinstall::FRYWristelSyncConnection::create(std::move(env));
    connection->resume();
    return connection;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto connection = makeConnection();
    auto parsed = platform::readPropertyList(std::span(data, size));
    if (!parsed.ok() || !parsed->isDictionary())
        return 0;
    const Dictionary& message = parsed->asDictionary();
    Fakes& f = fakes();
    f.responses = 0;
    platform::hop::HOPMessageContext context;
    // The message can switch off its own need for an answer with a false "expects"; without that
    // key an answer is expected.
    context.expectsPeerResponse = platform::getOr<bool>(message, "expects", true);
    connection->_onQueue_dispatch(appinstall::FRYHOPMessage(message, context, "phone"));

    // The same dictionary as the phone's reply to each request of the watch.
    f.handlers.clear();
    connection->installWatchAppWithBundleID("com.fuzz.user");
    connection->compatibleWatchApplicationsOnCompanionWithCompletion([](const auto&, const auto&) {});
    connection->iconForWatchAppWithBundleID("com.fuzz.user", 1, [](const auto&, const auto&) {});
    // The empty block waits for work the three calls put on the internal queue, so their handlers
    // are in the list before the loop reads it.
    connection->internalQueue()->sync([] {});
    for (auto& handler : f.handlers)
        handler(message, std::nullopt);
    return 0;
}
