#include <gtest/gtest.h>

#include "installhelper/containers/ZEContainerProtectionManager.h"
#include "platform/foundation/FileProtection.h"
#include "platform/foundation/Value.h"

using installhelper::ZEContainerProtectionManager;
using platform::Dictionary;

TEST(ZEContainerProtectionManager, EntitlementsToClass) {
    using namespace platform;
    const struct {
        const char* name;
        Dictionary entitlements;
        int32_t protectionClass;
    } cases[] = {
        {"none", {}, 0},
        {"first key wins",
         {{"com.velbin.developer.default-data-protection", JXFileProtectionComplete},
          {"DataProtectionClass", JXFileProtectionNone}},
         1},
        {"non-string first key", {{"com.velbin.developer.default-data-protection", 1}, {"data-protection-class", JXFileProtectionNone}}, 4},
        {"write only", {{"DataProtectionClass", JXFileProtectionWriteOnly}}, 2},
        {"unless open", {{"DataProtectionClass", JXFileProtectionCompleteUnlessOpen}}, 2},
        {"until first", {{"DataProtectionClass", JXFileProtectionCompleteUntilFirstUserAuthentication}}, 3},
        {"until user", {{"DataProtectionClass", JXFileProtectionCompleteUntilUserAuthentication}}, 3},
        {"unknown", {{"data-protection-class", "Sometimes"}, {"DataProtectionClass", JXFileProtectionNone}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZEContainerProtectionManager::dataProtectionClassForEntitlements(Value(c.entitlements)),
                  c.protectionClass);
    }
}
