// The largest sync package the daemon reads, from its preference.
#include "songlibrary/Daemon/Import/SVDProtoSyncImportLimits.h"

#include "platform/foundation/DevicePath.h"
#include "platform/prefs/Preferences.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using songvaultd::SVDProtoSyncImportLimits;

// Writes different values to the package-size preference and checks the frame limit that results.
// Positive numbers are taken as they are, above or below the default, while an unset, zero,
// negative or non-numeric value falls back to 64 MiB. The limit is asked for after every change,
// so it has to follow the preference within one process.
TEST(SVDProtoSyncImportLimitsTest, ThePreferenceSetsTheLimitAndNothingBelowOneDoes) {
    testsupport::TempDir dir("protosync-limits");
    // Set before the first preference is written, so that device paths resolve inside the
    // temporary folder.
    platform::setDeviceRoot(dir.path());
    constexpr uint64_t kDefault = 64ull << 20;
    const struct {
        const char* name;
        platform::Value value;
        uint64_t limit;
    } cases[] = {
        {"unset", platform::Value(), kDefault},
        {"a smaller limit", platform::Value(4096), 4096},
        {"a larger limit", platform::Value(static_cast<long long>(1) << 30), 1ull << 30},
        {"zero", platform::Value(0), kDefault},
        {"negative", platform::Value(-5), kDefault},
        {"not a number", platform::Value("lots"), kDefault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::prefs::setAppValue(SVDProtoSyncImportLimits::kMaxPackageBytesKey, c.value,
                                     songvaultd::kSVSongvaultPreferencesDomain);
        EXPECT_EQ(SVDProtoSyncImportLimits::maxFrameLength(), c.limit);
    }
    // An empty value removes the preference again, so the last case does not leak into later tests
    // in the process.
    platform::prefs::setAppValue(SVDProtoSyncImportLimits::kMaxPackageBytesKey, platform::Value(),
                                 songvaultd::kSVSongvaultPreferencesDomain);
}

} // namespace
