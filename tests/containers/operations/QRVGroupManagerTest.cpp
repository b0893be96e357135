#include "containers/operations/QRVGroupManager.h"

#include "containers/codesigning/QRVCodeSigningMapping.h"
#include "containers/front/QRVClientConnection.h"
#include "tests/containers/storage/StorageFixture.h"

namespace {

using crated::QRVClientConnection;
using crated::QRVCodeSigningMapping;
using crated::QRVGroupManager;
using platform::Array;
using platform::Dictionary;
using platform::Value;

// A restored root with an empty code-signing database; apps claim groups by registering
// their entitlements as the installer does.
class QRVGroupManagerTest : public storagetest::StorageFixture {
protected:
    void SetUp() override {
        StorageFixture::SetUp();
        if (IsSkipped())
            return;
        QRVCodeSigningMapping::resetSharedInstanceForTesting();
        mobile = crated::QRVGlobalConfiguration::sharedInstance().currentMobileUserId();
        ASSERT_NE(mobile, 0u);
    }

    void registerApp(const std::string& identifier, const Array& groups) {
        Dictionary entitlements;
        if (!groups.empty())
            entitlements["com.velbin.security.application-groups"] = groups;
        Dictionary info{{"com.velbin.Hullkeeper.Entitlements", entitlements}};
        ASSERT_EQ(QRVCodeSigningMapping::sharedInstance().processCodeSigningInfo(
                      Value(info), Value(identifier),
                      Value(Dictionary{
                          {"com.velbin.Hullkeeper.DataContainerClass", Value(uint64_t(2))}})),
                  1u);
    }

    // The app's own request for its group containers.
    std::optional<Dictionary> groupPaths(const std::string& app, uint64_t* code) {
        QRVClientConnection client(app, mobile, false, false, std::nullopt);
        return QRVGroupManager::defaultManager().groupContainerPathsForUser(mobile, client,
                                                                            Value(app), code);
    }

    std::string groupPath(const std::string& app, const std::string& group) {
        uint64_t code = 1;
        auto paths = groupPaths(app, &code);
        EXPECT_EQ(code, 1u);
        if (!paths || !paths->count(group))
            return "";
        return paths->at(group).asString();
    }

    uint32_t mobile = 0;
};

TEST_F(QRVGroupManagerTest, GroupContainerIsMadeWhenClaimed) {
    registerApp("com.velbin.test.notes", Array{Value("group.com.velbin.notes")});
    const std::string path = groupPath("com.velbin.test.notes", "group.com.velbin.notes");
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_NE(path.find("/Containers/Shared/AppGroup/"), std::string::npos) << path;
    // Asked again: the same container.
    EXPECT_EQ(groupPath("com.velbin.test.notes", "group.com.velbin.notes"), path);
}

TEST_F(QRVGroupManagerTest, PathQueries) {
    registerApp("com.velbin.test.plain", {});
    uint64_t code = 1;
    auto none = groupPaths("com.velbin.test.plain", &code);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    // Another app's groups need the other-identifier right.
    QRVClientConnection stranger(std::string("com.velbin.test.stranger"), mobile, false, false,
                                 std::nullopt);
    code = 1;
    EXPECT_FALSE(QRVGroupManager::defaultManager().groupContainerPathsForUser(
        mobile, stranger, Value("com.velbin.test.plain"), &code));
    EXPECT_EQ(code, 55u);

    code = 1;
    EXPECT_FALSE(QRVGroupManager::defaultManager().groupContainerPathsForUser(mobile, stranger,
                                                                              Value(7), &code));
    EXPECT_EQ(code, 11u);
}

TEST_F(QRVGroupManagerTest, StagedWhenTheLastClaimantGivesItUp) {
    const Array shared{Value("group.com.velbin.shared")};
    registerApp("com.velbin.test.first", shared);
    registerApp("com.velbin.test.second", shared);
    const std::string path = groupPath("com.velbin.test.first", "group.com.velbin.shared");
    ASSERT_FALSE(path.empty());

    registerApp("com.velbin.test.first", {});
    EXPECT_TRUE(std::filesystem::is_directory(path)) << "still claimed by the second app";

    registerApp("com.velbin.test.second", {});
    EXPECT_FALSE(std::filesystem::exists(path)) << "no app claims it any more";
    platform::Error error;
    EXPECT_FALSE(crated::QRVContainerCache::sharedInstance().containerForUser(
        mobile, crated::kQRVContainerClassAppGroup, "group.com.velbin.shared", false, &error));
}

TEST_F(QRVGroupManagerTest, ReconcileStagesOnlyUnclaimedContainers) {
    registerApp("com.velbin.test.kept", Array{Value("group.com.velbin.kept")});
    const std::string kept = groupPath("com.velbin.test.kept", "group.com.velbin.kept");
    uint64_t code = 1;
    auto orphan = QRVClientConnection::sharedClientConnection()->createOrLookupContainerForUser(
        mobile, Value("group.com.velbin.orphan"), true, crated::kQRVContainerClassAppGroup, false,
        true, &code);
    ASSERT_TRUE(orphan);

    QRVGroupManager::defaultManager().reconcileGroupContainersOfType(QRVGroupManager::kAppGroups);
    EXPECT_TRUE(std::filesystem::is_directory(kept));
    EXPECT_FALSE(std::filesystem::exists(orphan->url().path()));
}

} // namespace
