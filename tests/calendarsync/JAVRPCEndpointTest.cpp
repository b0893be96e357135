// The mutation endpoint's switch that the daemon never reads: "internal_disablePhoneMutator"
// counts only when it is there and true.
#include "calendarsync/JAVRPCEndpoint.h"

#include "platform/prefs/Preferences.h"
#include "tests/calendarsync/StoreTestSupport.h"

namespace storetest {
namespace {

using JAVRPCEndpointTest = NoPairingTest;

TEST_F(JAVRPCEndpointTest, DisableMutationOnlyWhenThePreferenceIsTrue) {
    struct Case {
        const char* name;
        std::optional<platform::Value> value;
        bool disabled;
    };
    const Case cases[] = {
        {"absent", std::nullopt, false},
        {"false", platform::Value(false), false},
        {"true", platform::Value(true), true},
        {"not a boolean", platform::Value(std::string("yes please")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::prefs::setAppValue("internal_disablePhoneMutator",
                                     c.value.value_or(platform::Value()),
                                     "com.velbin.AgendakitSync");
        platform::prefs::appSynchronize("com.velbin.AgendakitSync");
        EXPECT_EQ(JAVRPCEndpoint::_disableMutation(), c.disabled);
    }
}

} // namespace
} // namespace storetest
