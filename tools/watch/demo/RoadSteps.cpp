/*
 * Follows version 2.0 of the example app from the phone's transfer to the registry observer and
 * tells it in seven numbered sentences. roadStep notes the length of wareferryd's log, runs the
 * transfer, and hands the phone's output and the new log lines to the functions that word
 * sentences 1 to 5; `companion` and `observerBack` then run exchanges of their own for 6 and 7.
 * The order matters, since the later parts look at what the transfer and install left behind.
 */
#include "tools/watch/demo/RoadSteps.h"

#include "platform/foundation/PropertyList.h"
#include "tools/watch/demo/DemoNames.h"
#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/DemoText.h"
#include "tools/watch/demo/DemoTools.h"
#include "tools/watch/demo/ExampleExtension.h"
#include "tools/watch/demo/InstallSteps.h"
#include "tools/watch/demo/ObserverSteps.h"
#include "tools/watch/demo/RegistryListing.h"
#include "tools/watch/demo/TetherSteps.h"
#include "tools/watch/demo/ToolOutput.h"

#include <filesystem>
#include <regex>

namespace watch::demo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kItem = "/private/var/tmp/Example_item_2.0";
constexpr const char* kStaging = "/private/var/mobile/Library/Caches/com.velbin.Wareferry.staging";

// wareferryd's log lines written since `from` lines, without their time and function.
std::vector<std::string> wareferryLinesSince(DemoRun& run, size_t from) {
    // Cuts everything up to the digit in angle brackets and the function name after it, so "12:00
    // <5> main: Connection complete" becomes "Connection complete". `has` compares line starts and
    // would miss the messages with the prefix left on. A line the pattern does not match stays as
    // it is. The regex is static so that it is built once.
    static const std::regex prefix(R"(^.*<[0-9]> (-\[[^\]]*\][A-Za-z_0-9]*|[A-Za-z_0-9]+): )");
    auto lines = linesOf(fileText(run.hostPath(kWareferryLog)));
    std::vector<std::string> out;
    for (size_t i = from; i < lines.size(); ++i)
        out.push_back(std::regex_replace(lines[i], prefix, ""));
    return out;
}

bool has(const std::vector<std::string>& lines, const std::string& start) {
    for (const auto& line : lines)
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

std::string lineStarting(const std::string& text, const std::string& start) {
    for (const auto& line : linesOf(text))
        if (line.rfind(start, 0) == 0)
            return line;
    return "no \"" + start + "\"";
}

// The phone's transfer of version 2.0, staying on the link for the watcher's notice (T 4).
bool transfer(DemoRun& run, ToolResult* sent) {
    if (!makeFixtureApp(run, kItem, {"--version", "2.0"}))
        return false;
    // The profile is looked up inside the app just built, so the fixture has to exist first.
    const std::string profile = findUnder(run, kItem, "/embedded.mobileprovision");
    *sent = runPhone(run, {"send-app", "--dir", run.hostPath(kItem), "--wi", kAppBundleID,
                           "--frames", "20", "--user-initiated", "--rc", "arm64", "--se", "k=v",
                           "--pd", "p1=" + profile, "--then-expect", "--service", kAppSyncService,
                           "--where", "T:int=4"});
    return sent->ok() || transferFailed(run, "the phone could not install version 2.0", *sent);
}

void sayTransfer(DemoRun& run, const ToolResult& sent, const std::vector<std::string>& fry) {
    // A count of 1 means that the log shows no restart of the daemon; a higher one shows that it
    // was started again.
    const size_t starts =
        linesWith(serviceManagerLog(run), "com.velbin.wareferryd: started").size();
    run.say("1. the phone asked for a stream; wareferryd (started " +
            (starts == 1 ? std::string("once") : std::to_string(starts) + " times") +
            " by svcmgr, kept alive) " +
            (has(fry, "Connection complete") ? "opened it via hopd" : "did not open it"));
    run.say("2. the hello (user-initiated, arm64): " +
            lineStarting(sent.out, "hello response").substr(15) + "; wareferryd " +
            (has(fry, "Preflight complete") ? "holds staging, power assertion, transaction"
                                            : "did not get ready"));
    run.say("3. the archive in 20 frames: " + lineStarting(sent.out, "transfer done"));
}

bool sayInstall(DemoRun& run, const ToolResult& sent) {
    std::error_code ec;
    // is_empty sets `ec` before the right side of || is read, so a staging directory that cannot
    // be read, for example because it is gone, also counts as empty.
    const bool emptied = fs::is_empty(run.hostPath(kStaging), ec) || ec;
    run.detail("-- where Bundlewright staged it\n" + stagedText(run));
    const std::string prefs = findUnder(run, "/private/var/mobile/Containers/Shared/AppGroup",
                                        "/group.com.example.watch.plist");
    auto groupPrefs = platform::readPropertyListFile(prefs);
    run.detail("-- the extension's group container preferences\n" + fileText(prefs));
    auto list = run.run("workspacectl", {"list"});
    auto apps = listedApps(list.out);
    if (apps.empty())
        return run.failed("the registry lists no app after the install of 2.0", list);
    std::vector<std::string> install;
    for (const auto& answer : transferAnswers(sent.out))
        if (answer.rfind("install", 0) == 0)
            install.push_back(answer);
    run.say("4. the install (preferences k=v, profile p1): " + joined(install) +
            "; the registry has " + apps.front().identifier + " " + apps.front().version +
            ", the group preferences hold " +
            (groupPrefs ? plainText(*groupPrefs) : std::string("nothing")) +
            (emptied ? ", wareferryd's staging is empty" : ""));
    return true;
}

void sayNotice(DemoRun& run, const ToolResult& sent, const std::vector<std::string>& fry) {
    // The notice is taken from the last dictionary the phone printed. Each dictionary in its "IA"
    // array gives one item, the strings under "B" and "V" with a space between; with no output or
    // no such array the sentence says "nothing".
    auto told = dictionariesIn(sent.out);
    std::vector<std::string> versions;
    if (!told.empty())
        for (const auto& entry : platform::getOr<platform::Array>(payloadOf(told.back()), "IA", {}))
            if (entry.isDictionary())
                versions.push_back(stringAt(entry.asDictionary(), "B") + " " +
                                   stringAt(entry.asDictionary(), "V"));
    run.say("5. the phone got the registered notice (T 4: " +
            (versions.empty() ? std::string("nothing") : listed(versions)) + "); wareferryd " +
            (has(fry, "Updating entry for app") ? "updated" : "added") + " the app's entry and " +
            (has(fry, "Posting FRYApplicationsUpdated")
                 ? "posted FRYApplicationsUpdatedKernwellNotification"
                 : "posted no notification"));
    run.run("watch", {"plist", run.root(), kAvailableApps});
}

bool companion(DemoRun& run) {
    auto updated =
        linesWith(daemonLog(run, "com.velbin.tetherd"), "updated HOP with list of services");
    // "… updated HOP with list of services: [com.example.phone]"
    std::string services = "none";
    // The last such line holds the latest list. In one ending "[com.example.phone]" the cut starts
    // after the opening bracket and takes the 17 characters before the closing one. With no such
    // line `services` stays "none".
    if (!updated.empty()) {
        const std::string& line = updated.back();
        const size_t open = line.rfind('[');
        services = line.substr(open + 1, line.rfind(']') - open - 1);
    }
    ExampleExtension app(run, "tetherapp_on_unlock", {"serve"});
    // Activation has to come before the first-unlock state, and reachability before the request,
    // since each wait looks for the line that the exchange before it brings about.
    if (!app.started() || !app.awaitLines("activated "))
        return run.fail("the example extension did not activate on Tetherlink");
    auto unlocked = sendFirstUnlockState(run);
    if (!unlocked.ok())
        return run.failed("tetherd did not acknowledge the phone's first-unlock state", unlocked);
    if (!app.awaitLines("state reachable=1"))
        return run.fail("the example extension never became reachable after the phone's answer");
    std::string reply;
    if (!requestOfPhone(run, "road", &reply))
        return false;
    // Gives the extension time to print the request it served, so that stopping it does not cut
    // that line off.
    app.awaitLines("request ");
    app.stop();
    run.say("6. tetherd gave the link the companion's sub-service " + services +
            "; the phone's first-unlock state made the extension reachable, and it answered the "
            "phone's request (\"" +
            reply + "\")");
    return true;
}

bool observerBack(DemoRun& run) {
    std::vector<std::string> objects;
    if (!observerSession(run, false, &objects))
        return false;
    const std::string defaults =
        findUnder(run, "/private/var", "/Library/Preferences/com.velbin.rostersentry.plist");
    // Read after the session, so the number shown is the anchor as the session left it. An
    // unreadable file or a missing key gives "?" and not a failure.
    auto anchor = platform::readPropertyListFile(defaults);
    run.detail("-- the anchor in the observer host's defaults\n" + fileText(defaults));
    const auto sequence =
        anchor && anchor->isDictionary()
            ? platform::get<int64_t>(anchor->asDictionary(),
                                     "QSTApplicationWorkspaceObserverRNSequenceNumber")
            : std::nullopt;
    run.say("7. the registry observer's delta session carried " + observerObjectsText(objects) +
            "; the observer's anchor is now sequence " +
            (sequence ? std::to_string(*sequence) : std::string("?")));
    return true;
}

} // namespace

bool roadStep(DemoRun& run) {
    // Taken before the transfer, so that lines from earlier steps are not counted as this one's:
    // with 40 lines in the log now, wareferryLinesSince later starts at index 40. If the log has
    // not grown by then, its result is empty.
    const size_t from = linesOf(fileText(run.hostPath(kWareferryLog))).size();
    ToolResult sent;
    if (!transfer(run, &sent))
        return false;
    const auto fry = wareferryLinesSince(run, from);
    run.detail("-- wareferryd's log meanwhile");
    for (const auto& line : fry)
        run.detail(run.shown(line));
    sayTransfer(run, sent, fry);
    if (!sayInstall(run, sent))
        return false;
    sayNotice(run, sent, fry);
    if (!companion(run) || !observerBack(run))
        return false;
    // Daemons that ended by a signal do not fail the step; their log lines are counted and the
    // first is quoted.
    auto signalled = linesWith(serviceManagerLog(run), "exited with signal");
    run.say(signalled.empty()
                ? "no daemon ended by a signal on the way"
                : std::to_string(signalled.size()) +
                      " daemons ended by a signal on the way: " + run.shown(signalled.front()));
    return true;
}

} // namespace watch::demo
