#include "tools/watch/demo/InstallSteps.h"

#include "platform/foundation/AtomicFile.h"
#include "tools/watch/demo/DemoNames.h"
#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/DemoText.h"
#include "tools/watch/demo/DemoTools.h"
#include "tools/watch/demo/RegistryListing.h"
#include "tools/watch/demo/ToolOutput.h"

#include <filesystem>

namespace watch::demo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kManagerService = "com.velbin.wareferryd.application-manager";
constexpr const char* kManagerSelector = "installWatchAppWithBundleID:completion:";
constexpr const char* kUpdatedNotice = "Posting FRYApplicationsUpdatedKernwellNotification";

// "com.example.watchapp 1.0 (watch app 2.0, companion com.example.phone)" of an entry the
// watch tells the phone about (B, V, K, C).
std::string entryText(const platform::Value& entry) {
    if (!entry.isDictionary())
        return plainText(entry);
    const auto& e = entry.asDictionary();
    return stringAt(e, "B") + " " + stringAt(e, "V") + " (watch app " + stringAt(e, "K") +
           ", companion " + stringAt(e, "C") + ")";
}

// The payload of the watch's answer to a phone's send (the last send it printed).
platform::Dictionary answerTo(const ToolResult& sent) {
    auto printed = dictionariesIn(sent.out);
    return printed.empty() ? platform::Dictionary() : payloadOf(printed.back());
}

ToolResult sendToWareferry(DemoRun& run, const std::vector<std::string>& message) {
    std::vector<std::string> args{"send", "--service", kAppSyncService};
    args.insert(args.end(), message.begin(), message.end());
    args.push_back("--await-response");
    return runPhone(run, args);
}

std::string answerType(const platform::Dictionary& payload) {
    return "T " + std::to_string(platform::getOr<int64_t>(payload, "T", 0));
}

ToolResult askManager(DemoRun& run, const std::vector<std::string>& signing) {
    std::vector<std::string> args = signing;
    args.insert(args.end(), {"call", kManagerService, kManagerSelector, "--arg",
                             "com.example.other", "--reply-values", "1"});
    return run.run("tubectl", args);
}

} // namespace

bool makeFixtureApp(DemoRun& run, const std::string& devicePath,
                    const std::vector<std::string>& more) {
    std::error_code ec;
    fs::remove_all(run.hostPath(devicePath), ec);
    std::vector<std::string> args{"fixture", run.hostPath(devicePath)};
    args.insert(args.end(), more.begin(), more.end());
    auto made = run.run("workspacectl", args);
    return made.ok() || run.failed("the fixture app could not be made", made);
}

std::string entriesText(const platform::Dictionary& payload, const char* key) {
    std::vector<std::string> entries;
    for (const auto& entry : platform::getOr<platform::Array>(payload, key, {}))
        entries.push_back(entryText(entry));
    return entries.empty() ? "none" : listed(entries);
}

bool transferFailed(DemoRun& run, const std::string& what, const ToolResult& sent) {
    const auto answers = transferAnswers(sent.out);
    if (answers.empty())
        return run.failed(what, sent);
    return run.fail(what + ": the watch answered " + joined(answers) + " (ER is its error code)");
}

std::vector<std::string> transferAnswers(const std::string& out) {
    std::vector<std::string> answers;
    std::string firstProgress, lastProgress;
    for (const auto& line : linesOf(out)) {
        if (line.rfind("install progress PG=", 0) == 0) {
            lastProgress = line.substr(20);
            if (firstProgress.empty())
                firstProgress = lastProgress;
            continue;
        }
        if (line.rfind("install done", 0) == 0 && !firstProgress.empty())
            answers.push_back("install progress " + firstProgress +
                              (lastProgress == firstProgress ? "" : " to " + lastProgress));
        if (line.find(" ER=") != std::string::npos)
            answers.push_back(line);
    }
    return answers;
}

std::string stagedText(DemoRun& run) {
    auto staged = linesWith(daemonLog(run, "com.velbin.workspaced"), "Staged ");
    if (staged.empty())
        return "no staging logged";
    const std::string& line = staged.back();
    return run.shown(line.substr(line.find("Staged ")));
}

bool installStep(DemoRun& run) {
    if (!makeFixtureApp(run, kFixtureItem))
        return false;
    auto sent = runPhone(run, {"send-app", "--dir", run.hostPath(kFixtureItem), "--wi",
                               kAppBundleID, "--frames", "20", "--user-initiated", "--se", "k=v"});
    if (!sent.ok())
        return transferFailed(run, "the phone could not install the fixture app", sent);
    auto list = run.run("workspacectl", {"list"});
    auto apps = listedApps(list.out);
    if (apps.empty())
        return run.failed("the registry lists no app after the install", list);
    const ListedApp& app = apps.front();
    run.detail("-- where Bundlewright staged it\n" + stagedText(run));
    run.say("the phone sent wareferryd the fixture watch app " + std::string(kAppBundleID) +
            ", an archive in 20 frames on a stream through hopd, and heard back: " +
            joined(transferAnswers(sent.out)));
    run.say("Bundlewright staged it for the registry, which validated it and recorded " +
            app.identifier + " " + app.version + ":");
    run.say("  " + abridged(app.bundle));
    run.say("crated made its data container, group container (" + listed(app.groups) +
            ") and its extension's");
    return true;
}

bool syncStep(DemoRun& run) {
    auto reunion = sendToWareferry(run, {"--message", "T:int=1"});
    if (!reunion.ok())
        return run.failed("wareferryd did not answer the reunion sync", reunion);
    auto apps = answerTo(reunion);
    run.say("reunion sync (T 1): the watch answered " + answerType(apps) + " with its apps, " +
            entriesText(apps, "IA") + ", and placeholders: " + entriesText(apps, "IP"));
    const std::string profile = findUnder(run, kFixtureItem, "/embedded.mobileprovision");
    auto installed =
        sendToWareferry(run, {"--message", "T:int=6", "--message-data", "PD=" + profile});
    if (!installed.ok())
        return run.failed("wareferryd did not answer the profile install", installed);
    auto done = answerTo(installed);
    run.say("profile install (T 6, the fixture's profile): answered " + answerType(done) +
            (done.count("ER") ? ", error " + plainText(done["ER"]) : ", no error"));
    auto profiles = sendToWareferry(run, {"--message", "T:int=8"});
    if (!profiles.ok())
        return run.failed("wareferryd did not answer the profile list", profiles);
    auto list = answerTo(profiles);
    std::vector<std::string> names;
    for (const auto& [uuid, p] : platform::getOr<platform::Dictionary>(list, "PX", {}))
        if (p.isDictionary())
            names.push_back("\"" + stringAt(p.asDictionary(), "name") + "\"" +
                            (platform::getOr<bool>(p.asDictionary(), "validity", false)
                                 ? " (valid)"
                                 : " (not valid)"));
    run.say("profile list (T 8): answered " + answerType(list) + " with " +
            std::to_string(names.size()) + " profile" + (names.size() == 1 ? "" : "s") +
            (names.empty() ? "" : ", " + listed(names)));
    return true;
}

namespace {

bool noticeToPhone(DemoRun& run) {
    constexpr const char* kAgain = "/private/var/tmp/Example_item_again";
    if (!makeFixtureApp(run, kAgain))
        return false;
    const std::string ready = readyFile(run, "watcher-scenario");
    auto peer =
        startPhone(run, {"expect", "--service", kAppSyncService, "--where", "T:int=4"}, ready);
    if (!peer || !run.awaitReady(ready))
        return run.fail("the phone did not come onto the link to hear the watch");
    auto installed = run.run("workspacectl", {"install", run.hostPath(kAgain)});
    auto heard = run.finish(*peer);
    if (!installed.ok())
        return run.failed("the registry did not install the app again", installed);
    if (!heard.ok())
        return run.failed("the phone was not told of the installed app (T 4)", heard);
    auto told = answerTo(heard);
    auto posted = linesWith(fileText(run.hostPath(kWareferryLog)), kUpdatedNotice);
    auto available = run.run("watch", {"plist", run.root(), kAvailableApps});
    auto lists = dictionariesIn(available.out);
    std::vector<std::string> apps;
    if (!lists.empty())
        for (const auto& [id, version] :
             platform::getOr<platform::Dictionary>(lists.front(), "AppList", {}))
            apps.push_back(id);
    run.say("workspacectl installed the app again; on its registered notice wareferryd told the "
            "phone (T 4) of " +
            entriesText(told, "IA") + ", " + (posted.empty() ? "posted no" : "posted") +
            " FRYApplicationsUpdatedKernwellNotification and listed " +
            (apps.empty() ? std::string("nothing") : listed(apps)) + " in AvailableApps.plist");
    return true;
}

bool managerCalls(DemoRun& run) {
    const std::string entitlements = run.hostPath("/private/var/tmp/allowed-spi.plist");
    (void)platform::writeFileAtomically(
        entitlements, "<plist version=\"1.0\"><dict><key>com.velbin.wareferryd.allowedSPI</key>"
                      "<array><string>InstallDialkitApp</string></array></dict></plist>\n");
    auto allowed =
        askManager(run, signedAs("com.velbin.watchapps", {"--entitlements", entitlements}));
    auto reply = callReply(allowed);
    if (!allowed.ok() || reply.empty())
        return run.failed("wareferryd's application-manager service did not answer", allowed);
    if (auto error = errorIn(reply[0]); !error.empty())
        return run.fail("wareferryd refused a client allowed to ask: " + error);
    auto heard = runPhone(run, {"expect", "--service", kAppSyncService, "--where", "T:int=15"});
    if (!heard.ok())
        return run.failed("the phone was not asked to install the app (T 15)", heard);
    std::vector<std::string> asked;
    for (const auto& id : platform::getOr<platform::Array>(answerTo(heard), "BL", {}))
        asked.push_back(plainText(id));
    run.say("a watch process with the application-manager entitlement had wareferryd ask the "
            "phone to install " +
            listed(asked) + ": no error, and the phone received T 15");
    auto refused = askManager(run, signedAs("com.velbin.watchapps"));
    auto refusal = callReply(refused);
    run.say("without the entitlement the call fails with " +
            (refusal.empty() ? refused.complaint() : errorIn(refusal[0])));
    return true;
}

} // namespace

bool appListStep(DemoRun& run) {
    return noticeToPhone(run) && managerCalls(run);
}

} // namespace watch::demo
