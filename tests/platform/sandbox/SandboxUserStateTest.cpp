#include "platform/sandbox/SandboxUserState.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

using namespace platform;
using namespace platform::sandbox;

namespace {

class SandboxUserStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(createFreshDeviceRoot(root));
        setDeviceRoot(root);
    }
    void TearDown() override { failNextUserStateCalls(0, 0); }

    testsupport::TempDir dir{"sandbox"};
    std::string root = dir.path() + "/watch";
};

} // namespace

TEST_F(SandboxUserStateTest, SetsReplacesAndRemovesPerUserAndType) {
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/a"}), 0);
    EXPECT_EQ(sandbox_set_user_state_item(501, 2, {"com.x", "/group"}), 0);
    EXPECT_EQ(sandbox_set_user_state_item(0, 4, {"com.x", "/system"}), 0);
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/b"}), 0);
    EXPECT_EQ(userStateMapping(501, 1, "com.x"), "/b");
    EXPECT_EQ(userStateMapping(501, 2, "com.x"), "/group");
    EXPECT_EQ(userStateMapping(0, 4, "com.x"), "/system");

    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", nullptr}), 0);
    EXPECT_EQ(userStateMapping(501, 1, "com.x"), std::nullopt);
    // Removing what is not there is no failure.
    EXPECT_EQ(sandbox_set_user_state_item(502, 1, {"com.none", nullptr}), 0);
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {nullptr, "/a"}), EINVAL);
}

TEST_F(SandboxUserStateTest, InjectedFailuresChangeNothing) {
    failNextUserStateCalls(EPERM, 1);
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/a"}), EPERM);
    EXPECT_TRUE(userStateTable(501).empty());
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/a"}), 0);
}

TEST_F(SandboxUserStateTest, IsKernelStateThatABootDrops) {
    ASSERT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/a"}), 0);
    ASSERT_TRUE(simulateBoot(root));
    EXPECT_EQ(userStateMapping(501, 1, "com.x"), std::nullopt);
}

// A user's table lives in several files; what is set in any of them is found and merged.
TEST_F(SandboxUserStateTest, ManyIdentifiersAreFoundAndMergedAcrossTheTable) {
    constexpr int kCount = 300;
    auto identifier = [](int i) { return "com.example.app" + std::to_string(i); };
    auto path = [](int i) { return "/containers/" + std::to_string(i); };
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(sandbox_set_user_state_item(501, 1, {identifier(i).c_str(), path(i).c_str()}),
                  0);
    for (int i = 0; i < kCount; i += 2)
        ASSERT_EQ(sandbox_set_user_state_item(501, 1, {identifier(i).c_str(), nullptr}), 0);

    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(identifier(i));
        auto expected = i % 2 ? std::optional<std::string>(path(i)) : std::nullopt;
        EXPECT_EQ(userStateMapping(501, 1, identifier(i)), expected);
    }
    Dictionary table = userStateTable(501);
    ASSERT_EQ(table.count("1"), 1u);
    const Dictionary& type1 = table.at("1").asDictionary();
    EXPECT_EQ(type1.size(), size_t(kCount / 2));
    EXPECT_EQ(type1.at(identifier(1)).asString(), path(1));
    EXPECT_EQ(userStateTable(502).size(), 0u) << "another user's table is apart";
}

namespace {

// Each file of the state directory and its inode: a rewrite (a new file renamed in) changes it.
std::map<std::string, ino_t> stateFiles() {
    std::map<std::string, ino_t> files;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(DevicePath(kStateDirectory), ec)) {
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) == 0)
            files[entry.path().filename().string()] = st.st_ino;
    }
    return files;
}

} // namespace

TEST_F(SandboxUserStateTest, ACallThatChangesNothingWritesNothing) {
    ASSERT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/a"}), 0);
    const auto before = stateFiles();
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/a"}), 0);
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.absent", nullptr}), 0);
    EXPECT_EQ(stateFiles(), before);
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/b"}), 0);
    EXPECT_NE(stateFiles(), before);
    EXPECT_EQ(userStateMapping(501, 1, "com.x"), "/b");
}

TEST_F(SandboxUserStateTest, ABatchAppliesItsCallsInOrderWhenItEnds) {
    constexpr int kCount = 200;
    auto identifier = [](int i) { return "com.example.app" + std::to_string(i); };
    auto path = [](int i) { return "/containers/" + std::to_string(i); };
    ASSERT_EQ(sandbox_set_user_state_item(501, 1, {"com.kept", "/kept"}), 0);
    {
        UserStateBatch batch;
        UserStateBatch nested;
        for (int i = 0; i < kCount; ++i) {
            // Removed, then set: what a cache read back does for each container.
            ASSERT_EQ(sandbox_set_user_state_item(501, 1, {identifier(i).c_str(), nullptr}), 0);
            ASSERT_EQ(sandbox_set_user_state_item(501, 1, {identifier(i).c_str(), path(i).c_str()}),
                      0);
        }
        ASSERT_EQ(sandbox_set_user_state_item(501, 1, {"com.kept", nullptr}), 0);
        EXPECT_EQ(userStateMapping(501, 1, identifier(0)), std::nullopt) << "not yet";
        EXPECT_EQ(userStateMapping(501, 1, "com.kept"), "/kept") << "not yet";
    }
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(userStateMapping(501, 1, identifier(i)), path(i)) << identifier(i);
    EXPECT_EQ(userStateMapping(501, 1, "com.kept"), std::nullopt);

    // The same calls again change nothing, so nothing is written.
    const auto before = stateFiles();
    UserStateBatch again;
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(sandbox_set_user_state_item(501, 1, {identifier(i).c_str(), nullptr}), 0);
        ASSERT_EQ(sandbox_set_user_state_item(501, 1, {identifier(i).c_str(), path(i).c_str()}),
                  0);
    }
    EXPECT_EQ(again.commit(), 0);
    EXPECT_EQ(stateFiles(), before);
}

TEST_F(SandboxUserStateTest, AnInjectedFailureInABatchKeepsNothingOfThatCall) {
    UserStateBatch batch;
    failNextUserStateCalls(EPERM, 1);
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/a"}), EPERM);
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.y", "/b"}), 0);
    EXPECT_EQ(batch.commit(), 0);
    EXPECT_EQ(userStateMapping(501, 1, "com.x"), std::nullopt);
    EXPECT_EQ(userStateMapping(501, 1, "com.y"), "/b");
}

// A writer stopped between its two renames leaves the table as ".old" and none in its place:
// readers and the next writer take that one.
TEST_F(SandboxUserStateTest, ATableLeftAsOldByAStoppedWriterIsStillRead) {
    ASSERT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/a"}), 0);
    const auto files = stateFiles();
    auto shard = std::find_if(files.begin(), files.end(),
                              [](const auto& f) { return f.first.ends_with(".plist"); });
    ASSERT_NE(shard, files.end());
    const std::string path = DevicePath(kStateDirectory) + "/" + shard->first;
    ASSERT_EQ(::rename(path.c_str(), (path + ".old").c_str()), 0);

    EXPECT_EQ(userStateMapping(501, 1, "com.x"), "/a");
    ASSERT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/b"}), 0);
    EXPECT_EQ(userStateMapping(501, 1, "com.x"), "/b");
    EXPECT_FALSE(std::filesystem::exists(path + ".old"));
}
