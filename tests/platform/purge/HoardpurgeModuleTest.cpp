// The purge service library as a restored watch holds it, loaded by path as owners that may
// run without it load it.
#include "platform/purge/HoardpurgeModule.h"

#include "platform/foundation/PropertyList.h"
#include "platform/purge/HoardpurgeKeys.h"
#include "tests/support/Device.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

using platform::Dictionary;
using namespace platform::purge;

TEST(HoardpurgeModuleTest, ARestoredWatchsLibraryServesARegistrationMadeThroughItsExport) {
    testsupport::Device device{{.restored = true}};
    ASSERT_TRUE(device.start().ok());
    // The library reads the root as every program of the device does.
    ::setenv("VELBIN_ROOT", device.root().c_str(), 1);
    // RTLD_NOW resolves the library's functions at once, so a missing one fails here and not in a
    // later call. RTLD_LOCAL keeps its symbols out of the global scope, which is why they are
    // looked up through the handle.
    void* library =
        ::dlopen(device.hostPath(kHoardpurgeLibraryPath).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library) << ::dlerror();
    // dlsym returns a bare pointer and checks no signature, so the function type must match the
    // library's export exactly.
    auto registerOwner =
        reinterpret_cast<HoardpurgeRegisterFunction>(::dlsym(library, kHoardpurgeRegisterName));
    ASSERT_TRUE(registerOwner);
    // These exports are only looked up, not called.
    for (const char* name : {kHoardpurgeRegisterCallbackName, kHoardpurgeAutoPurgeAllowedName,
                             kHoardpurgeCopyItemizedPurgeableSpaceWithInfoName,
                             kHoardpurgeUserManagedAssetsPurgeableName,
                             kStashcareEnumerateAssetsName, kStashcareRemoveName})
        EXPECT_TRUE(::dlsym(library, name)) << name;

    const std::string service = "com.velbin.test.purge.module";
    // Only the callback that answers purgeable is given. It returns the urgency it received, so
    // the reply shows that the argument arrived.
    ASSERT_TRUE(registerOwner(
        service, nullptr,
        [](int64_t urgency, const Dictionary&) {
            return std::optional<Dictionary>(Dictionary{{"urgency", urgency}});
        },
        nullptr, nullptr, nullptr, nullptr));
    // purgectl is told the same service name, and its request must reach the callback in this
    // test's process.
    auto run = device.run(PURGECTL, {service, "purgeable", "--urgency", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto reply = platform::readXmlPropertyList(
        std::span(reinterpret_cast<const uint8_t*>(run.out.data()), run.out.size()));
    ASSERT_TRUE(reply.ok() && reply->isDictionary()) << run.out;
    // The callback's dictionary comes back nested under the operation's name.
    EXPECT_EQ(platform::Value(reply->asDictionary()),
              platform::Value(Dictionary{
                  {kHoardpurgePurgeableOperation, Dictionary{{"urgency", int64_t(2)}}}}));
}

} // namespace
