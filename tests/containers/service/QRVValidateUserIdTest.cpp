/*
 * Checks which user IDs a caller may name for a container class and which ID is then used. A
 * refusal must give error 38 and leave a log line.
 */
#include "containers/service/QRVCommandTable.h"
#include "tests/containers/QRVLogCapture.h"
#include "tests/containers/storage/StorageFixture.h"

namespace {

using crated::validateUserId;

class QRVValidateUserIdTest : public storagetest::StorageFixture {};

TEST_F(QRVValidateUserIdTest, UserIdsACallerMayName) {
    const uint32_t mobile = crated::QRVGlobalConfiguration::sharedInstance().currentMobileUserId();
    // With 0 here, the row for a root caller naming alias 1 would pass even if nothing were
    // written to `used`.
    ASSERT_NE(mobile, 0u);
    // `used` can differ from the ID asked for: alias 1 becomes 501 for caller 501, but the
    // configured mobile user for caller 0.
    struct Case {
        const char* name;
        uint32_t userId;
        uint64_t containerClass;
        uint32_t caller;
        bool valid;
        uint32_t used;
    } cases[] = {
        {"mobile caller, alias 1", 1, 2, 501, true, 501},
        {"mobile caller, itself", 501, 2, 501, true, 501},
        {"mobile caller, another user", 502, 2, 501, false, 0},
        {"bundle class needs 33", 33, 1, 501, true, 33},
        {"bundle class refuses others", 501, 1, 0, false, 0},
        {"system class needs 499", 499, 12, 0, true, 499},
        {"system class refuses the alias", 1, 12, 0, false, 0},
        {"root caller, alias 1 is the mobile user", 1, 2, 0, true, mobile},
        {"root caller, a per-user class for 502", 502, 2, 0, true, 502},
        {"class 0 passes for a mobile caller", 1, 0, 501, true, 501},
        {"class 0 fails for a root caller", 502, 0, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t used = 0;
        // Starts at 1 to show whether it was written: success must leave it alone.
        uint64_t error = 1;
        EXPECT_EQ(validateUserId(c.userId, c.containerClass, c.caller, &used, &error), c.valid);
        EXPECT_EQ(error, c.valid ? 1u : 38u);
        if (c.valid) {
            EXPECT_EQ(used, c.used);
        }
    }
}

TEST_F(QRVValidateUserIdTest, RefusalIsLogged) {
    cratedtest::QRVLogCapture log;
    ASSERT_TRUE(log.ready());
    uint64_t error = 1;
    // The used ID is optional here, so null is passed for it.
    EXPECT_FALSE(validateUserId(502, 2, 501, nullptr, &error));
    EXPECT_TRUE(log.contains("Invalid userId 502 for class 2 from client 501"));
}

} // namespace
