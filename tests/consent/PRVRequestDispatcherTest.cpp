#include "tests/consent/PRVOperationFixture.h"

using namespace grantd;
using namespace prvtest;

namespace {

class PRVRequestDispatcherTest : public PRVOperationFixture {
protected:
    void SetUp() override {
        PRVOperationFixture::SetUp();
        platform::log::setTestSink([this](const platform::log::LogLine& line) {
            std::lock_guard lock(mutex);
            if (line.level <= platform::log::kLevelError)
                errors.push_back(line.message);
        });
        token.words[AuditToken::kPid] = 4242;
    }
    std::vector<std::string> takeErrors() {
        std::lock_guard lock(mutex);
        return std::exchange(errors, {});
    }
    std::vector<std::string> errors;
};

TEST_F(PRVRequestDispatcherTest, RequestsWithoutAKnownFunctionGetEmptyReplies) {
    EXPECT_TRUE(ask({{"service", "kPRVServiceCamera"}}).empty());
    EXPECT_TRUE(takeErrors().empty());
    EXPECT_TRUE(ask({{"function", Value(7)}}).empty());
    EXPECT_TRUE(takeErrors().empty());
    for (const char* unknown : {"PRVAccessGetOverrideX", "PRVAccessRequestX", "prvtestinternal"}) {
        EXPECT_TRUE(ask({{"function", unknown}, {"service", "kPRVServiceCamera"}}).empty());
        EXPECT_EQ(takeErrors(), std::vector<std::string>{std::string("Ignoring unknown request (") +
                                                         unknown + ")"});
    }
}

TEST_F(PRVRequestDispatcherTest, TheAccessRequestWaitsForItsHook) {
    const Dictionary request{{"function", "PRVAccessRequest"}, {"service", "kPRVServiceCamera"}};
    EXPECT_TRUE(ask(request).empty());
    EXPECT_TRUE(takeErrors().empty());
    dispatcher.setAccessRequestHook(
        [](const Dictionary&, const AuditToken&, Dictionary& reply) { reply["result"] = true; });
    EXPECT_EQ(ask(request), (Dictionary{{"result", true}}));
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
    posts = 0;
    EXPECT_EQ(ask(set), (Dictionary{{"result", true}}));
    EXPECT_EQ(ask(set), (Dictionary{{"result", true}}));
    EXPECT_EQ(count("SELECT count(*) FROM access_overrides"), 1);
    EXPECT_EQ(ask(get), (Dictionary{{"override", true}, {"result", true}}));
    Dictionary clear = set;
    clear["override"] = false;
    EXPECT_EQ(ask(clear), (Dictionary{{"result", true}}));
    EXPECT_EQ(ask(clear), (Dictionary{{"result", true}}));
    EXPECT_EQ(posts, 4);
    EXPECT_EQ(ask(get), (Dictionary{{"result", true}}));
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
