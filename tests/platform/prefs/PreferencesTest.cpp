#include "tests/platform/prefs/PreferencesFixture.h"

#include <filesystem>

#include "platform/foundation/AtomicFile.h"
#include "platform/prefs/Preferences.h"

using namespace platform;
using namespace platform::prefs;

namespace {

using PreferencesTest = PreferencesFixture;

constexpr const char* kDomain = "com.velbin.test";

} // namespace

TEST_F(PreferencesTest, ValuesOfEveryKindRoundTripThroughTheFile) {
    Dictionary values{
        {"bool", true},
        {"int", -7},
        {"big", uint64_t(1) << 63},
        {"double", 0.25},
        {"string", "héllo"},
        {"data", Data{0, 1, 255}},
        {"date", Date(123.5)},
        {"array", Array{1, "two"}},
        {"dict", Dictionary{{"nested", Array{}}}},
    };
    for (const auto& [key, value] : values)
        setAppValue(key, value, kDomain);
    ASSERT_TRUE(appSynchronize(kDomain));

    EXPECT_EQ(Value(onDisk(mobileFile(kDomain))), Value(values));
    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key);
        EXPECT_EQ(copyAppValue(key, kDomain), value);
    }
}

TEST_F(PreferencesTest, ChangesStayInTheProcessUntilSynchronized) {
    setAppValue("kept", 1, kDomain);
    setAppValue("dropped", 2, kDomain);
    ASSERT_TRUE(appSynchronize(kDomain));

    setAppValue("new", "n", kDomain);
    setAppValue("dropped", Value(), kDomain);
    EXPECT_EQ(copyAppValue("new", kDomain), Value("n"));
    EXPECT_TRUE(copyAppValue("dropped", kDomain).isNull());
    EXPECT_EQ(copyDomain(kDomain), (Dictionary{{"kept", 1}, {"new", "n"}}));
    EXPECT_EQ(onDisk(mobileFile(kDomain)), (Dictionary{{"kept", 1}, {"dropped", 2}}));

    ASSERT_TRUE(appSynchronize(kDomain));
    EXPECT_EQ(onDisk(mobileFile(kDomain)), (Dictionary{{"kept", 1}, {"new", "n"}}));
}

TEST_F(PreferencesTest, EachUserHasTheFileInItsHome) {
    struct Case {
        const char* name;
        uid_t uid;
        const char* home;
    } cases[] = {
        {"root", 0, "/private/var/root"},
        {"mobile", 501, "/private/var/mobile"},
        {"a service user from the user database", 33, "/private/var/stowd"},
        {"a user the database does not list", 4242, "/private/var/mobile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected = root + c.home + "/Library/Preferences/d.plist";
        EXPECT_EQ(preferencesFilePath("d", c.uid), expected);
        setAppValue("uid", int64_t(c.uid), "d", c.uid);
        ASSERT_TRUE(appSynchronize("d", c.uid));
        EXPECT_EQ(onDisk(expected), (Dictionary{{"uid", int64_t(c.uid)}}));
    }
    // Users do not see each other's domains.
    EXPECT_EQ(copyAppValue("uid", "d", 0), Value(0));
    EXPECT_EQ(copyAppValue("uid", "d", 33), Value(33));
}

TEST_F(PreferencesTest, CurrentUserComesFromTheEnvironment) {
    struct Case {
        const char* env;
        uid_t uid;
    } cases[] = {{nullptr, 501}, {"0", 0}, {"33", 33}, {"", 501}, {"mobile", 501}, {"-1", 501}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env ? c.env : "(unset)");
        if (c.env)
            ::setenv("VELBIN_USER", c.env, 1);
        else
            ::unsetenv("VELBIN_USER");
        EXPECT_EQ(currentUser(), c.uid);
    }
    ::setenv("VELBIN_USER", "0", 1);
    EXPECT_EQ(preferencesFilePath(kDomain), preferencesFilePath(kDomain, kRootUser));
}

TEST_F(PreferencesTest, ContainerDomainsLiveInTheContainer) {
    std::string container = dir.path() + "/containers/Shared/AppGroup/ABC";
    setAppValueWithContainer("k", "v", "group.com.velbin.x", container);
    EXPECT_EQ(copyAppValueWithContainer("k", "group.com.velbin.x", container), Value("v"));
    ASSERT_TRUE(appSynchronizeWithContainer("group.com.velbin.x", container));

    EXPECT_EQ(onDisk(container + "/Library/Preferences/group.com.velbin.x.plist"),
              (Dictionary{{"k", "v"}}));
    EXPECT_TRUE(copyAppValue("k", "group.com.velbin.x").isNull());
}

TEST_F(PreferencesTest, CorruptFileReadsAsEmptyAndIsReplacedOnSynchronize) {
    std::filesystem::create_directories(root + "/private/var/mobile/Library/Preferences");
    for (const char* junk : {"bplist00\xff\xff garbage", "<plist><dict><key>", "\"a string\""}) {
        SCOPED_TRACE(junk);
        ASSERT_TRUE(writeFileAtomically(mobileFile(kDomain), junk));
        EXPECT_TRUE(copyAppValue("k", kDomain).isNull());
        EXPECT_TRUE(copyDomain(kDomain).empty());
    }
    setAppValue("k", 1, kDomain);
    ASSERT_TRUE(appSynchronize(kDomain));
    EXPECT_EQ(onDisk(mobileFile(kDomain)), (Dictionary{{"k", 1}}));
}

TEST_F(PreferencesTest, TypedReadsConvertLikeThePlatform) {
    struct Case {
        const char* name;
        Value value;
        bool boolean;
        bool booleanValid;
        int64_t integer;
        bool integerValid;
    } cases[] = {
        {"missing", Value(), false, false, 0, false},
        {"true", true, true, true, 1, true},
        {"false", false, false, true, 0, true},
        {"zero", 0, false, true, 0, true},
        {"number", 42, true, true, 42, true},
        {"fraction", 0.5, true, true, 0, true},
        {"YES", "YES", true, true, 0, false},
        {"no", "no", false, true, 0, false},
        {"decimal string", "17", true, true, 17, true},
        {"word", "maybe", false, false, 0, false},
        {"string with junk", "12abc", false, false, 0, false},
        {"dictionary", Dictionary{}, false, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setAppValue("k", c.value, kDomain);
        bool valid = !c.booleanValid;
        EXPECT_EQ(getAppBooleanValue("k", kDomain, &valid), c.boolean);
        EXPECT_EQ(valid, c.booleanValid);
        valid = !c.integerValid;
        EXPECT_EQ(getAppIntegerValue("k", kDomain, &valid), c.integer);
        EXPECT_EQ(valid, c.integerValid);
    }
}

TEST_F(PreferencesTest, InvalidDomainNamesAreNeverWritten) {
    for (const char* domain : {"", ".", "..", "../../../etc/passwd", "a/b"}) {
        SCOPED_TRACE(domain);
        EXPECT_EQ(preferencesFilePath(domain), "");
        setAppValue("k", 1, domain);
        EXPECT_TRUE(copyAppValue("k", domain).isNull());
        EXPECT_FALSE(appSynchronize(domain));
    }
    EXPECT_TRUE(std::filesystem::is_empty(root + "/private/var/mobile/Library/Preferences"));
    EXPECT_EQ(homeDirectoryOfUser(root, 0), "/private/var/root");
}

TEST_F(PreferencesTest, RemovingAPersistentDomainDropsFileAndPendingChanges) {
    setAppValue("saved", 1, kDomain);
    ASSERT_TRUE(appSynchronize(kDomain));
    setAppValue("pending", 2, kDomain);

    EXPECT_TRUE(removePersistentDomain(kDomain));

    EXPECT_FALSE(std::filesystem::exists(mobileFile(kDomain)));
    EXPECT_TRUE(copyDomain(kDomain).empty());
    ASSERT_TRUE(appSynchronize(kDomain));
    EXPECT_FALSE(std::filesystem::exists(mobileFile(kDomain)));
    EXPECT_TRUE(removePersistentDomain("com.velbin.never-written"));
}
