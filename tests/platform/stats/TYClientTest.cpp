/*
 * Checks the statistics client's scalar counters and its lists of distribution values, which live
 * under the device root so that separate processes share them. Each test creates a fresh root and
 * sets it before using a key, so nothing carries over from another test. Forked children act as
 * the other processes: they write and exit, and the parent waits for them before it reads the
 * result.
 */
#include "platform/stats/TYClient.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(TYClientTest, ScalarsAddUpAcrossProcessesUnderTheRoot) {
    testsupport::TempDir dir("stats");
    std::string root = dir.file("root");
    ASSERT_TRUE(platform::createFreshDeviceRoot(root).ok());
    platform::setDeviceRoot(root);
    // A key that was never written reads as 0 and not as an error.
    EXPECT_EQ(TYClientCopyValueForScalarKey("com.velbin.test.counter"), 0);

    std::vector<pid_t> children;
    // Four children add 1 to the same key 25 times each, possibly at the same moment. The total is
    // 100 only if each read and write-back excludes the others; one lost update would leave 99 or
    // less.
    for (int i = 0; i < 4; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            for (int j = 0; j < 25; ++j)
                TYClientAddValueForScalarKey("com.velbin.test.counter", 1);
            // Leaves the child at once. Returning would run the rest of the test a second time,
            // and exit() would run the exit handlers and flush the output buffers copied from the
            // parent.
            _exit(0);
        }
        children.push_back(pid);
    }
    // Each child has to be finished before the total is read, and waiting also reaps it.
    for (pid_t pid : children)
        waitpid(pid, nullptr, 0);
    TYClientAddValueForScalarKey("com.velbin.test.other", 5);

    EXPECT_EQ(TYClientCopyValueForScalarKey("com.velbin.test.counter"), 100);
    // Reads the file itself, so the test covers where and in what form the values are stored and
    // not only what the client returns.
    auto stored = platform::readPropertyListFile(
        platform::DevicePath("/private/var/db/aggregatestats/scalars.plist"));
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->find("com.velbin.test.other")->asInt(), 5);
}

TEST(TYClientTest, ASetKeepsTheLastValueBesideAnotherKeysAdds) {
    testsupport::TempDir dir("stats");
    std::string root = dir.file("root");
    ASSERT_TRUE(platform::createFreshDeviceRoot(root).ok());
    platform::setDeviceRoot(root);
    TYClientAddValueForScalarKey("com.velbin.test.counter", 3);
    TYClientSetValueForScalarKey("com.velbin.test.gauge", 40);
    TYClientAddValueForScalarKey("com.velbin.test.counter", 4);
    // The second set replaces 40 with -7, whereas the adds around it give 3 + 4 = 7 for the other
    // key. Each write has to leave the other key's value alone.
    TYClientSetValueForScalarKey("com.velbin.test.gauge", -7);

    EXPECT_EQ(TYClientCopyValueForScalarKey("com.velbin.test.gauge"), -7);
    EXPECT_EQ(TYClientCopyValueForScalarKey("com.velbin.test.counter"), 7);
    // A set over an added key replaces it; a later add counts from there.
    TYClientSetValueForScalarKey("com.velbin.test.counter", 1);
    // Counts from the set value, 1 + 2 = 3; the earlier 7 is gone.
    TYClientAddValueForScalarKey("com.velbin.test.counter", 2);
    EXPECT_EQ(TYClientCopyValueForScalarKey("com.velbin.test.counter"), 3);
}

// Several keys in one write: each adds to its count as a single add would, a key named twice
// counts twice, and nothing to add writes nothing.
TEST(TYClientTest, KeysAddedTogetherCountAsSeparateAdds) {
    testsupport::TempDir dir("stats");
    std::string root = dir.file("root");
    ASSERT_TRUE(platform::createFreshDeviceRoot(root).ok());
    platform::setDeviceRoot(root);
    // Has to be the first write under this root, because the check below relies on the file not
    // existing yet.
    TYClientAddValuesForScalarKeys({});
    EXPECT_FALSE(platform::readPropertyListFile(
                     platform::DevicePath("/private/var/db/aggregatestats/scalars.plist"))
                     .ok());

    TYClientAddValueForScalarKey("com.velbin.test.counter", 3);
    TYClientSetValueForScalarKey("com.velbin.test.gauge", 10);
    // The counter goes from 3 to 7, the key named twice gets 2 + 5 = 7 from nothing, and the gauge
    // goes from its set value 10 to 11. If the second entry for a key replaced the first, the
    // fresh key would end at 5.
    TYClientAddValuesForScalarKeys({{"com.velbin.test.counter", 4},
                                    {"com.velbin.test.fresh", 2},
                                    {"com.velbin.test.fresh", 5},
                                    {"com.velbin.test.gauge", 1}});
    EXPECT_EQ(TYClientCopyValueForScalarKey("com.velbin.test.counter"), 7);
    EXPECT_EQ(TYClientCopyValueForScalarKey("com.velbin.test.fresh"), 7);
    EXPECT_EQ(TYClientCopyValueForScalarKey("com.velbin.test.gauge"), 11);
}

TEST(TYClientTest, DistributionValuesPushedByAnotherProcessAreReadInOrder) {
    testsupport::TempDir dir("stats");
    std::string root = dir.file("root");
    ASSERT_TRUE(platform::createFreshDeviceRoot(root).ok());
    platform::setDeviceRoot(root);
    // A key without values gives an empty list.
    EXPECT_TRUE(TYClientCopyValuesForDistributionKey("com.velbin.test.goal").empty());
    // Written before any distribution value, so the last check can show that the pushes left the
    // scalars as they were.
    TYClientAddValueForScalarKey("com.velbin.test.counter", 2);

    pid_t pid = fork();
    if (pid == 0) {
        // The value 410.0 is pushed twice, with 390.5 between. Both copies have to come back in
        // their places, so the list may be neither sorted nor freed of duplicates.
        for (double value : {410.0, 390.5, 410.0})
            TYClientPushValueForDistributionKey("com.velbin.test.goal", value);
        TYClientPushValueForDistributionKey("com.velbin.test.other", -1);
        _exit(0);
    }
    waitpid(pid, nullptr, 0);

    // Exact comparison of doubles works here, since 410 and 390.5 have exact binary forms and
    // would return unchanged from a faithful store.
    EXPECT_EQ(TYClientCopyValuesForDistributionKey("com.velbin.test.goal"),
              (std::vector<double>{410.0, 390.5, 410.0}));
    EXPECT_EQ(TYClientCopyValuesForDistributionKey("com.velbin.test.other"),
              std::vector<double>{-1});
    // The scalars beside them are untouched.
    EXPECT_EQ(TYClientCopyValueForScalarKey("com.velbin.test.counter"), 2);
}

} // namespace
