/*
 * Takes songvaultd through its basic requests in one fixed order: validate, diagnostic, a
 * transaction, then lock and unlock. The first validation creates the library that the transaction
 * then writes to. Answers are compared with the exact lines expected, except the diagnostic, which
 * is known by its heading. The service manager's log is used only to word the report, and finding
 * no start line there is no failure.
 */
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
    // Skips the 4 characters of "pid "; atoi then stops at the first character that is not a
    // digit. If the process has already ended, the file does not open, the loop reads nothing and
    // the result is false.
    std::ifstream environ("/proc/" + std::to_string(std::atoi(startedLine.c_str() + at + 4)) +
                          "/environ");
    // Entries in /proc/N/environ are separated by NUL bytes, not by newlines.
    for (std::string entry; std::getline(environ, entry, '\0');)
        if (entry == "VELBIN_USER=501")
            return true;
    return false;
}

} // namespace

bool songvaultStep(DemoRun& run) {
    // The first validation makes the library.
    auto validated = run.run("songvaultctl", {"--root", run.root(), "validate", kLibrary});
    if (!validated.ok() || linesOf(validated.out) != std::vector<std::string>{"validate ok"})
        return run.failed("the device's library was not validated", validated);
    run.say("songvaultd validated " + std::string(kLibrary) + " through its gate, making it");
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

    // The query runs in the still open transaction, so it sees the insert before the commit. The
    // two question marks take 1001 and First Song, in that order.
    auto transaction = run.run(
        "songvaultctl",
        {"--root", run.root(), "begin", kLibrary, "0", "update", "T1",
         "INSERT INTO item (item_pid, title) VALUES (?, ?)", "1001", "s:First Song", "query", "T1",
         "SELECT item_pid, title FROM item ORDER BY item_pid", "end", "T1", "commit"});
    // The query has no WHERE, so this single row is right only if the library held no tracks
    // before. The step therefore has to come before any that adds tracks.
    const std::vector<std::string> expected = {"begin T1 ok", "update ok",
                                               "query [[1001,\"First Song\"]] ok", "end ok"};
    if (!transaction.ok() || linesOf(transaction.out) != expected)
        return run.failed("the transaction on the device's library did not go through",
                          transaction);
    run.say("a transaction on " + std::string(kLibrary) +
            ": one insert, the rows [[1001, \"First Song\"]], commit");

    // The lock is its caller's: taken and given back by one songvaultctl.
    auto locked = run.run("songvaultctl", {"--root", run.root(), "lock", "demo", "lock", "again",
                                           "unlock", "validate", kLibrary});
    // The second lock is meant to be refused, and the refusal quotes the reason given with the
    // first. songvaultctl must still go on to the unlock and end with success.
    const std::vector<std::string> lockLines = {
        "lock ok", "lock error 1000 Database is already locked. (Reason = demo)", "unlock ok",
        "validate ok"};
    if (!locked.ok() || linesOf(locked.out) != lockLines)
        return run.failed("the library could not be locked and unlocked", locked);
    run.say("locked for \"demo\" (a second lock refused: 1000), unlocked, validated again");
    return true;
}

} // namespace watch::demo
