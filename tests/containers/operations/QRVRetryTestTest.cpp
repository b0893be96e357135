#include "containers/operations/QRVRetryTest.h"

#include "containers/operations/QRVContainerInfo.h"
#include "tests/containers/operations/OperationsFixture.h"

namespace {

using crated::QRVRetryTest;
using platform::Value;

class QRVRetryTestTest : public operationstest::OperationsFixture {
protected:
    void SetUp() override {
        OperationsFixture::SetUp();
        QRVRetryTest::setCrashForTesting([this] { ++crashes; });
    }
    void TearDown() override {
        QRVRetryTest::setCrashForTesting(nullptr);
        OperationsFixture::TearDown();
    }
    // The stored count, or none when the retry container is gone.
    std::optional<uint64_t> stored() {
        auto record = lookUp(crated::kQRVRetryTestIdentifier);
        if (!record)
            return std::nullopt;
        uint64_t code = 1;
        auto value = crated::QRVContainerInfo::infoValueForKey(
            *daemon, Value(crated::kQRVRetryTestCrashCounterKey), 501, Value(record->uuid()),
            crated::kQRVRetryTestIdentifier, 2, true, &code);
        return value ? std::optional<uint64_t>(value->asUInt()) : std::nullopt;
    }
    void seed(uint64_t counter) {
        auto record = make(crated::kQRVRetryTestIdentifier);
        ASSERT_TRUE(record);
        uint64_t code = 1;
        crated::QRVContainerInfo::setInfoValue(
            *daemon, Value(counter), Value(crated::kQRVRetryTestCrashCounterKey), 501,
            Value(record->uuid()), crated::kQRVRetryTestIdentifier, 2, true, &code);
        ASSERT_EQ(code, 1u);
    }
    uint64_t request(uint64_t numCrashes) {
        uint64_t code = 0;
        QRVRetryTest::retryTestForUser(*daemon, 501, numCrashes, &code);
        return code;
    }
    int crashes = 0;
};

TEST_F(QRVRetryTestTest, EachRequestEndsTheDaemonUntilTheCountIsUsedUp) {
    request(3);
    EXPECT_EQ(crashes, 1);
    EXPECT_EQ(stored(), 3u);
    request(3);
    request(3);
    EXPECT_EQ(crashes, 3);
    EXPECT_EQ(stored(), 1u);
    EXPECT_EQ(request(3), 1u);
    EXPECT_EQ(crashes, 3);
    EXPECT_FALSE(lookUp(crated::kQRVRetryTestIdentifier)) << "the retry container is staged";
}

TEST_F(QRVRetryTestTest, NothingLeftToDoAnswersAtOnce) {
    struct Case {
        const char* name;
        std::optional<uint64_t> seeded;
        uint64_t numCrashes;
    };
    const Case cases[] = {
        {"no crashes asked", std::nullopt, 0},
        {"stored 1", 1, 5},
        {"stored 0, left by a failed clean-up", 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.seeded)
            seed(*c.seeded);
        EXPECT_EQ(request(c.numCrashes), 1u);
        EXPECT_EQ(crashes, 0);
        EXPECT_FALSE(lookUp(crated::kQRVRetryTestIdentifier));
    }
}

} // namespace
