#include "tools/watch/demo/WorldClockSteps.h"

#include "platform/foundation/AtomicFile.h"
#include "tools/watch/demo/DemoRun.h"

#include <filesystem>

namespace watch::demo {

bool meridiansStep(DemoRun& run) {
    // Kathmandu (+5:45), Pago Pago (-11), London and Tokyo.
    auto picked = run.run("watch", {"cities", run.root(), "set", "9", "11", "3", "6"});
    if (!picked.ok())
        return run.failed("watch cities", picked);
    run.say("the wearer's world clock list is now Kathmandu, Pago Pago, London and Tokyo");

    const std::filesystem::path shots =
        std::filesystem::path(run.root()).parent_path() / "screens" / "meridians";
    std::error_code ec;
    std::filesystem::create_directories(shots, ec);
    const std::string script = (shots / "meridians.script").string();
    if (!platform::writeFileAtomically(script,
                                       "url mrd://list\nshot list\nsnapshot\nshot snapshot\n"))
        return run.fail("cannot write the UI script " + script);
    auto launched = run.run("watch", {"launch", run.root(), "Meridians", "--script", script,
                                      "--shots", shots.string()});
    if (!launched.ok())
        return run.failed("watch launch Meridians", launched);
    for (const char* shot : {"list", "snapshot"})
        if (!std::filesystem::is_regular_file(shots / (std::string(shot) + ".png")))
            return run.fail(std::string("Meridians left no shot ") + shot);
    run.say("Meridians opened mrd://list and showed the four cities: " +
            (shots / "list.png").string());
    run.say("readied for a snapshot, the rows keep their names without times: " +
            (shots / "snapshot.png").string());
    return true;
}

} // namespace watch::demo
