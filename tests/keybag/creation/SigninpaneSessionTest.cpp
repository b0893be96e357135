#include "keybag/creation/LVSessionCreation.h"
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/volumes/LVHomeLayout.h"
#include "platform/devinfo/DeviceInformation.h"
#include "tests/keybag/creation/SessionCreationFixture.h"

#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace lockvaultd::testing {
namespace {

class SigninpaneSessionTest : public UserVolumeFixture {
protected:
    std::string read(const std::string& devicePath) const {
        std::ifstream in(hostPath(devicePath));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void write(const std::string& devicePath, const std::string& text) const {
        std::ofstream(hostPath(devicePath), std::ios::trunc) << text;
    }
};

TEST_F(SigninpaneSessionTest, TheLoginWindowSessionSizesTheDeviceAndIsSaved) {
    ::mkdir(hostPath("/private/var/mobile/Library").c_str(), 0755);
    ::mkdir(hostPath("/private/var/mobile/Library/Preferences").c_str(), 0755);
    write("/private/var/mobile/Library/Preferences/.GlobalPreferences.plist", "short");

    auto r = configureSigninpaneSession(-1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(dict_get_int(*r, kQLVUserSessionIDKey), kLVLoginWindowUID);
    EXPECT_EQ(*dict_get_string(*r, kQLVUserSessionShortNameKey), "euser1");
    EXPECT_EQ(*dict_get_string(*r, kQLVUserSessionNameKey), "Signinpane");
    EXPECT_TRUE(dict_get_bool(*r, kLVUserSessionFileSystemSetKey));
    EXPECT_EQ(dict_get_int(*r, kQLVUserSessionTotalUsers), 10);
    EXPECT_EQ(dict_get_int(*r, kQLVUserSessionReqTotalUsers), -1);
    EXPECT_EQ(dict_get_int64(*r, kQLVUserSessionEachUserSize), 700);
    const auto& g = lv_user_session_globals();
    EXPECT_EQ(g.maxUsers, 10);
    EXPECT_EQ(g.eachUserSize, 700);
    EXPECT_EQ(g.volumeType, std::string(kQLVUserSessionStratafsNativeVolume));

    std::string home = *dict_get_string(*r, kQLVUserSessionHomeDirKey);
    EXPECT_EQ(home.rfind("/private/var/", 0), 0u);
    EXPECT_EQ(stateOf(home).uid, 502u);
    EXPECT_TRUE(stateOf(home + "/Media/Photos").exists);
    EXPECT_EQ(stateOf("/private/var/Users").mode, 0777u);
    EXPECT_EQ(read(home + "/Library/Preferences/.GlobalPreferences.plist"), "short");
    EXPECT_EQ(stateOf(home + "/Library/Preferences/.GlobalPreferences.plist").uid, 502u);

    auto file = sessionFile();
    EXPECT_EQ(file[kLVSessionFileMaxUserKey].asInt(), 10);
    EXPECT_EQ(file[kLVSessionFileMaxUserSizeKey].asInt(), 700);
    ASSERT_EQ(blobRecords(file).size(), 1u);
    EXPECT_TRUE(logged("_VSSystemKeychainTransfer succeeded"));
}

TEST_F(SigninpaneSessionTest, TheLanguageCopyReplacesWhatIsThereButNeverFollowsALink) {
    const std::string source = "/private/var/mobile/Library/Preferences/.GlobalPreferences.plist";
    const std::string home = "/private/var/SIGNIN";
    const std::string destination = home + "/Library/Preferences/.GlobalPreferences.plist";
    EXPECT_FALSE(copyLanguagePreferences(home)) << "no source yet";

    ::mkdir(hostPath("/private/var/mobile/Library").c_str(), 0755);
    ::mkdir(hostPath("/private/var/mobile/Library/Preferences").c_str(), 0755);
    write(source, "new");
    ASSERT_TRUE(CreateFileLayout(home, 502, 502, false));
    write(destination, "an older and much longer preference file");
    EXPECT_TRUE(copyLanguagePreferences(home));
    EXPECT_EQ(read(destination), "new");

    ::unlink(hostPath(destination).c_str());
    write("/private/var/elsewhere", "untouched");
    ASSERT_EQ(::symlink(hostPath("/private/var/elsewhere").c_str(), hostPath(destination).c_str()),
              0);
    EXPECT_FALSE(copyLanguagePreferences(home));
    EXPECT_EQ(read("/private/var/elsewhere"), "untouched");
}

TEST_F(SigninpaneSessionTest, IsRefusedOnDevicesThatCannotHoldUsers) {
    struct Case {
        const char* name;
        void (*prepare)();
    };
    const Case cases[] = {
        {"not a multi-user device",
         [] {
             platform::devinfo::setAnswerForTesting(platform::devinfo::kDevinfoRoleMultiUserCapable,
                                                    false);
         }},
        {"the device bag has a passcode",
         [] {
             int32_t handle = 0;
             ASSERT_EQ(jpk_create_bag("9876", 4, 0, &handle), 0u);
             ASSERT_EQ(jpk_set_system_with_passcode(handle, 0, "9876", 4), 0u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        EXPECT_EQ(configureSigninpaneSession(-1), nullptr);
        EXPECT_TRUE(lv_user_session_globals().userSessionTable.empty());
        EXPECT_FALSE(stateOf(kLVUserSessionFile).exists);
    }
}

} // namespace
} // namespace lockvaultd::testing
