/*
 * Ends real waiter processes on a test device in two ways, directly by pid with a reason and
 * through svcmgr by identifier, and looks up the pid of an app by its display identifier. The
 * direct calls need no svcmgr; the removals go through it, so their tests start the device first,
 * except the one that wants the failure. Answers to removals arrive later on a dispatch queue, and
 * a promise carries them back to the test thread. The answers are then compared with the records,
 * which keep failed attempts as well.
 */
#include "platform/dispatch/Queue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/termination/DisplayIdentifierProcess.h"
#include "platform/termination/ExternalService.h"
#include "platform/termination/TerminateWithReason.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

#include <cerrno>
#include <filesystem>
#include <future>
#include <map>
#include <gtest/gtest.h>

namespace {

namespace term = platform::termination;
using platform::Dictionary;

constexpr const char* kPlugIn = "com.velbin.test.Foo.Bar";
constexpr const char* kDaemon = "com.velbin.test.daemon";
constexpr const char* kReason = "Access to service kPRVServiceCamera changed.";

// The program only pauses in a loop, so a waiter that is gone was ended from outside.
std::string waiter() {
    return testsupport::builtProgram("tests/platform/termination/termination_waiter");
}

class TerminationProcessTest : public ::testing::Test {
protected:
    // A failed expectation doesn't stop the test, so a failed start comes back as null and callers
    // assert on the pointer.
    std::unique_ptr<testsupport::Process> startWaiter() {
        auto started = testsupport::Process::start(device_.launch({waiter()}));
        EXPECT_TRUE(started.ok());
        return started.ok() ? std::move(*started) : nullptr;
    }

    // The completion's error number, and whether it ran on the queue given.
    std::pair<int, bool> removePlugIn(const char* identifier) {
        auto queue = platform::dispatch::Queue::serial("com.velbin.test.removal");
        std::promise<std::pair<int, bool>> answered;
        // The completion refers to locals of this function. The get() below blocks until the value
        // is set, so the function doesn't return before the completion has answered, even when the
        // 20 second expectation has failed.
        term::svcmgr_remove_external_service(identifier, "1.0", queue, [&](int errnum) {
            answered.set_value({errnum, platform::dispatch::Queue::current() == queue});
        });
        auto future = answered.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return future.get();
    }

    testsupport::Device device_;
};

TEST_F(TerminationProcessTest, EveryTerminationIsRecordedInOrderAndOnlyMarkedProcessesDie) {
    auto spared = startWaiter();
    auto marked = startWaiter();
    ASSERT_TRUE(spared && marked);
    ASSERT_TRUE(term::markKillable(marked->pid()));
    auto gone = startWaiter();
    ASSERT_TRUE(gone);
    pid_t gonePid = gone->pid();
    // Dropping the handle ends the process, which leaves a pid that no longer names one.
    gone.reset();

    // An unmarked process is left alive but the call still answers 0; only the last field of the
    // record, false here and true for the marked one, tells them apart.
    EXPECT_EQ(term::terminate_with_reason(spared->pid(), 11, 0, kReason, 0x81), 0);
    EXPECT_EQ(term::terminate_with_reason(marked->pid(), 11, 0, kReason, 0x81), 0);
    // Cleared so that ESRCH can only come from the call under test.
    errno = 0;
    EXPECT_EQ(term::terminate_with_reason(gonePid, 11, 0, kReason, 0x81), -1);
    EXPECT_EQ(errno, ESRCH);

    // A death by signal is reported as 128 plus the signal number, so 137 for SIGKILL.
    EXPECT_EQ(marked->wait(std::chrono::seconds(10)), 128 + SIGKILL);
    EXPECT_TRUE(spared->running());
    std::vector<term::TerminationReasonRecord> expected = {
        {spared->pid(), 11, 0, kReason, 0x81, false},
        {marked->pid(), 11, 0, kReason, 0x81, true},
        {gonePid, 11, 0, kReason, 0x81, false},
    };
    // The call that failed with ESRCH is recorded as well, in its place in the order.
    EXPECT_EQ(term::recordedTerminations(), expected);
}

TEST_F(TerminationProcessTest, AMarkDoesNotCarryOverToALaterProcessOfTheSamePid) {
    // The mark names the process by its start time too: a stale mark kills nothing.
    auto first = startWaiter();
    ASSERT_TRUE(first);
    ASSERT_TRUE(term::markKillable(first->pid()));
    first.reset();
    // A pid without a process can't be marked at all.
    EXPECT_FALSE(term::markKillable(999999999));
    auto second = startWaiter();
    ASSERT_TRUE(second);
    // The second waiter was never marked, so it must survive whichever pid it was given.
    EXPECT_EQ(term::terminate_with_reason(second->pid(), 11, 0, kReason, 0x81), 0);
    EXPECT_TRUE(second->running());
}

TEST_F(TerminationProcessTest, APlugInIsEndedThroughSvcmgrAndOneNotRunningAnswersThree) {
    // Plug-in and daemon run the same waiter program. The plug-in's copy lies in an app's PlugIns
    // directory, so the two services differ in label and path but not in behaviour.
    std::string bar = device_.hostPath("/Applications/Foo.app/PlugIns/Bar.appex/Bar");
    std::filesystem::create_directories(std::filesystem::path(bar).parent_path());
    std::filesystem::copy_file(waiter(), bar);
    Dictionary plugIn{{"Identifier", kPlugIn}, {"Executable", bar}, {"StartWhenLoaded", true}};
    // A daemon is no plug-in, whatever its label.
    Dictionary daemon{{"Identifier", kDaemon}, {"Executable", waiter()}, {"StartWhenLoaded", true}};
    ASSERT_TRUE(device_.addService(plugIn).ok());
    ASSERT_TRUE(device_.addService(daemon).ok());
    ASSERT_TRUE(device_.start().ok());
    // Services come up some time after start() returns; a pid of 0 means not running.
    ASSERT_TRUE(testsupport::waitUntil([&] { return device_.servicePid(kPlugIn) != 0; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return device_.servicePid(kDaemon) != 0; }));
    // Kept to show at the end that the removals neither ended the daemon nor led to a restart
    // under a new pid.
    pid_t daemonPid = device_.servicePid(kDaemon);
    EXPECT_EQ(removePlugIn(kDaemon), std::make_pair(ESRCH, true));

    EXPECT_EQ(removePlugIn(kPlugIn), std::make_pair(0, true));
    // Wait until svcmgr has seen the exit, or the next removal could still find the plug-in
    // running and not answer ESRCH.
    ASSERT_TRUE(testsupport::waitUntil([&] { return device_.servicePid(kPlugIn) == 0; }));
    EXPECT_EQ(removePlugIn(kPlugIn), std::make_pair(ESRCH, true));
    // The plain 3 is the number of ESRCH, the status the record of this removal shows below.
    EXPECT_EQ(removePlugIn("com.velbin.test.NotInstalled"), std::make_pair(3, true));
    // An empty identifier is turned down without a record: five removals are asked, four are
    // expected below.
    EXPECT_EQ(removePlugIn(""), std::make_pair(EINVAL, true));
    EXPECT_EQ(device_.servicePid(kDaemon), daemonPid);

    auto control = device_.control();
    ASSERT_TRUE(control.ok());
    auto records = control->records();
    ASSERT_TRUE(records.ok());
    platform::Array expected = {
        Dictionary{{"identifier", kDaemon}, {"version", "1.0"}, {"status", ESRCH}},
        Dictionary{{"identifier", kPlugIn}, {"version", "1.0"}, {"status", 0}},
        Dictionary{{"identifier", kPlugIn}, {"version", "1.0"}, {"status", ESRCH}},
        Dictionary{{"identifier", "com.velbin.test.NotInstalled"}, {"version", "1.0"}, {"status", ESRCH}},
    };
    EXPECT_EQ(records->at("externalRemovals").asArray(), expected);
}

TEST_F(TerminationProcessTest, AFloodOfRemovalsKeepsOnlyTheLastRecords) {
    ASSERT_TRUE(device_.start().ok());
    auto control = device_.control();
    ASSERT_TRUE(control.ok());
    for (int i = 0; i < 300; ++i) {
        // Goes over the control connection directly, with a version of 1000 bytes, so the flood is
        // heavy in size as well as in number. Each removal fails, and failures count towards the
        // records kept.
        auto reply = control->call(platform::svcmgr::protocol::Op::RemoveExternalService,
                                   Dictionary{{"name", "com.velbin.test.flood." + std::to_string(i)},
                                              {"value", std::string(1000, 'v')}});
        ASSERT_FALSE(reply.ok());
        EXPECT_EQ(reply.error().code(), ESRCH);
    }
    auto records = control->records();
    ASSERT_TRUE(records.ok());
    const platform::Array& kept = records->at("externalRemovals").asArray();
    // Of 300 records the newest 256 stay, so the oldest one left is number 300 - 256 = 44 and the
    // last is 299.
    ASSERT_EQ(kept.size(), 256u);
    EXPECT_EQ(kept.back().find("identifier")->asString(), "com.velbin.test.flood.299");
    EXPECT_EQ(kept.front().find("identifier")->asString(), "com.velbin.test.flood.44");
}

// A burst of removals runs on one worker: svcmgr gets them, and the completions come, in the
// order they were asked.
TEST_F(TerminationProcessTest, ABurstOfRemovalsRunsInTheOrderAsked) {
    ASSERT_TRUE(device_.start().ok());
    constexpr int kBurst = 40;
    auto queue = platform::dispatch::Queue::serial("com.velbin.test.removal");
    std::vector<std::pair<int, int>> answers; // on `queue` only
    std::promise<void> all;
    for (int i = 0; i < kBurst; ++i) {
        // The index is captured by value because the loop may have moved on by the time the
        // completion runs.
        term::svcmgr_remove_external_service(("com.velbin.test.burst." + std::to_string(i)).c_str(),
                                             "1.0", queue, [&, i](int errnum) {
                                                 // The queue is serial, so completions don't overlap
                                                 // and need no lock. The fortieth sets the promise,
                                                 // and the test thread reads the answers only after
                                                 // that.
                                                 answers.push_back({i, errnum});
                                                 if (answers.size() == kBurst)
                                                     all.set_value();
                                             });
    }
    ASSERT_EQ(all.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    for (int i = 0; i < kBurst; ++i)
        EXPECT_EQ(answers[size_t(i)], std::make_pair(i, ESRCH));
    auto control = device_.control();
    ASSERT_TRUE(control.ok());
    auto records = control->records();
    ASSERT_TRUE(records.ok());
    const platform::Array& removals = records->at("externalRemovals").asArray();
    // 40 removals stay below the 256 records that are kept, so none may be missing.
    ASSERT_EQ(removals.size(), size_t(kBurst));
    for (int i = 0; i < kBurst; ++i)
        EXPECT_EQ(removals[size_t(i)].find("identifier")->asString(),
                  "com.velbin.test.burst." + std::to_string(i));
}

TEST_F(TerminationProcessTest, WithoutSvcmgrTheCompletionHasAnotherErrorNumber) {
    // The device was not started, so there is no svcmgr to ask. The number must differ from ESRCH,
    // or a caller would take this for a plug-in that isn't running. The completion still comes on
    // the queue given.
    auto [errnum, onQueue] = removePlugIn(kPlugIn);
    EXPECT_NE(errnum, 0);
    EXPECT_NE(errnum, ESRCH);
    EXPECT_TRUE(onQueue);
}

// The registry's answer: bundle paths by identifier.
class Apps : public term::ApplicationBundleLocator {
public:
    std::map<std::string, std::string> paths;
    std::optional<std::string> bundlePathForIdentifier(const std::string& id) const override {
        auto it = paths.find(id);
        return it == paths.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

TEST_F(TerminationProcessTest, TheProcessOfADisplayIdentifierRunsTheAppsExecutable) {
    std::string app = device_.hostPath("/Applications/Foo.app");
    std::filesystem::create_directories(app);
    // The property list names Foo as the executable, and the waiter is copied to that name inside
    // the bundle.
    ASSERT_TRUE(platform::writePropertyListFile(app + "/Info.plist", Dictionary{{"BQBundleExecutable", "Foo"}},
                                                platform::PropertyListFormat::Xml, 0644)
                    .ok());
    std::filesystem::copy_file(waiter(), app + "/Foo");
    Apps apps;
    apps.paths["com.velbin.test.Foo"] = app;
    // The app is known but not running yet, which gives 0, the same answer as for an unknown
    // identifier.
    EXPECT_EQ(term::LYSProcessIDForDisplayIdentifier("com.velbin.test.Foo", apps), 0);

    // Runs the same program from its build location, so the lookup has to tell the two processes
    // apart by the path of their executable.
    auto other = startWaiter();
    auto started = testsupport::Process::start(device_.launch({app + "/Foo"}));
    ASSERT_TRUE(started.ok() && other);
    EXPECT_EQ(term::LYSProcessIDForDisplayIdentifier("com.velbin.test.Foo", apps), (*started)->pid());
    EXPECT_EQ(term::LYSProcessIDForDisplayIdentifier("com.velbin.test.Unknown", apps), 0);
}

} // namespace
