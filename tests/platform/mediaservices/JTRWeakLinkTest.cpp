#include "platform/mediaservices/JTRWeakLink.h"

#include "platform/foundation/DevicePath.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Names that would reach past the frameworks folder, and a file there that is no module,
// are no framework.
TEST(JTRWeakLink, NamesOutsideTheFrameworksAndBrokenModulesAreNoFramework) {
    testsupport::TempDir root;
    platform::setDeviceRoot(root.path());
    std::filesystem::create_directories(root.path() +
                                        "/System/Library/PrivateFrameworks/Broken.framework");
    std::ofstream(root.path() + "/System/Library/PrivateFrameworks/Broken.framework/Broken")
        << "not ELF";
    for (const char* name : {"", "..", "../Broken.framework/Broken", "Broken", "Absent"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(JTRFrameworkExists(name));
        EXPECT_EQ(JTRWeakLinkSymbol("HZLibraryCacheRootDirectory", name), nullptr);
        EXPECT_EQ(JTRWeakLinkStringConstant("HZCachesClearedNotification", name), std::nullopt);
    }
    EXPECT_EQ(JTRFrameworkPath("Hearthcast"),
              "/System/Library/PrivateFrameworks/Hearthcast.framework/Hearthcast");
}

} // namespace
