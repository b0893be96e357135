#include "tools/watch/demo/ActivitySteps.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/health/VGUISharedApplication.h"
#include "platform/health/VGUISwitches.h"
#include "tools/watch/demo/DemoRun.h"

#include <filesystem>

namespace watch::demo {

bool ringdialStep(DemoRun& run) {
    for (const char* fixture : {"walker", "sharing"}) {
        auto loaded = run.run("watch", {"health", run.root(), "load", fixture});
        if (!loaded.ok())
            return run.failed("watch health", loaded);
    }
    // The wearer went through the introduction on an earlier day.
    platform::setDeviceRoot(run.root());
    VGUISharedApplication().setHealthStore(std::make_shared<VTHealthStore>());
    VGUISetHasPresentedRingExplanation();
    VGUISharedApplication().setHealthStore(nullptr);
    run.say("today's walker: 220 of 400 kcal, 18 of 30 minutes, 7 of 12 hours, 6120 steps");
    run.say("sharing with Ana, Ben and Cleo");

    const std::filesystem::path shots =
        std::filesystem::path(run.root()).parent_path() / "screens" / "ringdial";
    std::error_code ec;
    std::filesystem::create_directories(shots, ec);
    const std::string script = (shots / "ringdial.script").string();
    if (!platform::writeFileAtomically(
            script, "wait 2\nshot rings\ncrown 3.8\nwait 2\nshot details\ncrown 3.7875\nwait 2\n"
                    "shot charts\nurl ringdial://steps\nwait 1\nshot steps\n"
                    "swipe 120 8 10 8\nwait 2\nshot friends\ncrown 1\nwait 2\n"
                    "tap 68 120\nwait 2\nshot friend\n"))
        return run.fail("cannot write the UI script " + script);
    // The crown moves the page 40 points a turn: the details come to the top after 3.8 turns
    // and the charts after as many again. On the friends page one turn brings the first
    // friend's row under the tap.
    auto launched = run.run(
        "watch", {"launch", run.root(), "Ringdial", "--script", script, "--shots", shots.string()});
    if (!launched.ok())
        return run.failed("watch launch Ringdial", launched);
    for (const char* shot : {"rings", "details", "charts", "steps", "friends", "friend"})
        if (!std::filesystem::is_regular_file(shots / (std::string(shot) + ".png")))
            return run.fail(std::string("Ringdial left no shot ") + shot);
    run.say("Ringdial showed today's rings: " + (shots / "rings.png").string());
    run.say("the crown turned down to the ring details: " + (shots / "details.png").string());
    run.say("turned on to the day's charts: " + (shots / "charts.png").string());
    run.say("opened ringdial://steps, it scrolled to the steps tile: " +
            (shots / "steps.png").string());
    run.say("swiped to the friends page: " + (shots / "friends.png").string());
    run.say("tapped a friend and saw their day: " + (shots / "friend.png").string());
    return true;
}

} // namespace watch::demo
