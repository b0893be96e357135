// The app as its own process, started by `watch launch` from a restored bundle.
#include "activity/app/RGRingdialLog.h"
#include "activity/app/launch/RGInstall.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/health/HealthFixture.h"
#include "platform/health/VGUIModel.h"
#include "platform/health/VGUISharedApplication.h"
#include "platform/health/VGUISwitches.h"
#include "platform/prefs/UserDefaults.h"
#include "platform/ui/WUImage.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. Passing it on gives the child the UTC zone set in
// SetUp.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The app runs in a child process, so the test and the app share nothing but the device root on
// disk. State goes in before the launch, and results come back as the exit status, the error
// output, the shots and the health store.
class RingdialProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        ASSERT_TRUE(platform::createFreshDeviceRoot(root));
        // The root has to be current before the stores below are made.
        platform::setDeviceRoot(root);
        ASSERT_TRUE(ringdial::installRingdial(root));
        VGUISharedApplication().setHealthStore(std::make_shared<VTHealthStore>());
        VTHealthStore store;
        // The day is placed at the real current time, because a manual clock in this process would
        // not reach the child.
        ASSERT_TRUE(HealthFixture::loadWalker(store, std::chrono::system_clock::now()));
        VGUISetHasPresentedRingExplanation();
        fs::create_directories(shots);
    }
    void TearDown() override {
        VGUISharedApplication().setHealthStore(nullptr);
        unsetenv("TZ");
        tzset();
    }
    // `watch launch` of the app with a script; its exit status, its error output in `err`.
    int launch(const std::string& script) {
        const std::string scriptPath = dir.path() + "/script.txt";
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before the child starts.
        std::ofstream(scriptPath) << script;
        std::vector<std::string> words{WATCH_PROGRAM, "launch",   root,      "Ringdial",
                                       "--script",    scriptPath, "--shots", shots};
        // posix_spawn wants a null-terminated array of writable pointers. They point into words,
        // which must stay unchanged until the spawn.
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        const std::string errPath = dir.path() + "/stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Error output goes to a file rather than a pipe, so a talkative child cannot block while
        // this process waits for it.
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = -1;
        // Stays -1 when the spawn fails, and a child ended by a signal gives -1 too, so neither
        // passes for a clean exit.
        int status = -1;
        if (posix_spawn(&pid, WATCH_PROGRAM, &actions, nullptr, argv.data(), environ) == 0) {
            int raw = 0;
            waitpid(pid, &raw, 0);
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        std::ifstream in(errPath);
        err.assign(std::istreambuf_iterator<char>(in), {});
        return status;
    }
    std::shared_ptr<platform::ui::WUImage> shot(const std::string& name) {
        return platform::ui::WUImage::fromPNG(shots + "/" + name + ".png", 2);
    }

    // Declared first, because root and shots are built from its path and members are initialised
    // in this order.
    testsupport::TempDir dir{"ringdial-process"};
    std::string root = dir.path() + "/watch";
    std::string shots = dir.path() + "/shots";
    std::string err;
};

} // namespace

TEST_F(RingdialProcessTest, TheRestoredAppShowsTheRingsAndOpensToTheSteps) {
    // The error text is streamed only after the comparison has run the launch, so it belongs to
    // this run.
    EXPECT_EQ(launch("wait 3\nshot rings\nurl ringdial://steps\nwait 1\nshot steps\n"), 0) << err;
    auto rings = shot("rings");
    ASSERT_TRUE(rings);
    EXPECT_TRUE(testsupport::matchesGolden(*rings, "ringdial-rings-0"));
    auto steps = shot("steps");
    ASSERT_TRUE(steps);
    // The steps tile's rounded backing where the rings were.
    const auto backing = steps->colorAt(20, 60);
    EXPECT_NEAR(backing.red, 29.0 / 255, 0.02);
}

TEST_F(RingdialProcessTest, DemoModeShowsTheStaticRingsFromTheBundle) {
    auto defaults = platform::prefs::UserDefaults(ringdial::kRingdialBundleIdentifier);
    defaults.setObject(platform::Value(true), "EnableSlidecastMode");
    // The switch has to be written out before the launch, since the child reads the preferences
    // from the device root.
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(launch("shot demo\n"), 0) << err;
    auto demo = shot("demo");
    ASSERT_TRUE(demo);
    EXPECT_TRUE(testsupport::matchesGolden(*demo, "ringdial-demo-0"));
}

TEST_F(RingdialProcessTest, AGoalConfirmedInTheAppIsTheNextSummarysGoalHere) {
    const std::string plus = "tap QGVAdjustAcceptView/QGVAdjustAcceptAdjustableButton[1]\n";
    // The force press brings up the goal view. Two taps on the plus button raise the goal by 10
    // each, from 400 to 420, and the last tap confirms it.
    EXPECT_EQ(launch("wait 3\nforcepress 1\nwait 1\n" + plus + plus +
                     "tap QGVAdjustAcceptView/WUButton\nwait 1\nshot after\n"),
              0)
        << err;
    // The child has exited by now, so this fresh model can learn the goal only from what was
    // stored.
    VGUIModel model(std::make_shared<VTHealthStore>());
    std::mutex m;
    std::optional<double> goal;
    const auto token =
        model.startCurrentActivitySummaryQueryWithHandler([&](const VTActivitySummary& s) {
            // The handler is also called with summaries that are still loading, and their goal
            // must not be taken for the answer.
            if (s._isDataLoading())
                return;
            std::lock_guard lock(m);
            goal = s.activeEnergyBurnedGoal().doubleValueForUnit(VTUnit::kilocalorieUnit());
        });
    EXPECT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard lock(m);
        return goal.has_value();
    }));
    // The handler refers to the local mutex and goal, so the query is stopped before they go out
    // of scope.
    model.stopCurrentActivitySummaryQueryForClientToken(token);
    std::lock_guard lock(m);
    // If the wait ran out, 0 stands in for the missing goal and the comparison fails cleanly.
    EXPECT_EQ(goal.value_or(0), 420) << "400, two steps up";
}
