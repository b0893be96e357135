/*
 * Tests the table that maps a user, a type and an identifier to a path, held by a simulated
 * kernel. Setting an item goes to that kernel, and userStateMapping and userStateTable read back
 * what it holds. The tests restart or boot the kernel to see what survives, arm faults to see that
 * failures leave no trace, and watch the state file's inode to see when something is written.
 * Batches hold calls back and apply them together, in order, when they end or are committed.
 */
#include "platform/sandbox/SandboxUserState.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/simkernel/server/SimKernelServer.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;
using namespace platform::sandbox;

namespace {

// The state is the kernel's: a kernel served in this process on a fresh root.
class SandboxUserStateTest : public ::testing::Test {
protected:
    // The root has to exist and be selected before the kernel starts, because the kernel's state
    // file lives beneath it.
    void SetUp() override {
        ASSERT_TRUE(createFreshDeviceRoot(root));
        setDeviceRoot(root);
        startKernel();
    }
    void TearDown() override { stopKernel(); }

    void startKernel() {
        auto server = simkernel::SimKernelServer::start();
        ASSERT_TRUE(server.ok()) << server.error().description();
        kernel = *server;
    }
    // Can be called repeatedly: tests stop the kernel themselves and TearDown does so again, and a
    // failed start leaves the pointer null.
    void stopKernel() {
        if (kernel)
            kernel->stop();
        kernel.reset();
    }
    // By default just the next call fails; the one after it works again.
    static void arm(int errnum, int count = 1) {
        ASSERT_TRUE(simkernel::armFault(kUserStateFault, errnum, count).ok());
    }

    // Must stay ahead of root, whose initializer uses this directory's path; members are
    // initialized in order of declaration.
    testsupport::TempDir dir{"sandbox"};
    std::string root = dir.path() + "/watch";
    std::shared_ptr<simkernel::SimKernelServer> kernel;
};

} // namespace

// The same identifier under user 501 with types 1 and 2 and under user 0 with type 4 makes three
// separate entries. Setting one again replaces its path, and a null path removes it without
// touching the others.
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
    // Errors come back as the return value, not as -1 with errno.
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {nullptr, "/a"}), EINVAL);
}

TEST_F(SandboxUserStateTest, ArmedFailuresChangeNothing) {
    arm(EPERM);
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/a"}), EPERM);
    // The whole table is checked, so a failed call may not even leave an empty entry for its type.
    EXPECT_TRUE(userStateTable(501).empty());
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/a"}), 0);
}

TEST_F(SandboxUserStateTest, IsKernelStateThatABootDrops) {
    ASSERT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/a"}), 0);
    stopKernel();
    // The boot is simulated while no kernel runs. Restarting the kernel alone would keep the
    // mapping, so this call is what drops it.
    ASSERT_TRUE(simulateBoot(root));
    startKernel();
    EXPECT_EQ(userStateMapping(501, 1, "com.x"), std::nullopt);
}

// The numbered names share prefixes: app1 is kept while app10 is removed, so a lookup or removal
// that matched by prefix would fail here.
TEST_F(SandboxUserStateTest, ManyIdentifiersAreFoundAndMergedAcrossTheTable) {
    constexpr int kCount = 300;
    auto identifier = [](int i) { return "com.example.app" + std::to_string(i); };
    auto path = [](int i) { return "/containers/" + std::to_string(i); };
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(sandbox_set_user_state_item(501, 1, {identifier(i).c_str(), path(i).c_str()}),
                  0);
    // Removes the even numbers, which leaves the 150 odd ones spread across the table.
    for (int i = 0; i < kCount; i += 2)
        ASSERT_EQ(sandbox_set_user_state_item(501, 1, {identifier(i).c_str(), nullptr}), 0);

    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(identifier(i));
        auto expected = i % 2 ? std::optional<std::string>(path(i)) : std::nullopt;
        EXPECT_EQ(userStateMapping(501, 1, identifier(i)), expected);
    }
    // The table is keyed by the type as a string, and each value is a dictionary from identifier
    // to path.
    Dictionary table = userStateTable(501);
    ASSERT_EQ(table.count("1"), 1u);
    const Dictionary& type1 = table.at("1").asDictionary();
    EXPECT_EQ(type1.size(), size_t(kCount / 2));
    EXPECT_EQ(type1.at(identifier(1)).asString(), path(1));
    EXPECT_EQ(userStateTable(502).size(), 0u) << "another user's table is apart";
}

namespace {

// The kernel's file of the state and its inode: a rewrite (a new file renamed in) changes it.
ino_t stateFile() {
    struct stat st {};
    if (::stat(DevicePath("/.sim/volatile/sandbox.plist").c_str(), &st) != 0)
        return 0;
    return st.st_ino;
}

} // namespace

TEST_F(SandboxUserStateTest, ACallThatChangesNothingWritesNothing) {
    ASSERT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/a"}), 0);
    const ino_t before = stateFile();
    ASSERT_NE(before, 0u);
    // Setting an equal value and removing an absent item both succeed, yet neither may replace the
    // file.
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/a"}), 0);
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.absent", nullptr}), 0);
    EXPECT_EQ(stateFile(), before);
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/b"}), 0);
    // The new file exists beside the old one until the rename, so after a single rewrite the two
    // inode numbers must differ.
    EXPECT_NE(stateFile(), before);
    EXPECT_EQ(userStateMapping(501, 1, "com.x"), "/b");
}

TEST_F(SandboxUserStateTest, ABatchAppliesItsCallsInOrderWhenItEnds) {
    constexpr int kCount = 200;
    auto identifier = [](int i) { return "com.example.app" + std::to_string(i); };
    auto path = [](int i) { return "/containers/" + std::to_string(i); };
    ASSERT_EQ(sandbox_set_user_state_item(501, 1, {"com.kept", "/kept"}), 0);
    {
        UserStateBatch batch;
        // Batches may be nested. Destructors run in reverse order, so this one ends first and the
        // outer one last; everything must be applied once both are gone.
        UserStateBatch nested;
        for (int i = 0; i < kCount; ++i) {
            // Removed, then set: what a cache read back does for each container.
            ASSERT_EQ(sandbox_set_user_state_item(501, 1, {identifier(i).c_str(), nullptr}), 0);
            // Order matters within a batch: were the removal applied after this call, the item
            // would be missing at the end.
            ASSERT_EQ(sandbox_set_user_state_item(501, 1, {identifier(i).c_str(), path(i).c_str()}),
                      0);
        }
        ASSERT_EQ(sandbox_set_user_state_item(501, 1, {"com.kept", nullptr}), 0);
        // Reads are answered from the kernel and do not see calls still waiting in the batch,
        // neither the additions nor the removal of com.kept.
        EXPECT_EQ(userStateMapping(501, 1, identifier(0)), std::nullopt) << "not yet";
        EXPECT_EQ(userStateMapping(501, 1, "com.kept"), "/kept") << "not yet";
    }
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(userStateMapping(501, 1, identifier(i)), path(i)) << identifier(i);
    EXPECT_EQ(userStateMapping(501, 1, "com.kept"), std::nullopt);

    // The same calls again change nothing, so nothing is written.
    const ino_t before = stateFile();
    // Each pair removes an item and sets it back to the path it already has. Judged by the net
    // result nothing changes, whereas pairs applied one by one would change the table twice.
    UserStateBatch again;
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(sandbox_set_user_state_item(501, 1, {identifier(i).c_str(), nullptr}), 0);
        ASSERT_EQ(sandbox_set_user_state_item(501, 1, {identifier(i).c_str(), path(i).c_str()}),
                  0);
    }
    // Committed explicitly, because the destructor would run only after the inode comparison
    // below.
    EXPECT_EQ(again.commit(), 0);
    EXPECT_EQ(stateFile(), before);
}

TEST_F(SandboxUserStateTest, AnArmedFailureInABatchKeepsNothingOfThatCall) {
    UserStateBatch batch;
    arm(EPERM);
    // The fault is reported by the call itself rather than at the commit, and that call is not
    // queued. The batch stays usable, so com.y is still applied.
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/a"}), EPERM);
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.y", "/b"}), 0);
    EXPECT_EQ(batch.commit(), 0);
    EXPECT_EQ(userStateMapping(501, 1, "com.x"), std::nullopt);
    EXPECT_EQ(userStateMapping(501, 1, "com.y"), "/b");
}

// A kernel that ended and came back goes on with the state it had; without one, calls fail
// and nothing is found.
TEST_F(SandboxUserStateTest, OutlivesAKernelRestartAndFailsWithoutAKernel) {
    ASSERT_EQ(sandbox_set_user_state_item(501, 1, {"com.x", "/a"}), 0);
    stopKernel();
    // Fails at once with EIO and is not kept for later, as the last check shows: com.y is absent
    // after the restart.
    EXPECT_EQ(sandbox_set_user_state_item(501, 1, {"com.y", "/b"}), EIO);
    EXPECT_EQ(userStateMapping(501, 1, "com.x"), std::nullopt);
    startKernel();
    EXPECT_EQ(userStateMapping(501, 1, "com.x"), "/a");
    EXPECT_EQ(userStateMapping(501, 1, "com.y"), std::nullopt);
}
