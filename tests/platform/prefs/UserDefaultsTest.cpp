#include "tests/platform/prefs/PreferencesFixture.h"

#include "platform/prefs/UserDefaults.h"

using namespace platform;
using namespace platform::prefs;

using UserDefaultsTest = PreferencesFixture;

TEST_F(UserDefaultsTest, ReadsAndWritesItsOwnDomain) {
    UserDefaults defaults("com.velbin.tetherd");
    defaults.setObject(true, "Enabled");
    defaults.setObject(12, "Retries");
    defaults.setObject("eth0", "Interface");
    defaults.setObject(Array{}, "List");
    ASSERT_TRUE(defaults.synchronize());

    UserDefaults again("com.velbin.tetherd");
    EXPECT_TRUE(again.boolForKey("Enabled"));
    EXPECT_EQ(again.integerForKey("Retries"), 12);
    EXPECT_EQ(again.stringForKey("Interface"), "eth0");
    EXPECT_EQ(again.stringForKey("Retries"), "12");
    EXPECT_EQ(again.stringForKey("List"), std::nullopt);
    EXPECT_EQ(again.stringForKey("Missing"), std::nullopt);
    EXPECT_EQ(onDisk(mobileFile("com.velbin.tetherd")).size(), 4u);

    again.removeObjectForKey("Enabled");
    EXPECT_TRUE(defaults.objectForKey("Enabled").isNull()); // one pending state per domain
    ASSERT_TRUE(again.synchronize());
    EXPECT_EQ(onDisk(mobileFile("com.velbin.tetherd")).count("Enabled"), 0u);
}

TEST_F(UserDefaultsTest, OtherDomainsOfTheSameUser) {
    UserDefaults writer("com.velbin.launchyard", kRootUser);
    writer.setObject(Array{"svc"}, "LYParentalControlsCapabilities");
    ASSERT_TRUE(writer.synchronize());

    UserDefaults reader("com.velbin.other", kRootUser);
    EXPECT_EQ(reader.persistentDomainForName("com.velbin.launchyard"),
              (Dictionary{{"LYParentalControlsCapabilities", Array{"svc"}}}));
    EXPECT_TRUE(UserDefaults("com.velbin.other").persistentDomainForName("com.velbin.launchyard")
                    .empty());

    reader.removePersistentDomainForName("com.velbin.launchyard");
    EXPECT_TRUE(writer.objectForKey("LYParentalControlsCapabilities").isNull());
}
