/*
 * Drives the Ringdial app through two scripted demo steps and checks what it left behind. Each
 * step writes UI scripts into a screens folder beside the device root, runs the app through the
 * watch tool's launch command, then looks for the expected PNG files before it reports on them. A
 * step ends at its first failure, which goes to the DemoRun it was given. What the store holds is
 * asked of the health command, a run of its own after the app has ended.
 */
#include "tools/watch/demo/ActivitySteps.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/health/VGUISharedApplication.h"
#include "platform/health/VGUISwitches.h"
#include "tools/watch/demo/DemoRun.h"

#include <filesystem>

namespace watch::demo {

bool ringdialSetUpStep(DemoRun& run) {
    // For the root /tmp/demo/root this is /tmp/demo/screens/ringdial-setup, outside the device's
    // own files.
    const std::filesystem::path shots =
        std::filesystem::path(run.root()).parent_path() / "screens" / "ringdial-setup";
    std::error_code ec;
    std::filesystem::create_directories(shots, ec);
    // The script leans on order: four swipes lie between intro-0 and intro-4, and the cells are
    // tapped by index, so a page or a metric added to the app shifts what the later lines hit. The
    // waits let each change settle before the next tap or shot.
    const std::string script = (shots / "setup.script").string();
    // Four seconds for the rings' animation, the pages swiped through, every metric skipped,
    // a level chosen and the editor's goal taken.
    if (!platform::writeFileAtomically(
            script, "wait 4\nshot intro-0\n"
                    "swipe 120 85 10 85\nwait 1\nswipe 120 85 10 85\nwait 1\n"
                    "swipe 120 85 10 85\nwait 1\nswipe 120 85 10 85\nwait 1\nshot intro-4\n"
                    "tap RGGSGettingStartedSummaryView/WUButton\nwait 1\nshot metrics\n"
                    "tap RGGSMenuButtonCell[0]\nwait 1\ntap RGGSButtonCell[1]\nwait 1\n"
                    "tap RGGSMenuButtonCell[1]\nwait 1\ntap RGGSButtonCell[1]\nwait 1\n"
                    "crown 2\nwait 1\n"
                    "tap RGGSMenuButtonCell[2]\nwait 1\ntap RGGSButtonCell[1]\nwait 1\n"
                    "tap RGGSMenuButtonCell[3]\nwait 1\ntap RGGSButtonCell[1]\nwait 1\n"
                    "tap RGGSMenuButtonCell[4]\nwait 1\ntap 68 146\nwait 1\n"
                    "tap RGGSButtonCell[1]\nwait 1\n"
                    "crown 8\nwait 1\ntap RGGSSetGoalButtonCell/WUButton\nwait 1\nshot levels\n"
                    "tap QGVActivityLevelView/WUButton[1]\nwait 1\nshot editor\n"
                    "tap QGVAdjustAcceptView/WUButton\nwait 2\nshot rings\n"))
        return run.fail("cannot write the UI script " + script);
    auto launched = run.run(
        "watch", {"launch", run.root(), "Ringdial", "--script", script, "--shots", shots.string()});
    if (!launched.ok())
        return run.failed("watch launch Ringdial", launched);
    // A successful launch does not prove that the script got to its end, so each shot is looked
    // for by itself. The names here must match the script's shot lines.
    for (const char* shot : {"intro-0", "intro-4", "metrics", "levels", "editor", "rings"})
        if (!std::filesystem::is_regular_file(shots / (std::string(shot) + ".png")))
            return run.fail(std::string("Ringdial left no shot ") + shot);
    auto today = run.run("watch", {"health", run.root(), "today"});
    if (!today.ok())
        return run.failed("watch health today", today);
    std::string saved = today.out;
    while (!saved.empty() && saved.back() == '\n')
        saved.pop_back();
    run.say("a new wearer went through the introduction: " + (shots / "intro-4.png").string());
    run.say("skipped every metric, chose a level and took the editor's goal: " +
            (shots / "editor.png").string());
    run.say("then the rings: " + (shots / "rings.png").string() + "; the store now holds " + saved);
    return true;
}

bool ringdialStep(DemoRun& run) {
    for (const char* fixture : {"walker", "sharing"}) {
        auto loaded = run.run("watch", {"health", run.root(), "load", fixture});
        if (!loaded.ok())
            return run.failed("watch health", loaded);
    }
    // The wearer went through the introduction on an earlier day.
    platform::setDeviceRoot(run.root());
    // This runs in the demo's own process, before the app starts: the root is set first, the store
    // is installed just for the call that sets the flag, and then it is taken out again.
    VGUISharedApplication().setHealthStore(std::make_shared<VTHealthStore>());
    VGUISetHasPresentedRingExplanation();
    VGUISharedApplication().setHealthStore(nullptr);
    // Fixed text, not read from the store: a change to the walker or sharing fixture has to be
    // repeated here.
    run.say("today's walker: 220 of 400 kcal, 18 of 30 minutes, 7 of 12 hours, 6120 steps");
    run.say("sharing with Ana, Ben and Cleo");

    const std::filesystem::path shots =
        std::filesystem::path(run.root()).parent_path() / "screens" / "ringdial";
    std::error_code ec;
    std::filesystem::create_directories(shots, ec);
    // Each script runs in a launch of its own, from the rings.
    auto launchWith = [&](const char* name, const std::string& text) {
        const std::string script = (shots / name).string();
        if (!platform::writeFileAtomically(script, text))
            return run.fail("cannot write the UI script " + script);
        auto launched = run.run("watch", {"launch", run.root(), "Ringdial", "--script", script,
                                          "--shots", shots.string()});
        return launched.ok() || run.failed("watch launch Ringdial", launched);
    };
    // The crown moves the page 40 points a turn: the details come to the top after 3.8 turns
    // and the charts after as many again. The menu's second item is "Change Move Goal", its
    // first "Weekly Summary".
    const std::string plus = "tap QGVAdjustAcceptView/QGVAdjustAcceptAdjustableButton[1]\n";
    // At 40 points a turn, 3.8 turns are 152 points and 3.7875 are 151.5, so the charts are shot
    // 303.5 points down. These lines share one run of the app, so each starts from the page and
    // scroll position the one before left.
    if (!launchWith("ringdial.script",
                    "wait 2\nshot rings\ncrown 3.8\nwait 2\nshot details\ncrown 3.7875\nwait 2\n"
                    "shot charts\nurl ringdial://steps\nwait 1\nshot steps\n"
                    "forcepress 1\nwait 1\n" +
                        plus + plus +
                        "tap QGVAdjustAcceptView/WUButton\nwait 1\nshot goal\n"
                        "forcepress 0\nwait 1\nshot weekly\n"))
        return false;
    // The page's own list takes swipes below its top edge. On the friends page one turn brings
    // the first friend's row under the tap.
    if (!launchWith("friends.script", "wait 2\nswipe 120 8 10 8\nwait 2\nshot friends\ncrown 1\n"
                                      "wait 2\ntap 68 120\nwait 2\nshot friend\n"))
        return false;
    // Six names come from the first script and two from the second. Both write into one folder, so
    // a name must not repeat across them, or the later shot would replace the earlier.
    for (const char* shot :
         {"rings", "details", "charts", "steps", "goal", "weekly", "friends", "friend"})
        if (!std::filesystem::is_regular_file(shots / (std::string(shot) + ".png")))
            return run.fail(std::string("Ringdial left no shot ") + shot);
    run.say("Ringdial showed today's rings: " + (shots / "rings.png").string());
    run.say("the crown turned down to the ring details: " + (shots / "details.png").string());
    run.say("turned on to the day's charts: " + (shots / "charts.png").string());
    run.say("opened ringdial://steps, it scrolled to the steps tile: " +
            (shots / "steps.png").string());
    // Asked after both launches have ended, so the goal reported is what the store holds and not
    // what the app's screen showed.
    auto today = run.run("watch", {"health", run.root(), "today"});
    if (!today.ok())
        return run.failed("watch health today", today);
    std::string saved = today.out;
    while (!saved.empty() && saved.back() == '\n')
        saved.pop_back();
    run.say("Change Move Goal, plus twice, Update: " + (shots / "goal.png").string() +
            "; the store now holds " + saved);
    run.say("Weekly Summary showed the week: " + (shots / "weekly.png").string());
    run.say("swiped to the friends page: " + (shots / "friends.png").string());
    run.say("tapped a friend and saw their day: " + (shots / "friend.png").string());
    return true;
}

} // namespace watch::demo
