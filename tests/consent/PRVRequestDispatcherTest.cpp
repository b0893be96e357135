#include "consent/PRVRequestDispatcher.h"

#include "consent/PRVDatabase.h"
#include "platform/log/LogSink.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace grantd;
using platform::Dictionary;
using platform::Value;
using platform::tube::AuditToken;

namespace {

class PRVRequestDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        token.words[AuditToken::kPid] = 4242;
        platform::log::setTestSink([this](const platform::log::LogLine& line) {
            std::lock_guard lock(mutex);
            if (line.level <= platform::log::kLevelError)
                errors.push_back(line.message);
        });
    }
    void TearDown() override { platform::log::setTestSink({}); }

    Dictionary ask(const Dictionary& request) {
        Dictionary reply;
        dispatcher.handle_client_message(request, token, reply);
        return reply;
    }
    std::vector<std::string> takeErrors() {
        std::lock_guard lock(mutex);
        return std::exchange(errors, {});
    }

    testsupport::TempDir home{"grantd"};
    PRVDatabase db{home.path() + "/Library/PRV",
                   platform::dispatch::Queue::serial("com.velbin.prv.db_queue"), [] {}};
    Value manager; // what the sender's signature holds for the manager entitlement
    PRVRequestDispatcher dispatcher{db, [this](const AuditToken&, const std::string& key) {
                                        return key == kPRVManagerEntitlement ? manager : Value();
                                    }};
    AuditToken token;
    std::mutex mutex;
    std::vector<std::string> errors;
};

TEST_F(PRVRequestDispatcherTest, RequestsWithoutAKnownFunctionGetEmptyReplies) {
    EXPECT_TRUE(ask({{"service", "kPRVServiceCamera"}}).empty());
    EXPECT_TRUE(takeErrors().empty());
    EXPECT_TRUE(ask({{"function", Value(7)}}).empty());
    EXPECT_TRUE(takeErrors().empty());
    EXPECT_TRUE(ask({{"function", "PRVAccessGetOverrideX"}, {"service", "kPRVServiceCamera"}})
                    .empty());
    EXPECT_EQ(takeErrors(),
              std::vector<std::string>{"Ignoring unknown request (PRVAccessGetOverrideX)"});
}

TEST_F(PRVRequestDispatcherTest, SetOverrideNeedsABooleanTrueManagerEntitlement) {
    const Dictionary set{{"function", "PRVAccessSetOverride"},
                         {"service", "kPRVServiceCamera"},
                         {"override", true}};
    for (const Value& refused : {Value(), Value("true"), Value(1), Value(false)}) {
        manager = refused;
        EXPECT_TRUE(ask(set).empty());
        EXPECT_EQ(takeErrors(), std::vector<std::string>{
                                    "Refusing PRVAccessSetOverride from unprivileged client (pid "
                                    "4242)"});
    }
    Dictionary get{{"function", "PRVAccessGetOverride"}, {"service", "kPRVServiceCamera"}};
    EXPECT_EQ(ask(get), (Dictionary{{"result", true}}));

    manager = Value(true);
    EXPECT_EQ(ask(set), (Dictionary{{"result", true}}));
    EXPECT_EQ(ask(get), (Dictionary{{"override", true}, {"result", true}}));
    EXPECT_TRUE(takeErrors().empty());
}

TEST_F(PRVRequestDispatcherTest, UnknownOrMistypedServicesGetNoResult) {
    manager = Value(true);
    for (const Value& service : {Value("kPRVServiceAll"), Value("kprvservicecamera"), Value(3),
                                 Value(platform::Data{})}) {
        EXPECT_TRUE(ask({{"function", "PRVAccessGetOverride"}, {"service", service}}).empty());
        EXPECT_TRUE(ask({{"function", "PRVAccessSetOverride"},
                         {"service", service},
                         {"override", true}})
                        .empty());
    }
    EXPECT_EQ(ask({{"function", "PRVAccessGetOverride"}, {"service", "kPRVServiceCamera"}}),
              (Dictionary{{"result", true}}));
}

} // namespace
