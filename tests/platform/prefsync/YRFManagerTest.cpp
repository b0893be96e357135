// The preference-sync layer on a fresh root: the domain accessor's booleans, and the syncs
// the manager records with the values their keys held, the newest kept within a bound.
#include "platform/prefs/Preferences.h"
#include "platform/prefsync/YRFDomainAccessor.h"
#include "platform/prefsync/YRFManager.h"
#include "tests/platform/prefs/PreferencesFixture.h"

namespace {

using namespace platform::prefsync;
using platform::Dictionary;
using platform::Value;

class YRFManagerTest : public PreferencesFixture {};

TEST_F(YRFManagerTest, TheAccessorReadsOnlyBooleanLikeValuesAsBooleans) {
    auto accessor = YRFDomainAccessor::initWithDomain("com.velbin.test.prefsync");
    accessor.setBool(true, "on");
    ASSERT_TRUE(accessor.synchronize());
    platform::prefs::setAppValue("text", Value("sometimes"), accessor.domain());
    struct Case {
        const char* key;
        bool value;
        bool valid;
    };
    for (const Case& c : {Case{"on", true, true}, Case{"text", false, false}, Case{"absent", false, false}}) {
        SCOPED_TRACE(c.key);
        bool valid = !c.valid;
        EXPECT_EQ(accessor.boolForKey(c.key, &valid), c.value);
        EXPECT_EQ(valid, c.valid);
    }
    EXPECT_EQ(onDisk(mobileFile(accessor.domain())).count("on"), 1u) << "synchronized to its file";
}

TEST_F(YRFManagerTest, SyncsAreRecordedWithTheirValuesTheNewestWithinTheBound) {
    const std::string domain = "com.velbin.test.prefsync";
    platform::prefs::setAppValue("a", Value(int64_t(7)), domain);
    YRFManager manager;
    manager.synchronizeMirlDomain(domain, {"a", "missing"});
    manager.synchronizeUserDefaultsDomain(domain, {"a"});
    auto syncs = copyRecordedSyncs();
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_EQ(Value(syncs[0]), Value(Dictionary{{"Kind", kSyncKindMirl},
                                                {"Domain", domain},
                                                {"Values", Dictionary{{"a", int64_t(7)}}}}));
    EXPECT_EQ(platform::getOr<std::string>(syncs[1].asDictionary(), "Kind", ""), kSyncKindUserDefaults);

    for (size_t i = 0; i < kMaxRecordedSyncs; ++i)
        manager.synchronizeUserDefaultsDomain("com.velbin.test.n" + std::to_string(i), {"a"});
    syncs = copyRecordedSyncs();
    ASSERT_EQ(syncs.size(), kMaxRecordedSyncs);
    EXPECT_EQ(platform::getOr<std::string>(syncs.back().asDictionary(), "Domain", ""),
              "com.velbin.test.n" + std::to_string(kMaxRecordedSyncs - 1));
}

} // namespace
