// The sync connection over a fake messenger, registry, profile store and preferences: what it
// answers the phone, what it sends on its own, and what it leaves alone.
#include "appinstall/FRYWristelSyncConnection.h"

#include "appinstall/FRYErrors.h"
#include "tests/installhelper/ZELogCapture.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using appinstall::FRYHOPMessage;
using appinstall::FRYSyncEnvironment;
using appinstall::FRYSyncProfile;
using appinstall::FRYWristelSyncConnection;
using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Error;
using platform::Value;
using platform::workspace::RNApplicationProxy;

struct Sent {
    Dictionary message;
    int32_t priority;
    std::string description;
    FRYSyncEnvironment::ReplyHandler handler;
};

Dictionary userApp(const std::string& id, Dictionary extra = {}) {
    Dictionary d{{"bundleIdentifier", id}, {"applicationType", "User"}, {"isInstalled", true},
                 {"isDialkitApp", true}, {"isDeletable", true}, {"dialkitVersion", "2.0"}};
    for (auto& [k, v] : extra)
        d[k] = v;
    return d;
}

Dictionary systemApp(const std::string& id, bool deletable, Dictionary extra = {}) {
    Dictionary d{{"bundleIdentifier", id}, {"applicationType", "System"}, {"isInstalled", true},
                 {"isDeletable", deletable}};
    for (auto& [k, v] : extra)
        d[k] = v;
    return d;
}

class FRYWristelSyncConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        FRYSyncEnvironment env;
        env.send = [this](const Dictionary& m, int32_t p, const std::string& d, FRYSyncEnvironment::ReplyHandler h) {
            sent.push_back({m, p, d, h});
        };
        env.respond = [this](const Dictionary& m, const FRYHOPMessage&, int32_t p, const std::string& d) {
            responses.push_back({m, p, d, nullptr});
        };
        env.enumerateBundles = [this](int64_t type, const FRYSyncEnvironment::ProxyBlock& block) {
            for (const auto& [id, record] : apps) {
                const bool placeholder = platform::getOr<bool>(record, "isPlaceholder", false);
                if (type == 0 || (type == 1 && !placeholder) || (type == 3 && placeholder))
                    block(std::make_shared<RNApplicationProxy>(record));
            }
        };
        env.applicationProxy = [this](const std::string& id) -> std::shared_ptr<RNApplicationProxy> {
            auto it = apps.find(id);
            return it == apps.end() ? nullptr : std::make_shared<RNApplicationProxy>(it->second);
        };
        env.uninstallApplication = [this](const std::string& id, const Dictionary& options, Error* error) {
            dataRemoved.push_back(id);
            EXPECT_EQ(platform::getOr<bool>(options, "UninstallUserDataOnly", false), true);
            if (id == failingApp) {
                *error = Error("RNErrorDomain", 9);
                return false;
            }
            return true;
        };
        env.uninstallApp = [this](const std::string& id, std::function<void(std::optional<Error>)> done) {
            uninstalled.push_back(id);
            done(std::nullopt);
        };
        env.installProfile = [this](const Data& bytes, std::optional<std::string>* uuid) -> std::optional<uint32_t> {
            if (bytes.empty() || bytes[0] != 'P')
                return std::nullopt;
            *uuid = "UUID-1";
            return profileResult;
        };
        env.removeProfile = [this](const std::string& uuid) {
            removedProfiles.push_back(uuid);
            return profileResult;
        };
        env.enumerateProfiles = [this](const FRYSyncEnvironment::ProfileBlock& block) {
            for (const auto& p : profiles)
                block(p);
            return profileResult;
        };
        env.profileErrorString = [](uint32_t) { return std::string("profile error"); };
        env.setAppValueWithContainer = [this](const std::string& k, const Value& v, const std::string& domain,
                                              const std::string& container) {
            written.push_back(domain + "@" + container + ":" + k + "=" + v.description());
        };
        env.appSynchronizeWithContainer = [this](const std::string&, const std::string&) {
            ++synchronized;
            return true;
        };
        env.unlockedSinceBoot = [this] { return unlocked; };
        env.registerLockStatus = [this](const std::shared_ptr<platform::dispatch::Queue>&, std::function<void()> h) {
            lockHandler = std::move(h);
            return 42;
        };
        env.cancelRegistration = [this](int token) { cancelled.push_back(token); };
        env.post = [this](const char* name) { posted.push_back(name); };
        env.downloadAndInstallApplication = [this](const std::string& id) {
            installRequests.push_back(id);
            return id != "com.velbin.refused";
        };
        connection = FRYWristelSyncConnection::create(std::move(env));
        connection->resume();
    }

    void TearDown() override { drain(); }

    void drain() { connection->internalQueue()->sync([] {}); }

    void receive(Dictionary message, bool expectsResponse = true) {
        platform::hop::HOPMessageContext context;
        context.expectsPeerResponse = expectsResponse;
        connection->_onQueue_dispatch(FRYHOPMessage(std::move(message), context, "phone"));
    }

    std::map<std::string, Dictionary> apps;
    std::vector<FRYSyncProfile> profiles;
    std::vector<Sent> sent, responses;
    std::vector<std::string> uninstalled, dataRemoved, removedProfiles, written, posted, installRequests;
    std::vector<int> cancelled;
    std::function<void()> lockHandler;
    std::string failingApp;
    uint32_t profileResult = 0;
    int synchronized = 0;
    bool unlocked = true;
    std::shared_ptr<FRYWristelSyncConnection> connection;
};

TEST_F(FRYWristelSyncConnectionTest, ReunionSyncReportsWatchAppsAndRemovableSystemApps) {
    apps["com.a.watch"] = userApp("com.a.watch", {{"companionApplicationIdentifier", "com.a"}, {"bundleVersion", "7"}});
    apps["com.a.phoneonly"] = userApp("com.a.phoneonly", {{"isDialkitApp", false}});
    apps["com.velbin.fixed"] = systemApp("com.velbin.fixed", false);
    apps["com.velbin.stocks"] = systemApp("com.velbin.stocks", true, {{"counterpartIdentifiers", Array{"com.velbin.phone.stocks"}}});
    apps["com.b.loading"] = userApp("com.b.loading", {{"isPlaceholder", true}, {"isInstalled", false}});
    apps["com.velbin.fixedph"] = systemApp("com.velbin.fixedph", false, {{"isPlaceholder", true}});
    receive({{"T", 1}});
    ASSERT_EQ(responses.size(), 1u);
    const Dictionary& reply = responses[0].message;
    EXPECT_EQ(responses[0].priority, 200);
    EXPECT_EQ(platform::getOr<int64_t>(reply, "T", 0), 2);
    const Array* ia = platform::get<Array>(reply, "IA");
    ASSERT_TRUE(ia);
    ASSERT_EQ(ia->size(), 2u);
    const Dictionary& watch = (*ia)[0].asDictionary();
    EXPECT_EQ(watch.at("B").asString(), "com.a.watch");
    EXPECT_EQ(watch.at("C").asString(), "com.a");
    EXPECT_EQ(watch.at("W").asString(), "7");
    EXPECT_EQ(watch.at("K").asString(), "2.0");
    EXPECT_FALSE(watch.at("P").asBool());
    const Dictionary& stocks = (*ia)[1].asDictionary();
    EXPECT_EQ(stocks.at("B").asString(), "com.velbin.stocks");
    EXPECT_EQ(stocks.at("C").asString(), "com.velbin.phone.stocks");
    EXPECT_EQ(Value(reply.at("IP")), Value(Array{"com.b.loading"}));
}

TEST_F(FRYWristelSyncConnectionTest, DeletionListUninstallsAndFakesTheUnknown) {
    apps["com.a.watch"] = userApp("com.a.watch");
    apps["com.b.loading"] = userApp("com.b.loading", {{"isPlaceholder", true}, {"isInstalled", false}});
    receive({{"T", 3}, {"BL", Array{"com.a.watch", "com.unknown", "com.b.loading"}}});
    EXPECT_EQ(uninstalled, (std::vector<std::string>{"com.a.watch", "com.b.loading"}));
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].message, (Dictionary{{"T", 5}}));
    EXPECT_EQ(responses[0].priority, 300);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message, (Dictionary{{"T", 5}, {"BL", Array{"com.unknown", "com.b.loading"}}}));
    EXPECT_FALSE(sent[0].handler);
}

TEST_F(FRYWristelSyncConnectionTest, DeletionListThatIsNoListOfStringsIsDropped) {
    apps["com.a.watch"] = userApp("com.a.watch");
    for (const Value& list : {Value(), Value("com.a.watch"), Value(Array{"com.a.watch", 3})}) {
        installhelpertest::ZELogCapture log;
        Dictionary m{{"T", 3}};
        if (!list.isNull())
            m["BL"] = list;
        receive(m);
        EXPECT_TRUE(log.has("Got deletion message with no or invalid list of IDs.", 3));
    }
    EXPECT_TRUE(uninstalled.empty());
    EXPECT_TRUE(responses.empty());
    EXPECT_TRUE(sent.empty());
}

TEST_F(FRYWristelSyncConnectionTest, ProfileInstallAndRemovalReplies) {
    struct Case {
        Dictionary message;
        uint32_t result;
        Dictionary reply;
    } cases[] = {
        {{{"T", 6}, {"PD", Data{'P', 1}}}, 0, {{"T", 7}}},
        {{{"T", 6}, {"PD", Data{'P', 1}}}, 0xe8008001, {{"T", 7}, {"E", 24}, {"JQVE", int64_t(int32_t(0xe8008001))}}},
        {{{"T", 6}, {"PD", Data{'x'}}}, 0, {{"T", 7}, {"E", 23}, {"JQVE", 0}}},
        {{{"T", 6}}, 0, {{"T", 7}, {"E", 20}, {"JQVE", 0}}},
        {{{"T", 6}, {"PD", "not data"}}, 0, {{"T", 7}, {"E", 20}, {"JQVE", 0}}},
        {{{"T", 12}, {"PI", "UUID-1"}}, 0, {{"T", 13}}},
        {{{"T", 12}, {"PI", "UUID-1"}}, 7, {{"T", 13}, {"E", 25}, {"JQVE", 7}}},
        {{{"T", 12}, {"PI", 5}}, 0, {{"T", 13}, {"E", 20}, {"JQVE", 0}}},
    };
    for (const auto& c : cases) {
        responses.clear();
        profileResult = c.result;
        receive(c.message);
        ASSERT_EQ(responses.size(), 1u) << Value(c.message).description();
        EXPECT_EQ(responses[0].message, c.reply) << Value(c.message).description();
        EXPECT_EQ(responses[0].priority, 300);
    }
}

TEST_F(FRYWristelSyncConnectionTest, ProfileListFiltersByBundleIdentifier) {
    const Dictionary teamEnt{{"application-identifier", "ABCDE12345.com.a.watch"}};
    const Dictionary shortEnt{{"application-identifier", "abc.com.a.watch"}};
    profiles = {{"U1", "Team", std::nullopt, Value(teamEnt), true},
                {"U2", "Short", std::nullopt, Value(shortEnt), false},
                {std::nullopt, "No UUID", std::nullopt, Value(teamEnt), true},
                {"U3", std::nullopt, std::nullopt, std::nullopt, false}};
    receive({{"T", 8}});
    ASSERT_EQ(responses.size(), 1u);
    const Dictionary* all = platform::get<Dictionary>(responses[0].message, "PX");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 3u);
    EXPECT_EQ(Value(all->at("U3")), Value(Dictionary{{"validity", false}}));
    EXPECT_EQ(Value(all->at("U1")), Value(Dictionary{{"name", "Team"}, {"entitlements", teamEnt}, {"validity", true}}));

    receive({{"T", 8}, {"BI", "com.a.watch"}});
    const Dictionary* filtered = platform::get<Dictionary>(responses[1].message, "PX");
    ASSERT_TRUE(filtered);
    ASSERT_EQ(filtered->size(), 1u);
    EXPECT_TRUE(filtered->count("U1"));
    receive({{"T", 8}, {"BI", "abc.com.a.watch"}});
    EXPECT_TRUE(platform::get<Dictionary>(responses[2].message, "PX")->count("U2"));

    profileResult = 0xe8008019;
    receive({{"T", 8}});
    EXPECT_EQ(responses[3].message, (Dictionary{{"T", 9}, {"JQVE", int64_t(int32_t(0xe8008019))}}));
}

TEST_F(FRYWristelSyncConnectionTest, BundleIDFromApplicationID) {
    EXPECT_EQ(FRYWristelSyncConnection::_bundleIDFromApplicationID("ABCDE12345.com.a.b"), std::optional<std::string>("com.a.b"));
    EXPECT_EQ(FRYWristelSyncConnection::_bundleIDFromApplicationID("abc.com.a.b"), std::optional<std::string>("abc.com.a.b"));
    EXPECT_EQ(FRYWristelSyncConnection::_bundleIDFromApplicationID(std::nullopt), std::nullopt);
}

TEST_F(FRYWristelSyncConnectionTest, PrefsUpdateChecksInOrder) {
    const Dictionary ext{{"bundleIdentifier", "com.a.watch.ext"}, {"protocol", "com.velbin.dialkit"},
                         {"groupContainerURLs", Dictionary{{"group.com.a", "/var/group/a"}}}};
    apps["com.a.watch"] = userApp("com.a.watch", {{"addonkitPlugins", Array{ext}}});
    apps["com.a.old"] = userApp("com.a.old", {{"dialkitVersion", "1.0"}});
    apps["com.a.noext"] = userApp("com.a.noext");
    apps["com.a.nogroup"] = userApp("com.a.nogroup",
                                   {{"addonkitPlugins", Array{Dictionary{{"protocol", "com.velbin.dialkit"}}}}});
    apps["com.velbin.stocks"] = systemApp("com.velbin.stocks", true);
    const Dictionary pf{{"k", 1}};
    struct Case {
        Dictionary message;
        Dictionary reply;
    } cases[] = {
        {{{"T", 10}, {"BI", "com.a.watch"}}, {{"T", 11}, {"E", 20}}},
        {{{"T", 10}, {"PF", pf}}, {{"T", 11}, {"E", 20}}},
        {{{"T", 10}, {"PF", pf}, {"BI", "com.unknown"}}, {{"T", 11}, {"E", 19}}},
        {{{"T", 10}, {"PF", pf}, {"BI", "com.velbin.stocks"}}, {{"T", 11}, {"E", 20}}},
        {{{"T", 10}, {"PF", pf}, {"BI", "com.a.old"}}, {{"T", 11}}},
        {{{"T", 10}, {"PF", pf}, {"BI", "com.a.noext"}}, {{"T", 11}, {"E", 19}}},
        {{{"T", 10}, {"PF", pf}, {"BI", "com.a.nogroup"}}, {{"T", 11}, {"E", 1}}},
    };
    for (const auto& c : cases) {
        responses.clear();
        receive(c.message);
        ASSERT_EQ(responses.size(), 1u);
        EXPECT_EQ(responses[0].message, c.reply) << Value(c.message).description();
    }
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(synchronized, 0);
    receive({{"T", 10}, {"PF", Dictionary{{"k", 1}, {"s", "v"}}}, {"BI", "com.a.watch"}});
    EXPECT_EQ(responses.back().message, (Dictionary{{"T", 11}}));
    EXPECT_EQ(written, (std::vector<std::string>{"group.com.a@/var/group/a:k=1", "group.com.a@/var/group/a:s=v"}));
    EXPECT_EQ(synchronized, 1);
}

TEST_F(FRYWristelSyncConnectionTest, SystemAppInstallWaitsForTheFirstUnlock) {
    apps["com.velbin.stocks"] = systemApp("com.velbin.stocks", true);
    unlocked = false;
    receive({{"T", 21}, {"BL", Array{"com.velbin.weather"}}, {"DL", true}});
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].message, (Dictionary{{"T", 22}, {"BL", Array{}}}));
    EXPECT_EQ(responses[0].priority, 200);
    EXPECT_TRUE(installRequests.empty());
    EXPECT_TRUE(uninstalled.empty());

    unlocked = true;
    receive({{"T", 21}, {"BL", Array{"com.velbin.weather", "com.velbin.refused"}}});
    EXPECT_EQ(responses[1].message, (Dictionary{{"T", 22}, {"BL", Array{"com.velbin.weather"}}}));
    EXPECT_TRUE(uninstalled.empty());
}

TEST_F(FRYWristelSyncConnectionTest, DeleteOthersActsOnlyOnAListOfStrings) {
    apps["com.velbin.stocks"] = systemApp("com.velbin.stocks", true);
    apps["com.velbin.weather"] = systemApp("com.velbin.weather", true);
    apps["com.velbin.fixed"] = systemApp("com.velbin.fixed", false);
    apps["com.a.watch"] = userApp("com.a.watch");
    struct Case {
        Value list; // null: no "BL"
        std::vector<std::string> removed;
    } cases[] = {
        {Value(), {}},
        {Value("com.velbin.stocks"), {}},
        {Value(Array{"com.velbin.stocks", 1}), {}},
        {Value(Array{"com.velbin.stocks"}), {"com.velbin.weather"}},
        {Value(Array{}), {"com.velbin.stocks", "com.velbin.weather"}},
    };
    for (const auto& c : cases) {
        uninstalled.clear();
        Dictionary m{{"T", 21}, {"DL", true}};
        if (!c.list.isNull())
            m["BL"] = c.list;
        receive(m, false);
        EXPECT_EQ(uninstalled, c.removed) << c.list.description();
    }
    EXPECT_TRUE(responses.empty());
}

TEST_F(FRYWristelSyncConnectionTest, UnknownTypesAreLoggedAndUnanswered) {
    for (const Dictionary& m : {Dictionary{{"T", 0}}, Dictionary{{"T", 2}}, Dictionary{{"T", 4}}, Dictionary{},
                                Dictionary{{"T", "1"}}}) {
        installhelpertest::ZELogCapture log;
        receive(m);
        EXPECT_TRUE(log.has("Unknown message type: ", 3)) << Value(m).description();
    }
    EXPECT_TRUE(responses.empty());
    EXPECT_TRUE(sent.empty());
}

TEST_F(FRYWristelSyncConnectionTest, NotesOfChangedApps) {
    connection->noteNewApps({}, {}, {});
    drain();
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(posted.empty());

    auto added = std::make_shared<RNApplicationProxy>(userApp("com.a.new"));
    auto updated = std::make_shared<RNApplicationProxy>(userApp("com.a.updated"));
    connection->noteNewApps({added}, {updated}, {});
    drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].priority, 300);
    const Array& ia = sent[0].message.at("IA").asArray();
    ASSERT_EQ(ia.size(), 2u);
    EXPECT_EQ(ia[0].asDictionary().at("B").asString(), "com.a.new");
    EXPECT_EQ(ia[1].asDictionary().at("B").asString(), "com.a.updated");
    EXPECT_EQ(posted, (std::vector<std::string>{"com.velbin.mittlet.applications.updated"}));

    connection->noteNewApps({}, {}, {"com.a.gone"});
    drain();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].message, (Dictionary{{"T", 5}, {"BL", Array{"com.a.gone"}}}));
    EXPECT_EQ(posted.size(), 2u);
}

TEST_F(FRYWristelSyncConnectionTest, RequestsToThePhone) {
    connection->installWatchAppWithBundleID("com.a.watch");
    std::optional<Error> listError;
    std::optional<Value> list;
    int listCalls = 0;
    connection->compatibleWatchApplicationsOnCompanionWithCompletion(
        [&](const std::optional<Value>& l, const std::optional<Error>& e) {
            ++listCalls;
            list = l;
            listError = e;
        });
    std::optional<Data> icon;
    connection->iconForWatchAppWithBundleID("com.a.watch", 3, [&](const std::optional<Data>& d, const std::optional<Error>&) {
        icon = d;
    });
    drain();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].message, (Dictionary{{"T", 15}, {"BL", Array{"com.a.watch"}}}));
    EXPECT_EQ(sent[1].message, (Dictionary{{"T", 17}}));
    EXPECT_EQ(sent[2].message, (Dictionary{{"T", 19}, {"BI", "com.a.watch"}, {"IV", 3}}));
    for (const auto& s : sent) {
        EXPECT_EQ(s.priority, 300);
        ASSERT_TRUE(s.handler);
    }
    {
        installhelpertest::ZELogCapture log;
        sent[0].handler(Dictionary{{"B", "com.a.watch"}}, std::nullopt);
        EXPECT_TRUE(log.has("The companion has recorded the request to install com.a.watch", 5));
    }
    sent[1].handler(Dictionary{{"IO", Array{"x"}}}, std::nullopt);
    EXPECT_EQ(list, Value(Array{"x"}));
    EXPECT_FALSE(listError);
    // A phone error, even 0, fails the request.
    sent[1].handler(Dictionary{{"E", 0}, {"IO", Array{"x"}}}, std::nullopt);
    ASSERT_TRUE(listError);
    EXPECT_EQ(listError->domain(), FRYErrorDomain);
    EXPECT_EQ(listError->code(), 0);
    EXPECT_FALSE(list);
    sent[1].handler(std::nullopt, Error(FRYErrorDomain, 26));
    EXPECT_EQ(listError->code(), 26);
    EXPECT_EQ(listCalls, 3);
    sent[2].handler(Dictionary{{"ID", Data{1, 2}}}, std::nullopt);
    EXPECT_EQ(icon, (Data{1, 2}));
}

TEST_F(FRYWristelSyncConnectionTest, RemovingUserDataTouchesUserAppsOnly) {
    apps["com.a.one"] = userApp("com.a.one");
    apps["com.a.two"] = userApp("com.a.two");
    apps["com.velbin.stocks"] = systemApp("com.velbin.stocks", true);
    std::optional<std::optional<Error>> result;
    connection->removeApplicationUserData([&](const std::optional<Error>& e) { result = e; });
    drain();
    EXPECT_EQ(dataRemoved, (std::vector<std::string>{"com.a.one", "com.a.two"}));
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);

    failingApp = "com.a.two";
    result.reset();
    connection->removeApplicationUserData([&](const std::optional<Error>& e) { result = e; });
    drain();
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->code(), 36);
    const Dictionary* failures = platform::get<Dictionary>((*result)->userInfo(), "RemoveApplicationDataErrorDictionary");
    ASSERT_TRUE(failures);
    EXPECT_EQ(failures->size(), 1u);
    EXPECT_TRUE(failures->count("com.a.two"));
    EXPECT_TRUE(uninstalled.empty());
}

TEST_F(FRYWristelSyncConnectionTest, FirstLockChangeAfterUnlockSendsOneReunionSync) {
    ASSERT_TRUE(lockHandler);
    EXPECT_EQ(connection->unlockNotifyToken(), 42);
    unlocked = false;
    connection->internalQueue()->sync(lockHandler);
    drain();
    EXPECT_TRUE(sent.empty());
    unlocked = true;
    connection->internalQueue()->sync(lockHandler);
    connection->internalQueue()->sync(lockHandler);
    drain();
    EXPECT_EQ(cancelled, (std::vector<int>{42}));
    EXPECT_EQ(connection->unlockNotifyToken(), 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(platform::getOr<int64_t>(sent[0].message, "T", 0), 2);
    EXPECT_EQ(sent[0].priority, 200);
    EXPECT_FALSE(sent[0].handler);
}

} // namespace
