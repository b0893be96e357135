// The application-manager client whose connection is gone: every request is answered with
// code 1 and nothing reaches the sync connection.
#include "appinstall/FRYWristelApplicationManagerClient.h"

#include "appinstall/FRYErrors.h"

#include <gtest/gtest.h>

namespace {

using appinstall::FRYWristelApplicationManagerClient;
using platform::Error;

TEST(FRYWristelApplicationManagerClientTest, WithoutAConnectionEveryRequestFailsWithCodeOne) {
    int asked = 0;
    auto client = std::make_shared<FRYWristelApplicationManagerClient>(
        std::weak_ptr<platform::tube::Connection>(), [&asked] {
            ++asked;
            return nullptr;
        });
    EXPECT_EQ(client->clientName(), "Unknown client");
    auto error = client->_hasEntitlement("com.velbin.wareferryd.allowedSPI", "InstallDialkitApp", "install");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), FRYErrorDomain);
    EXPECT_EQ(error->code(), 1);
    EXPECT_EQ(error->localizedDescription(), "Connection was nil");

    std::vector<std::optional<Error>> answers;
    auto record = [&answers](std::optional<Error> e) { answers.push_back(std::move(e)); };
    client->removeApplicationUserData({"remove", [&](std::optional<Error> e) { record(e); }});
    client->installWatchAppWithBundleID("com.example.app", {"install", [&](std::optional<Error> e) { record(e); }});
    client->compatibleWatchApplicationsOnCompanionWithCompletion(
        {"list", [&](std::optional<platform::Value> list, std::optional<Error> e) {
             EXPECT_FALSE(list);
             record(e);
         }});
    client->iconForApplicationWithBundleID("com.example.app", 2,
                                           {"icon", [&](std::optional<platform::Data> icon, std::optional<Error> e) {
                                                EXPECT_FALSE(icon);
                                                record(e);
                                            }});
    ASSERT_EQ(answers.size(), 4u);
    for (const auto& e : answers) {
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code(), 1);
    }
    EXPECT_EQ(asked, 0) << "no sync connection is asked for a rejected request";
}

} // namespace
