#include "consent/PRVUsageDescription.h"

#include "consent/PRVServiceTable.h"
#include "tests/consent/PRVOperationFixture.h"
#include "tools/xosign/XOBuilder.h"

#include <cstring>

using namespace grantd;
using namespace prvtest;

namespace {

// An app "com.u<n>" whose executable is an XO slice built with `sdk` (under the watch's
// command, so 0x30000 reads as 0xA0000), its Info.plist holding `keys`.
class PRVUsageDescriptionTest : public PRVOperationFixture {
protected:
    Client::Ref app(uint32_t watchSdk, const std::vector<std::string>& keys, bool elf = false) {
        const std::string id = "com.u" + std::to_string(++apps);
        const std::string bundle = home.file(id + ".app");
        Dictionary info{{"BQBundleIdentifier", id}, {"BQBundleExecutable", "U"}};
        for (const auto& key : keys)
            info[key] = "Because " + key;
        writeInfoPlist(bundle, info);
        auto layout = xosign::sliceLayout(12, 9, false);
        layout.sdkVersion = watchSdk;
        platform::Data exe = elf ? platform::Data{0x7F, 'E', 'L', 'F', 0, 0, 0, 0, 0, 0, 0, 0,
                                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}
                                 : xosign::buildSlice(layout);
        std::ofstream(bundle + "/U", std::ios::binary)
            .write(reinterpret_cast<const char*>(exe.data()), std::streamsize(exe.size()));
        registry->set(id, {"U", bundle, true, {}, std::nullopt});
        return Client::initWithMessage({{"client", id}, {"client_type", "bundle"}}, context.clients);
    }
    int apps = 0;
};

TEST_F(PRVUsageDescriptionTest, TheSdkDecidesWhetherAMissingDescriptionIsFatal) {
    constexpr uint32_t k10 = 0x30000; // reads as 0xA0000
    constexpr uint32_t k9 = 0x20000;  // reads as 0x90000
    struct Case {
        const char* name;
        const char* service;
        uint32_t sdk;
        std::vector<std::string> keys;
        std::optional<std::string> usage;
        bool required;
    };
    const Case cases[] = {
        {"the purpose key present", "kPRVServiceCamera", k10, {"JXCameraUsageDescription"},
         "Because JXCameraUsageDescription", false},
        {"no row minimum, built with 10", "kPRVServiceCalendar", k10, {}, std::nullopt, true},
        {"no row minimum, built with 9", "kPRVServiceCalendar", k9, {}, std::nullopt, false},
        {"photos-add under its secondary key", "kPRVServicePhotosAdd", k10,
         {"JXPhotoLibraryUsageDescription"}, "Because JXPhotoLibraryUsageDescription", false},
        {"photos-add with neither key, built with 10", "kPRVServicePhotosAdd", k10, {},
         std::nullopt, true},
        {"photos-add with neither key, built with 9", "kPRVServicePhotosAdd", k9, {},
         std::nullopt, false},
        {"a row minimum of 11, built with 10", "kPRVServiceVisagekey", k10, {}, std::nullopt,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = app(c.sdk, c.keys);
        ASSERT_TRUE(client);
        std::optional<std::string> usage = "stale";
        bool required = !c.required;
        EXPECT_EQ(usage_description_for_client(*service_attributes_for_name(c.service), *client,
                                               &usage, &required),
                  1);
        EXPECT_EQ(usage, c.usage);
        EXPECT_EQ(required, c.required);
    }
}

TEST_F(PRVUsageDescriptionTest, UnreadableExecutablesStopAndBundlelessClientsGoOn) {
    const auto& camera = *service_attributes_for_name("kPRVServiceCamera");
    std::optional<std::string> usage;
    bool required = true;
    EXPECT_EQ(usage_description_for_client(camera, *app(0, {}, true), &usage, &required), 0);
    EXPECT_TRUE(loggedLine("spooky magic for "));

    auto path = Client::initWithMessage({{"client", "/usr/bin/tool"}, {"client_type", "path"}},
                                        context.clients);
    EXPECT_EQ(usage_description_for_client(camera, *path, &usage, &required), 1);
    EXPECT_EQ(usage, std::nullopt);
    EXPECT_FALSE(required);
    // A service without a purpose key asks nothing of the client.
    EXPECT_EQ(usage_description_for_client(*service_attributes_for_name("kPRVServiceTwitter"),
                                           *app(0, {}, true), &usage, &required),
              1);
}

} // namespace
