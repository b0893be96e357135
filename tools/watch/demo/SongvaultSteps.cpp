#include "tools/watch/demo/SongvaultSteps.h"

#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/DemoText.h"
#include "tools/watch/demo/DemoTools.h"

#include <cstdlib>
#include <fstream>

namespace watch::demo {

namespace {

constexpr const char* kDaemon = "com.velbin.songvaultd";
constexpr const char* kLibrary = "/var/mobile/Media/Songvault/Library.db";
constexpr size_t kDiagnosticLines = 6;

// Whether svcmgr gave the process its "started, pid N" line names the mobile user.
bool runsAsMobile(const std::string& startedLine) {
    const size_t at = startedLine.find("pid ");
    if (at == std::string::npos)
        return false;
    std::ifstream environ("/proc/" + std::to_string(std::atoi(startedLine.c_str() + at + 4)) +
                          "/environ");
    for (std::string entry; std::getline(environ, entry, '\0');)
        if (entry == "VELBIN_USER=501")
            return true;
    return false;
}

} // namespace

bool songvaultStep(DemoRun& run) {
    // Until the daemon validates a library itself, the step makes it.
    auto made = run.run("songvaultctl", {"--root", run.root(), "--create", kLibrary});
    if (!made.ok())
        return run.failed("the device's library could not be made", made);
    auto diagnostic = run.run("songvaultctl", {"--root", run.root(), "--lines",
                                               std::to_string(kDiagnosticLines), "diagnostic"});
    if (!diagnostic.ok() || diagnostic.out.rfind("Songvault Diagnostic", 0) != 0)
        return run.failed("songvaultd gave no diagnostic", diagnostic);
    const auto started = linesWith(serviceManagerLog(run), std::string(kDaemon) + ": started");
    run.say(std::string(started.empty()
                            ? "songvaultd answered songvaultctl"
                            : "svcmgr started songvaultd for songvaultctl's first request") +
            (!started.empty() && runsAsMobile(started.back()) ? ", as the mobile user" : "") +
            "; its diagnostic begins:");
    for (const auto& line : linesOf(diagnostic.out))
        run.say("    " + line);

    auto transaction = run.run(
        "songvaultctl",
        {"--root", run.root(), "begin", kLibrary, "0", "update", "T1",
         "INSERT INTO item (item_pid, title) VALUES (?, ?)", "1001", "s:First Song", "query", "T1",
         "SELECT item_pid, title FROM item ORDER BY item_pid", "end", "T1", "commit"});
    const std::vector<std::string> expected = {"begin T1 ok", "update ok",
                                               "query [[1001,\"First Song\"]] ok", "end ok"};
    if (!transaction.ok() || linesOf(transaction.out) != expected)
        return run.failed("the transaction on the device's library did not go through",
                          transaction);
    run.say("a transaction on " + std::string(kLibrary) +
            ": one insert, the rows [[1001, \"First Song\"]], commit");
    return true;
}

} // namespace watch::demo
