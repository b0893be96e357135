#include "tools/watch/demo/CalendarSteps.h"

#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/DemoText.h"
#include "tools/watch/demo/DemoTools.h"

#include <ctime>

namespace watch::demo {

namespace {

constexpr const char* kDaemon = "com.velbin.agendamirrord";
constexpr const char* kSessionApplied = "Recv complete with error: None";

// Tomorrow's date in UTC, as iCalendar writes it: "20261230".
std::string tomorrow() {
    std::time_t t = std::time(nullptr) + 24 * 60 * 60;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &tm);
    return text;
}

// Until the daemon has applied `count` sessions in all.
bool awaitApplied(DemoRun& run, size_t count) {
    return DemoRun::awaitUntil(
        [&] { return linesWith(daemonLog(run, kDaemon), kSessionApplied).size() >= count; });
}

std::string eventLine(DemoRun& run) {
    auto shown = run.run("watch", {"calendar", run.root()});
    auto events = linesWith(shown.out, " UTC ");
    if (events.empty())
        return "no event";
    // "    2026-12-30 12:00-13:00 UTC  Lunch", spaces evened.
    std::string line;
    for (char c : events.front())
        if (c != ' ' || (!line.empty() && line.back() != ' '))
            line += c;
    return line;
}

bool session(DemoRun& run, std::vector<std::string> args, size_t number) {
    auto sent = runPhone(run, args);
    if (!sent.ok())
        return run.failed("the phone's calendar session did not finish", sent);
    if (!awaitApplied(run, number))
        return run.fail("the watch did not finish applying the phone's calendar session " +
                        std::to_string(number));
    return true;
}

} // namespace

bool calendarStep(DemoRun& run) {
    const std::string day = tomorrow();
    if (!session(run,
                 {"calendar", "--reset", "--session", "calendar-reset", "--store",
                  "Phone=acct-phone", "--calendar", "CAL-HOME=Home", "--event",
                  "lunch-1,Lunch," + day + "T120000Z," + day + "T130000Z"},
                 1))
        return false;
    auto started = linesWith(serviceManagerLog(run), std::string(kDaemon) + ": started");
    const bool byEvent =
        !started.empty() && started.front().find("(launch event HOP)") != std::string::npos;
    run.say(
        "the phone's first calendar message found nobody on the watch's sync service, so hopd " +
        std::string(byEvent ? "raised agendamirrord's HOP launch event and svcmgr started it"
                            : "passed it on to agendamirrord, which svcmgr had started"));
    run.say("a reset session brought a store (Phone), a calendar (Home) and Lunch tomorrow at "
            "12:00 UTC: the watch's calendar has " +
            eventLine(run));
    if (!session(run,
                 {"calendar", "--session", "calendar-delta", "--calendar", "CAL-HOME=Home",
                  "--event", "lunch-1,Lunch," + day + "T130000Z," + day + "T140000Z"},
                 2))
        return false;
    run.say("a delta session moved Lunch to 13:00: the watch's calendar has " + eventLine(run));
    return true;
}

} // namespace watch::demo
