// The daemon's parts that need no connection: the error mapping and the send preconditions,
// the message window and the cache of content indexes.
#include "connectivity/daemon/TQDHOPErrors.h"
#include "connectivity/daemon/TQDIndexManager.h"
#include "connectivity/daemon/TQDMessageWindow.h"
#include "platform/hop/HOPConstants.h"
#include "platform/tetherlink/TQError.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using connectivity::TQDIndexManager;
using connectivity::TQDMessageWindow;
using platform::Error;

namespace {

Error hopError(int64_t code, std::shared_ptr<const Error> underlying = nullptr) {
    return Error(platform::hop::HOPErrorDomain, code, {}, std::move(underlying));
}

TEST(TQDHOPErrorsTest, EachServiceCodeMapsAndTheOuterErrorIsKept) {
    struct Case {
        int64_t code;
        int64_t expected;
    };
    for (Case c : {Case{18, 7009}, Case{23, 7017}, Case{38, 7017}, Case{27, 7015}, Case{1, 7001}, Case{40, 7001}}) {
        auto mapped = connectivity::TQErrorForHOPError(hopError(c.code));
        ASSERT_TRUE(mapped);
        EXPECT_EQ(mapped->domain(), platform::tetherlink::kTQErrorDomain);
        EXPECT_EQ(mapped->code(), c.expected) << c.code;
        ASSERT_TRUE(mapped->underlyingError());
        EXPECT_EQ(mapped->underlyingError()->code(), c.code);
    }
}

TEST(TQDHOPErrorsTest, ACodeTwoLevelsDownCountsAndOtherDomainsPassUnchanged) {
    auto inner = std::make_shared<Error>(hopError(27));
    auto middle = std::make_shared<Error>(hopError(1, inner));
    auto mapped = connectivity::TQErrorForHOPError(hopError(2, middle));
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->code(), 7015);
    EXPECT_EQ(mapped->underlyingError()->code(), 2);

    Error other("SomeDomain", 27);
    auto passed = connectivity::TQErrorForHOPError(other);
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->domain(), "SomeDomain");
    EXPECT_EQ(passed->code(), 27);
    EXPECT_FALSE(connectivity::TQErrorForHOPError(std::nullopt));
}

TEST(TQDHOPErrorsTest, AStalePairingIdentifierBeatsAnUnavailableService) {
    struct Case {
        bool available;
        std::optional<std::string> system, client;
        int64_t expected; // 0: no error
    };
    const Case cases[] = {
        {true, "A", "A", 0},           {false, std::nullopt, "A", 7014}, {true, "A", "B", 7014},
        {true, "A", std::nullopt, 7014}, {false, "A", "A", 7001},
    };
    for (const auto& c : cases) {
        auto error = connectivity::errorIfPreconditionsNotSatisfied(c.available, c.system, c.client);
        EXPECT_EQ(error ? error->code() : 0, c.expected) << c.available << " " << c.client.value_or("-");
    }
}

TEST(TQDMessageWindowTest, TheTenthShutsTheWindowAndItOpensAgainAtSix) {
    TQDMessageWindow window;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(window.hasRoom()) << i;
        window.add("m" + std::to_string(i));
        EXPECT_EQ(window.updateAllowed(), i < 9) << i;
    }
    EXPECT_FALSE(window.hasRoom());
    EXPECT_FALSE(window.allowMessageSending());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(window.remove("m" + std::to_string(i))) << i;
    EXPECT_TRUE(window.remove("m3"));
    EXPECT_EQ(window.count(), 6u);
    EXPECT_TRUE(window.allowMessageSending());
    EXPECT_FALSE(window.remove("m4"));
}

TEST(TQDMessageWindowTest, ClearingAShutWindowOpensIt) {
    TQDMessageWindow window;
    for (int i = 0; i < 10; ++i)
        window.add("m" + std::to_string(i));
    EXPECT_FALSE(window.hasRoom());
    EXPECT_TRUE(window.clear());
    EXPECT_TRUE(window.allowMessageSending());
    EXPECT_FALSE(window.clear());
}

class TQDIndexManagerTest : public ::testing::Test {
protected:
    TQDIndexManagerTest()
        : manager_([this](const std::string& bundleID) -> std::optional<std::string> {
              ++lookups_;
              auto found = containers_.find(bundleID);
              if (found == containers_.end())
                  return std::nullopt;
              return found->second;
          }) {}

    void giveContainer(const std::string& bundleID) { containers_[bundleID] = dir_.file(bundleID) + "/"; }

    testsupport::TempDir dir_;
    std::map<std::string, std::string> containers_;
    int lookups_ = 0;
    TQDIndexManager manager_;
};

TEST_F(TQDIndexManagerTest, TheSameKeyGivesTheSameObjectAndPairingIdentifiersKeepApart) {
    giveContainer("com.example.ext");
    auto first = manager_.fileIndexForBundleID("com.example.ext", "PAIR-A");
    ASSERT_TRUE(first);
    EXPECT_EQ(manager_.fileIndexForBundleID("com.example.ext", "PAIR-A"), first);
    auto other = manager_.fileIndexForBundleID("com.example.ext", "PAIR-B");
    ASSERT_TRUE(other);
    EXPECT_NE(other, first);
    EXPECT_NE(manager_.fileResultsIndexForBundleID("com.example.ext", "PAIR-A"), first);
    EXPECT_EQ(manager_.indexCache().count("com.example.ext-file-PAIR-A"), 1u);
    EXPECT_FALSE(manager_.contentIndexWithBundleID("com.example.ext", "other", "PAIR-A"));
}

TEST_F(TQDIndexManagerTest, NoContainerGivesNullAndIsTriedAgain) {
    EXPECT_FALSE(manager_.userInfoIndexForBundleID("com.example.ext", "PAIR-A"));
    EXPECT_TRUE(manager_.indexCache().empty());
    giveContainer("com.example.ext");
    EXPECT_TRUE(manager_.userInfoIndexForBundleID("com.example.ext", "PAIR-A"));
    EXPECT_EQ(lookups_, 2);
}

TEST_F(TQDIndexManagerTest, APairingIdentifierThatIsNoPlainNameGetsNoIndex) {
    giveContainer("com.example.ext");
    for (const char* pairing : {"..", "a/b", ""})
        EXPECT_FALSE(manager_.userInfoResultsIndexForBundleID("com.example.ext", pairing)) << pairing;
}

TEST_F(TQDIndexManagerTest, ClearingDropsLongerBundleIdentifiersButNotShorterOnes) {
    for (const char* id : {"com.example.ext", "com.example.ext.more", "com.example"})
        giveContainer(id);
    auto kept = manager_.fileIndexForBundleID("com.example", "P");
    auto dropped = manager_.fileIndexForBundleID("com.example.ext", "P");
    auto longer = manager_.fileIndexForBundleID("com.example.ext.more", "P");
    manager_.clearCacheForBundleID("com.example.ext");
    EXPECT_FALSE(dropped->isValid());
    EXPECT_FALSE(longer->isValid());
    EXPECT_TRUE(kept->isValid());
    EXPECT_EQ(manager_.indexCache().size(), 1u);
    auto fresh = manager_.fileIndexForBundleID("com.example.ext", "P");
    EXPECT_NE(fresh, dropped);
    EXPECT_EQ(fresh->containingFolder(), dropped->containingFolder());
}

} // namespace
