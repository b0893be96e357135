// The decision in-process, with the caller as the plug-in of com.a the fixture describes, the
// prompt answered by a scripted response under a temporary device root, and a sync controller
// that records what would go to the phone.
#include "consent/PRVAccessDecision.h"
#include "consent/PRVDSyncControllerInterface.h"
#include "consent/launch/PRVStringsBundle.h"
#include "platform/foundation/DevicePath.h"
#include "platform/usernotification/PromptRecord.h"
#include "tests/consent/PRVOperationFixture.h"

#include <cstdlib>
#include <tuple>

namespace prvtest {
namespace {

namespace un = platform::usernotification;

// Stands in for the real sync controller and keeps the arguments of each update in call order. The
// other calls do nothing, and a test can turn syncing off through the enabled flag.
class RecordingSync : public grantd::PRVDSyncControllerInterface {
public:
    bool enabled = true;
    std::vector<std::tuple<std::string, std::string, int, int, int>> updates;

    bool isSyncingEnabled() override { return enabled; }
    void syncAccessUpdateForServiceIdentifier(const std::string& service, const std::string& client,
                                              int clientType, int accessStatus,
                                              int updateType) override {
        updates.emplace_back(service, client, clientType, accessStatus, updateType);
    }
    void willShutdown() override {}
    void testSyncStatus() override {}
    void testSyncSet(const Dictionary&) override {}
    void testMemoryPressureCritical() override {}
};

class PRVAccessDecisionTest : public PRVOperationFixture {
protected:
    // The base fixture goes first, since appBundle and context come from it. The device root is
    // then pointed at this test's own folder, where the strings for the prompts are installed. The
    // context holds a plain pointer to sync, which remains a member of this fixture.
    void SetUp() override {
        PRVOperationFixture::SetUp();
        platform::setDeviceRoot(root.path());
        ASSERT_TRUE(grantd::PRVInstallStringsBundle(root.path()).ok());
        writeInfoPlist(appBundle, {{"BQBundleIdentifier", "com.a"},
                                   {"JXCameraUsageDescription", "To scan codes."},
                                   {"JXCalendarsUsageDescription", "To plan."}});
        context.sync = &sync;
    }

    // Runs one request as the calling token, with no preset client. A response is scripted
    // beforehand only when one is given, so a null response is for cases that must be decided
    // without a prompt.
    Dictionary decide(const std::string& service, const char* response = nullptr,
                      bool* sent = nullptr) {
        if (response) {
            EXPECT_TRUE(un::scriptResponses(platform::Array{Value(response)}).ok());
        }
        Dictionary reply;
        decision.do_PRVAccessRequest({{"function", "PRVAccessRequest"}, {"service", service}},
                                     nullptr, token, reply, sent);
        return reply;
    }
    // Reads one column of com.a's row for the service; the cases below expect -1 when there is no
    // row. The column name is pasted into the SQL, so it has to be a real column of access.
    int64_t stored(const char* column, const std::string& service) {
        return count(std::string("SELECT ") + column +
                     " FROM access WHERE client = 'com.a' AND client_type = 0 AND service = '" +
                     service + "'");
    }

    testsupport::TempDir root{"grantd-root"};
    RecordingSync sync;
    grantd::PRVAccessDecision decision{context};
};

using Update = std::tuple<std::string, std::string, int, int, int>;

// The cases share one database and run in order. "cancelled" leaves no row, so "denied" can prompt
// for the camera again, and "asked before" is refused without a prompt because of the row that
// "denied" stored.
TEST_F(PRVAccessDecisionTest, WhatGoesToThePhone) {
    struct Case {
        const char* what;
        std::string service;
        const char* response;
        bool result;
        std::vector<Update> updates;
        int64_t allowed;     // -1: no row
        int64_t promptCount; // -1: no row
    };
    entitlements["com.velbin.private.prv.system"] = platform::Array{Value("kPRVServiceReminders")};
    // In the expected updates the fourth value is 2 for a grant and 3 for a refusal. The last is 1
    // for the entitlement's grant and 0 after an answered prompt.
    const std::vector<Case> cases = {
        {"system entitlement", "kPRVServiceReminders", nullptr, true,
         {{"kPRVServiceReminders", "com.a", 0, 2, 1}}, 1, 1},
        {"default-allow", "kPRVServiceSeabright", nullptr, true, {}, 1, 1},
        {"cancelled", "kPRVServiceCamera", "cancel", false, {{"kPRVServiceCamera", "com.a", 0, 3, 0}},
         -1, -1},
        {"denied", "kPRVServiceCamera", "deny", false, {{"kPRVServiceCamera", "com.a", 0, 3, 0}}, 0,
         1},
        {"allowed", "kPRVServiceCalendar", "allow", true, {{"kPRVServiceCalendar", "com.a", 0, 2, 0}},
         1, 1},
        {"asked before", "kPRVServiceCamera", nullptr, false, {}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sync.updates.clear();
        // posts keeps counting over the whole test, so each case compares against its value from
        // before the request.
        const int before = posts;
        bool sent = false;
        auto reply = decide(c.service, c.response, &sent);
        EXPECT_EQ(reply.count("result") != 0 && reply.at("result").asBool(), c.result) << Value(reply).description();
        EXPECT_EQ(sync.updates, c.updates);
        // The out flag has to agree with the recorder: true exactly when an update was handed
        // over.
        EXPECT_EQ(sent, !c.updates.empty());
        EXPECT_EQ(stored("allowed", c.service), c.allowed);
        EXPECT_EQ(stored("prompt_count", c.service), c.promptCount);
        // Every answered prompt posts the change, even one that stored nothing.
        EXPECT_EQ(posts - before, c.response ? 1 : 0);
    }
    // One prompt each for "cancelled", "denied" and "allowed"; the three cases without a response
    // must not add to them.
    EXPECT_EQ(un::recordedPrompts().size(), 3u);
}

// The system entitlement grants what no row decided yet; a row stored before has its say
// over it, read with the client though the entitlement is looked at after.
TEST_F(PRVAccessDecisionTest, AStoredRowOutweighsTheSystemEntitlement) {
    entitlements["com.velbin.private.prv.system"] = platform::Array{Value("kPRVServiceReminders")};
    struct Case {
        const char* what;
        int allowed;
        int promptCount;
        bool result;
    };
    // The denied row is the telling case, since the entitlement alone would have granted the
    // request. The allowed row checks that a stored grant still gets through.
    for (const Case& c : {Case{"denied before", 0, 1, false}, Case{"allowed before", 1, 1, true}}) {
        SCOPED_TRACE(c.what);
        // REPLACE lets the second round overwrite the row of the first. The values are service,
        // client, client type, allowed and prompt count, then two columns left NULL.
        exec("INSERT OR REPLACE INTO access VALUES ('kPRVServiceReminders', 'com.a', 0, " +
             std::to_string(c.allowed) + ", " + std::to_string(c.promptCount) + ", NULL, NULL)");
        auto reply = decide("kPRVServiceReminders");
        EXPECT_EQ(reply.count("result") != 0 && reply.at("result").asBool(), c.result)
            << Value(reply).description();
        EXPECT_EQ(stored("allowed", "kPRVServiceReminders"), c.allowed);
    }
    EXPECT_TRUE(un::recordedPrompts().empty());
}

TEST_F(PRVAccessDecisionTest, NothingGoesToThePhoneWhileSyncingIsOff) {
    sync.enabled = false;
    bool sent = false;
    // The denial itself works as usual: the reply is empty and the row is stored, as the prompt
    // count of 1 below shows. Only the update to the phone is left out.
    EXPECT_EQ(decide("kPRVServiceCamera", "deny", &sent), Dictionary{});
    EXPECT_FALSE(sent);
    EXPECT_TRUE(sync.updates.empty());
    EXPECT_EQ(stored("prompt_count", "kPRVServiceCamera"), 1);
}

TEST_F(PRVAccessDecisionTest, APresetClientSkipsTheCallersEntitlements) {
    entitlements["com.velbin.private.prv.allow"] = platform::Array{Value("kPRVServiceCamera")};
    // With no preset client the caller's entitlement grants the camera without a prompt. It must
    // not leave a deciding row, or the second request would not prompt either.
    EXPECT_EQ(decide("kPRVServiceCamera"), (Dictionary{{"result", true}}));
    auto preset = grantd::Client::initWithBundleIdentifier("com.a", false, context.clients);
    ASSERT_TRUE(preset);
    ASSERT_TRUE(un::scriptResponses(platform::Array{Value("allow")}).ok());
    Dictionary reply;
    bool sent = false;
    // The same token is passed again, but the preset client now takes its place, so the
    // entitlement no longer counts and the scripted answer is needed.
    decision.do_PRVAccessRequest({{"service", "kPRVServiceCamera"}}, preset, token, reply, &sent);
    EXPECT_EQ(reply, (Dictionary{{"result", true}}));
    EXPECT_TRUE(sent);
    // A single prompt after two granted requests shows that only the preset one asked the wearer.
    ASSERT_EQ(un::recordedPrompts().size(), 1u);
    // The prompt names the app and carries its own words.
    const platform::Array prompts = un::recordedPrompts();
    const Dictionary alert = prompts[0].asDictionary().at(un::kDictionaryKey).asDictionary();
    EXPECT_EQ(platform::getOr<std::string>(alert, "AlertHeader", ""),
              "\u201cA\u201d Would Like to Access the Camera")
        << Value(alert).description();
    EXPECT_EQ(platform::getOr<std::string>(alert, "AlertMessage", ""), "To scan codes.");
}

} // namespace
} // namespace prvtest
