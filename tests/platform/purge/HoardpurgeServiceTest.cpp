// The purge service as its owners see it: purgectl plays the platform's purge service
// towards registrations made by test owners that svcmgr starts, or that the test starts alone.
#include "platform/foundation/PropertyList.h"
#include "platform/purge/HoardpurgeKeys.h"
#include "tests/support/Device.h"

#include <cctype>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sstream>
#include <thread>

namespace {

using platform::Dictionary;
using platform::Value;
using namespace platform::purge;

constexpr const char* kOwnerLabel = "com.velbin.test.purge-owner";
constexpr const char* kUnlistedLabel = "com.velbin.test.purge-owner-unlisted";
constexpr const char* kUrgencyService = "com.velbin.test.purge.urgency";
constexpr const char* kRequestService = "com.velbin.test.purge.request";
constexpr const char* kUnlistedService = "com.velbin.test.purge.unlisted";
constexpr const char* kListedEntitlements =
    "PURGE_ENTITLEMENT,PURGEABLE_ENTITLEMENT,CANCEL_PURGE_ENTITLEMENT,SERVICE_REQUEST_ENTITLEMENT";

struct PurgectlRun {
    int exitCode = -1;
    Dictionary reply;
    std::string err;
};

Value at(const Dictionary& d, const std::string& key) {
    auto it = d.find(key);
    return it == d.end() ? Value() : it->second;
}

Dictionary dictionaryAt(const Dictionary& d, const std::string& key) {
    Value v = at(d, key);
    return v.isDictionary() ? v.asDictionary() : Dictionary{};
}

std::string lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class HoardpurgeServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            device_
                .addService(testsupport::Device::onDemandService(
                    kOwnerLabel, PURGE_TEST_REGISTRANT, {kUrgencyService, kRequestService},
                    {std::string("urgency:") + kUrgencyService,
                     std::string("callback:") + kRequestService + ":" + kListedEntitlements}))
                .ok());
        ASSERT_TRUE(device_
                        .addService(testsupport::Device::onDemandService(
                            kUnlistedLabel, PURGE_TEST_REGISTRANT, {kUnlistedService},
                            {std::string("callback:") + kUnlistedService}))
                        .ok());
        ASSERT_TRUE(device_.start().ok());
    }

    PurgectlRun purgectl(const std::vector<std::string>& args,
                         const std::string& program = PURGECTL) {
        auto run = device_.run(program, args);
        PurgectlRun result{run.exitCode, {}, run.err};
        if (run.exitCode != 0)
            return result;
        auto bytes = std::span(reinterpret_cast<const uint8_t*>(run.out.data()), run.out.size());
        auto plist = platform::readXmlPropertyList(bytes);
        EXPECT_TRUE(plist.ok() && plist->isDictionary()) << run.out;
        if (plist.ok() && plist->isDictionary())
            result.reply = plist->asDictionary();
        return result;
    }

    testsupport::Device device_;
};

TEST_F(HoardpurgeServiceTest, TheUrgencyFormGetsEachRequestsUrgencyAndInfo) {
    struct Case {
        std::vector<std::string> args;
        const char* operation;
        const char* callback;
        int64_t urgency;
        Dictionary info;
    };
    const Case cases[] = {
        {{"purgeable", "--urgency", "3", "--volume", "/private/var/"},
         kHoardpurgePurgeableOperation,
         "purgeable",
         3,
         {{kHoardpurgeUrgencyKey, int64_t(3)}, {kHoardpurgeVolumeKey, "/private/var/"}}},
        {{"purge", "--urgency", "2", "--amount", "4096"},
         kHoardpurgePurgeOperation,
         "purge",
         2,
         {{kHoardpurgeUrgencyKey, int64_t(2)}, {kHoardpurgeAmountKey, int64_t(4096)}}},
        {{"operation", kHoardpurgePurgeOperation, "--urgency", "7", "--amount", "-5"},
         kHoardpurgePurgeOperation,
         "purge",
         7,
         {{kHoardpurgeUrgencyKey, int64_t(7)}, {kHoardpurgeAmountKey, int64_t(-5)}}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{kUrgencyService};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto run = purgectl(args);
        ASSERT_EQ(run.exitCode, 0) << c.args[0] << ": " << run.err;
        Dictionary answer = dictionaryAt(run.reply, c.operation);
        EXPECT_EQ(run.reply.size(), 1u) << "only the asked operation is answered";
        EXPECT_EQ(at(answer, "callback"), Value(c.callback));
        EXPECT_EQ(at(answer, "urgency"), Value(c.urgency));
        EXPECT_EQ(at(answer, "info"), Value(c.info));
    }
    // An operation the urgency form has no callback for leaves the reply empty.
    auto cancel = purgectl({kUrgencyService, "cancel"});
    ASSERT_EQ(cancel.exitCode, 0) << cancel.err;
    EXPECT_TRUE(cancel.reply.empty());
}

TEST_F(HoardpurgeServiceTest, ANotificationReachesTheUrgencyFormsOwner) {
    for (bool enabled : {false, true}) {
        auto notify =
            purgectl({kUrgencyService, "notify", "--cache-enabled", enabled ? "yes" : "no"});
        ASSERT_EQ(notify.exitCode, 0) << notify.err;
        auto run = purgectl({kUrgencyService, "purgeable"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        Dictionary answer = dictionaryAt(run.reply, kHoardpurgePurgeableOperation);
        EXPECT_EQ(at(answer, "notification"),
                  Value(Dictionary{{"HOARD_PURGE_CACHE_ENABLED", enabled}}));
    }
}

TEST_F(HoardpurgeServiceTest, TheRequestFormGetsTheWholeRequestAsItCame) {
    auto run = purgectl({kRequestService, "operation", "HOARD_PURGE_PERIODIC_OPERATION",
                         "--urgency", "4", "--volume", "/private/var/"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(at(run.reply, "callback"), Value("request"));
    Dictionary info{{kHoardpurgeUrgencyKey, int64_t(4)}, {kHoardpurgeVolumeKey, "/private/var/"}};
    EXPECT_EQ(at(run.reply, "request"),
              Value(Dictionary{{kHoardpurgeOperationsKey,
                                Dictionary{{"HOARD_PURGE_PERIODIC_OPERATION", info}}}}));
}

TEST_F(HoardpurgeServiceTest, AnOperationInfoOfAnotherShapeReachesTheOwnerAsItCame) {
    auto request = purgectl({kRequestService, "operation", kHoardpurgePurgeOperation, "--text-info",
                             "not a dictionary"});
    ASSERT_EQ(request.exitCode, 0) << request.err;
    EXPECT_EQ(at(request.reply, "request"),
              Value(Dictionary{{kHoardpurgeOperationsKey,
                                Dictionary{{kHoardpurgePurgeOperation, "not a dictionary"}}}}));

    // The urgency form's callbacks take a dictionary: they get an empty one, at urgency 0.
    auto urgency = purgectl({kUrgencyService, "operation", kHoardpurgePurgeableOperation,
                             "--text-info", "not a dictionary"});
    ASSERT_EQ(urgency.exitCode, 0) << urgency.err;
    Dictionary answer = dictionaryAt(urgency.reply, kHoardpurgePurgeableOperation);
    EXPECT_EQ(at(answer, "urgency"), Value(int64_t(0)));
    EXPECT_EQ(at(answer, "info"), Value(Dictionary{}));
}

TEST_F(HoardpurgeServiceTest, TwoRegistrationsOfOneProcessAreServedApart) {
    auto urgency = purgectl({kUrgencyService, "purgeable", "--urgency", "1"});
    auto request = purgectl({kRequestService, "purgeable", "--urgency", "1"});
    ASSERT_EQ(urgency.exitCode, 0) << urgency.err;
    ASSERT_EQ(request.exitCode, 0) << request.err;
    Dictionary urgencyAnswer = dictionaryAt(urgency.reply, kHoardpurgePurgeableOperation);
    EXPECT_EQ(at(urgencyAnswer, "registration"), Value(kUrgencyService));
    EXPECT_EQ(at(request.reply, "registration"), Value(kRequestService));
    EXPECT_EQ(at(request.reply, "callback"), Value("request"));
    EXPECT_EQ(at(urgencyAnswer, "pid"), at(request.reply, "pid"));
    EXPECT_EQ(at(urgencyAnswer, "pid"), Value(int64_t(device_.servicePid(kOwnerLabel))));
}

TEST_F(HoardpurgeServiceTest, ACallerLackingARequiredEntitlementIsRefusedBeforeAnyCallback) {
    struct Case {
        const char* program;
        const char* service;
        bool served;
    };
    const Case cases[] = {
        {PURGECTL_UNENTITLED, kUrgencyService, false},
        {PURGECTL_UNENTITLED, kRequestService, false},
        {PURGECTL_LISTED_ONLY, kUrgencyService, false},  // the default entitlement
        {PURGECTL_LISTED_ONLY, kUnlistedService, false}, // the default, without a list
        {PURGECTL_LISTED_ONLY, kRequestService, true},
        {PURGECTL, kUnlistedService, true},
    };
    for (const auto& c : cases) {
        auto run = purgectl({c.service, "operation", "HOARD_PURGE_PURGE_OPERATION"}, c.program);
        if (c.served) {
            EXPECT_EQ(run.exitCode, 0) << c.program << " on " << c.service << ": " << run.err;
        } else {
            EXPECT_EQ(run.exitCode, 1) << c.program << " on " << c.service;
            EXPECT_NE(lower(run.err).find("connection invalid"), std::string::npos) << run.err;
        }
    }
    // One served call reached each owner before; the refused ones ran nothing.
    auto owner = purgectl({kRequestService, "purgeable"});
    auto unlisted = purgectl({kUnlistedService, "purgeable"});
    EXPECT_EQ(at(owner.reply, "callbacks"), Value(int64_t(2)));
    EXPECT_EQ(at(unlisted.reply, "callbacks"), Value(int64_t(2)));
    std::string log = device_.serviceLog(kOwnerLabel) + device_.serviceLog(kUnlistedLabel);
    EXPECT_NE(log.find(std::string(kUrgencyService) + ": refused pid"), std::string::npos) << log;
    EXPECT_NE(log.find("lacks the entitlement com.velbin.private.hoardpurge.service"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("lacks the entitlement PURGE_ENTITLEMENT"), std::string::npos) << log;
}

TEST_F(HoardpurgeServiceTest, ARegistrantThatEndsFailsTheNextRequestWithoutAHang) {
    const std::string service = "com.velbin.test.purge.alone";
    const std::string out = device_.scratch("alone.out");
    auto launch = device_.launch({PURGE_TEST_REGISTRANT, "urgency:" + service});
    launch.stdoutPath = out;
    auto owner = testsupport::Process::start(launch);
    ASSERT_TRUE(owner.ok()) << owner.error().description();
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find("ready") != std::string::npos || !(*owner)->running())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto served = purgectl({service, "purgeable"});
    ASSERT_EQ(served.exitCode, 0) << served.err;

    (*owner)->kill(SIGKILL);
    ASSERT_TRUE((*owner)->wait(std::chrono::seconds(30)));
    auto after = purgectl({service, "purgeable"});
    EXPECT_EQ(after.exitCode, 1) << "a hang ends in a timeout (-1)";
    EXPECT_NE(lower(after.err).find("connection invalid"), std::string::npos) << after.err;
}

} // namespace
