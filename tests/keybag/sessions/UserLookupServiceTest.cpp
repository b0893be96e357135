#include "keybag/daemon/LVQueues.h"
#include "keybag/front/LVHostFlags.h"
#include "keybag/sessions/LVPasswdTable.h"
#include "keybag/sessions/LVUserLookupService.h"
#include "platform/daemon/Daemon.h"
#include "platform/prefs/Preferences.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "platform/tube/Listener.h"
#include "tests/keybag/sessions/SessionTableFixture.h"

namespace lockvaultd::testing {
namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

constexpr const char* kDefaultHash = "Qp4vRw0zLkT8e";

// Three users loaded with their passwd entries, 503 in front, and the service listening.
class UserLookupServiceTest : public SessionTableFixture {
protected:
    void SetUp() override {
        SessionTableFixture::SetUp();
        if (!lv_queues().lookup)
            lv_make_lookup_queue();
        AddSessionToTable(
            record(kLVLoginWindowUID, {{kQLVUserSessionLibqweryHomeDirKey, "/var/LOGIN"}}), true);
        AddSessionToTable(record(503, {{kQLVUserSessionLibqweryHomeDirKey, "/var/Users/ABC"}}),
                          true);
        AddSessionToTable(record(504), true); // no lookup home: gets the default
        setForeground(503);
        daemon_ = std::make_unique<platform::daemon::Daemon>("lockvaultd");
        lv_serve_user_lookup(*daemon_);
        client_ = platform::tube::Connection::create(kLVUserLookupServiceName);
        client_->setEventHandler([](const platform::tube::Event&) {});
        client_->resume();
    }

    void TearDown() override {
        if (client_)
            client_->cancel();
        if (daemon_)
            for (const auto& listener : daemon_->listeners())
                listener->cancel();
        set_host_multiuser_flags(0);
        SessionTableFixture::TearDown();
    }

    static void setForeground(int32_t uid) {
        ASSERT_EQ(set_host_multiuser_flags(uid < 0 ? 0 : kLVMultiUserModeBit | uint32_t(uid)), 0u);
    }

    Dictionary ask(Dictionary request) {
        platform::tube::Event event = client_->sendWithReplySync(std::move(request));
        EXPECT_TRUE(event.isMessage()) << event.description();
        return event.isMessage() ? event.message().body() : Dictionary{{"error", true}};
    }

    static Dictionary passwd(int64_t uid, const char* dir, const char* name,
                             const char* hash = kDefaultHash) {
        return {{"pw_uid", uid},   {"pw_gid", uid},           {"pw_dir", dir},
                {"pw_name", name}, {"pw_shell", "/bin/bash"}, {"pw_passwd", hash}};
    }
    static Dictionary group(int64_t gid, const char* name) {
        return {{"gr_gid", gid}, {"gr_name", name}, {"gr_members", Array{name}}};
    }

    std::unique_ptr<platform::daemon::Daemon> daemon_;
    std::shared_ptr<platform::tube::Connection> client_;
};

TEST_F(UserLookupServiceTest, UsersAndGroupsByNameAndID) {
    struct Case {
        const char* name;
        Dictionary request;
        Dictionary reply;
    };
    const Dictionary user503 = passwd(503, "/var/Users/ABC", "euser2");
    const Dictionary group503 = group(503, "euser2");
    const Case cases[] = {
        {"uid",
         {{"reqtype", "uid"}, {"query", int64_t(504)}},
         passwd(504, "/var/euser3", "euser3")},
        {"uid 501 is the one in front", {{"reqtype", "uid"}, {"query", int64_t(501)}}, user503},
        {"username",
         {{"reqtype", "username"}, {"query", "euser1"}},
         passwd(502, "/var/LOGIN", "euser1")},
        {"username mobile is the one in front",
         {{"reqtype", "username"}, {"query", "mobile"}},
         user503},
        {"gid", {{"reqtype", "gid"}, {"query", int64_t(504)}}, group(504, "euser3")},
        {"gid 501 is the one in front", {{"reqtype", "gid"}, {"query", int64_t(501)}}, group503},
        {"groupname", {{"reqtype", "groupname"}, {"query", "euser3"}}, group(504, "euser3")},
        {"groupname mobile is the one in front",
         {{"reqtype", "groupname"}, {"query", "mobile"}},
         group503},
        {"grouplist",
         {{"reqtype", "grouplist"}, {"query", "euser2"}},
         {{"grouplist", Array{int64_t(503), int64_t(299)}}}},
        {"available", {{"reqtype", "available"}}, {{"available", true}}},
        {"unknown uid", {{"reqtype", "uid"}, {"query", int64_t(600)}}, {}},
        {"unknown name", {{"reqtype", "username"}, {"query", "euser9"}}, {}},
        {"grouplist of an unknown name", {{"reqtype", "grouplist"}, {"query", "nobody"}}, {}},
        {"query of the wrong type", {{"reqtype", "uid"}, {"query", "503"}}, {}},
        {"no query", {{"reqtype", "groupname"}}, {}},
        {"no reqtype", {{"query", int64_t(503)}}, {}},
        {"unknown reqtype", {{"reqtype", "shells"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ask(c.request), c.reply);
    }
}

TEST_F(UserLookupServiceTest, NoUserInFrontFindsNoMobile) {
    setForeground(-1);
    EXPECT_EQ(ask({{"reqtype", "uid"}, {"query", int64_t(501)}}), Dictionary{});
    EXPECT_EQ(ask({{"reqtype", "username"}, {"query", "mobile"}}), Dictionary{});
    EXPECT_EQ(ask({{"reqtype", "gid"}, {"query", int64_t(501)}}), Dictionary{});
}

TEST_F(UserLookupServiceTest, SystemUsersGroupListsEveryLoadedUserLast) {
    Dictionary byID = ask({{"reqtype", "gid"}, {"query", int64_t(299)}});
    EXPECT_EQ(byID, ask({{"reqtype", "groupname"}, {"query", "systemusers"}}));
    EXPECT_EQ(byID["gr_gid"], Value(int64_t(299)));
    EXPECT_EQ(byID["gr_name"], Value("systemusers"));
    const Array& members = byID["gr_members"].asArray();
    ASSERT_EQ(members.size(), 7u);
    EXPECT_EQ(members.front(), Value("mobile"));
    EXPECT_EQ(Array(members.end() - 3, members.end()), (Array{"euser1", "euser2", "euser3"}));

    removepasswd_entry(503);
    Dictionary after = ask({{"reqtype", "gid"}, {"query", int64_t(299)}});
    EXPECT_EQ(after["gr_members"].asArray().back(), Value("euser3"));
    EXPECT_EQ(ask({{"reqtype", "uid"}, {"query", int64_t(503)}}), Dictionary{});
}

TEST_F(UserLookupServiceTest, PasswordFieldComesFromTheSetting) {
    struct Case {
        const char* name;
        Value setting;
        const char* expected;
    };
    const Case cases[] = {
        {"a crypt string", "ab01./XYZabcd", "ab01./XYZabcd"},
        {"too short", "abc", kDefaultHash},
        {"not a crypt alphabet", "ab01$%XYZabcd", kDefaultHash},
        {"not a string", int64_t(13), kDefaultHash},
        {"unset", Value(), kDefaultHash},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::prefs::setAppValue(kLVLookupPasswordHashKey, c.setting,
                                     kLVLookupPreferencesDomain, platform::prefs::kRootUser);
        ASSERT_TRUE(platform::prefs::appSynchronize(kLVLookupPreferencesDomain,
                                                    platform::prefs::kRootUser));
        EXPECT_EQ(ask({{"reqtype", "uid"}, {"query", int64_t(504)}})["pw_passwd"],
                  Value(c.expected));
    }
}

TEST_F(UserLookupServiceTest, DefaultLookupHomeIsStoredInTheRecord) {
    EXPECT_EQ(findUsersessionByUID(504)->at(kQLVUserSessionLibqweryHomeDirKey),
              Value("/var/euser3"));
}

} // namespace
} // namespace lockvaultd::testing
