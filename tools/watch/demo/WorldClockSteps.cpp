#include "tools/watch/demo/WorldClockSteps.h"

#include "platform/foundation/AtomicFile.h"
#include "tools/watch/demo/DemoRun.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>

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
    // London's page, then the crown to the next city, Tokyo.
    if (!platform::writeFileAtomically(script, "url mrd://list\nshot list\nsnapshot\nshot "
                                               "snapshot\nforeground\nurl mrd://id/3\nwait "
                                               "0.5\nshot city\ncrown 1.5\nwait 1\nshot city-2\n"))
        return run.fail("cannot write the UI script " + script);
    // Its debug lines say when the night side is drawn next.
    ::setenv("VELBIN_LOG_LEVEL", "debug", 1);
    auto launched = run.run("watch", {"launch", run.root(), "Meridians", "--script", script,
                                      "--shots", shots.string()});
    ::unsetenv("VELBIN_LOG_LEVEL");
    if (!launched.ok())
        return run.failed("watch launch Meridians", launched);
    for (const char* shot : {"list", "snapshot", "city", "city-2"})
        if (!std::filesystem::is_regular_file(shots / (std::string(shot) + ".png")))
            return run.fail(std::string("Meridians left no shot ") + shot);
    run.say("Meridians opened mrd://list and showed the four cities: " +
            (shots / "list.png").string());
    run.say("readied for a snapshot, the rows keep their names without times: " +
            (shots / "snapshot.png").string());
    run.say("mrd://id/3 opened London's page, the night side laid over the map: " +
            (shots / "city.png").string());
    run.say("a turn of the crown paged on to Tokyo: " + (shots / "city-2.png").string());
    std::smatch m;
    const std::string said = launched.out + launched.err;
    if (!std::regex_search(said, m, std::regex("Next terminator update in ([0-9]+)s")))
        return run.fail("Meridians did not say when it draws the night side next");
    const std::time_t next = std::time(nullptr) + std::stol(m[1].str());
    char at[32];
    std::strftime(at, sizeof at, "%H:%M:%S UTC", std::gmtime(&next));
    run.say("the day/night line moves a pixel every " + m[1].str() + " s; it is drawn next at " +
            at);
    return true;
}

} // namespace watch::demo
