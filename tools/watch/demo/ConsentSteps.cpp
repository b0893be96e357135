#include "tools/watch/demo/ConsentSteps.h"

#include "platform/foundation/AtomicFile.h"
#include "tools/watch/demo/DemoNames.h"
#include "tools/watch/demo/DemoPrograms.h"
#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/DemoText.h"
#include "tools/watch/demo/DemoTools.h"
#include "tools/watch/demo/ToolOutput.h"

#include <filesystem>

namespace watch::demo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCamera = "kPRVServiceCamera";
constexpr const char* kUsageText =
    "\t<key>JXCameraUsageDescription</key>\n\t<string>Shows the trail ahead.</string>\n";
// A copy of tubectl signed with the manager entitlement, kept while it runs: grantd reads the
// caller's signature from its executable file.
constexpr const char* kManagerCopy = "/private/var/tmp/prvmanager/tubectl";

// The app's Info.plist with a camera usage text before its last "</dict>".
bool addUsageText(DemoRun& run, const std::string& info) {
    std::string text = fileText(info);
    const size_t last = text.rfind("</dict>");
    if (last == std::string::npos)
        return run.fail("the installed app's Info.plist is no dictionary: " + run.shown(info));
    const size_t lineStart = text.rfind('\n', last) + 1;
    text.insert(lineStart, kUsageText);
    auto written = platform::writeFileAtomically(info, text);
    return written.ok() || run.fail("cannot write " + run.shown(info));
}

// The installed app, its executable swapped for firstapp.
std::string preparedApp(DemoRun& run) {
    const std::string info = findUnder(run, "/private/var/containers", "/Example.app/Info.plist");
    if (info.empty()) {
        run.fail("the installed app was not found under /private/var/containers");
        return {};
    }
    const std::string app = fs::path(info).parent_path().string();
    std::error_code ec;
    fs::copy_file(builtFile("firstapp"), app + "/Example", fs::copy_options::overwrite_existing,
                  ec);
    fs::permissions(app + "/Example", fs::perms(0755), ec);
    if (ec) {
        run.fail("cannot put firstapp in place of the app's executable: " + ec.message());
        return {};
    }
    return addUsageText(run, info) ? app : "";
}

// The wearer's answer to the prompt the app's request raises: allow.
bool answerPrompt(DemoRun& run) {
    const bool answered = DemoRun::awaitUntil([&] {
        return run.probe("watch", {"prompt", run.root(), "1", "allow"}).ok();
    });
    run.detail(answered ? "-- the wearer allowed the first prompt" : "-- no prompt to answer");
    return answered;
}

// The grant as the phone's table reads it: "kPRVServiceCamera for com.example.watchapp, allow".
std::string grantText(const ToolResult& phone) {
    for (const auto& send : dictionariesIn(phone.out)) {
        auto consent = platform::getOr<platform::Dictionary>(send, "consent", {});
        if (!consent.empty())
            return stringAt(consent, "service") + " for " + stringAt(consent, "slave") + ": " +
                   stringAt(consent, "statusName");
    }
    return "nothing";
}

// "grantd answered: { result = 1; }" → "1".
std::string resultIn(const std::string& out) {
    const size_t at = out.find("result = ");
    return at == std::string::npos ? "?" : out.substr(at + 9, out.find(';', at) - at - 9);
}

std::string managerCopy(DemoRun& run) {
    const std::string copy = run.hostPath(kManagerCopy);
    std::error_code ec;
    fs::create_directories(fs::path(copy).parent_path(), ec);
    fs::copy_file(builtFile("tubectl"), copy, fs::copy_options::overwrite_existing, ec);
    auto signedCopy =
        run.run("velbin-sign", {"sign", "--key", builtFile("platform-signing.key"), "--identifier",
                                "com.velbin.prvmanager", "--entitlement",
                                "com.velbin.private.prv.manager=true", copy});
    if (ec || !signedCopy.ok()) {
        run.failed("the manager's copy of tubectl could not be signed", signedCopy);
        return {};
    }
    return copy;
}

std::string decisionsText(const ToolResult& read) {
    std::vector<std::string> decisions;
    for (const auto& reply : dictionariesIn(read.out))
        for (const auto& service : platform::getOr<platform::Array>(reply, "services", {}))
            if (service.isDictionary())
                decisions.push_back(stringAt(service.asDictionary(), "service") +
                                    (platform::getOr<bool>(service.asDictionary(), "granted", false)
                                         ? " granted"
                                         : " not granted"));
    return decisions.empty() ? "no decision" : listed(decisions);
}

} // namespace

namespace {

// The app asks grantd for the camera and the wearer allows; grantd tells the phone, which waits
// for its session.
bool askForCamera(DemoRun& run, const std::string& app) {
    const std::string ready = readyFile(run, "consent");
    auto peer = startPhone(
        run, {"sync", "--service", kConsentSyncService, "--wait-request", "--watch-sends"}, ready);
    if (!peer || !run.awaitReady(ready))
        return run.fail("the phone did not come onto the link for grantd's session");
    auto client = run.start(app + "/Example", {"access", kCamera});
    if (!client)
        return run.fail("the installed app could not be started");
    if (!answerPrompt(run)) {
        run.stop(*client);
        run.stop(*peer);
        return run.fail("grantd showed the wearer no prompt for the app's request");
    }
    auto asked = run.finish(*client);
    auto phone = run.finish(*peer);
    if (!asked.ok())
        return run.failed("the app's request for the camera was not answered", asked);
    run.say("the installed watch app (its executable swapped for firstapp, given a camera usage "
            "text) asked grantd for the camera; the wearer's prompt was answered allow, and "
            "grantd answered: result " +
            resultIn(asked.out));
    run.say("grantd told the phone in a delta session: " + grantText(phone));
    return true;
}

// The phone sets its own denial; a manager reads the app's decisions back.
bool overrule(DemoRun& run) {
    auto overruled =
        runPhone(run, {"sync", "--service", kConsentSyncService, "--consent",
                       std::string("update,") + kCamera + "," + kAppBundleID + ",master_set_deny"});
    if (!overruled.ok())
        return run.failed("the phone's own denial did not reach the watch", overruled);
    const std::string manager = managerCopy(run);
    if (manager.empty())
        return false;
    auto read =
        run.run(manager, {"send", "com.velbin.grantd", "--string",
                          "function=PRVAccessCopyInformationForBundle", "--string",
                          std::string("client=") + kAppBundleID, "--string", "client_type=bundle"});
    if (!read.ok())
        return run.failed("grantd did not tell the manager the app's decisions", read);
    run.say("the phone then set its own denial in a session of its own; grantd now tells a "
            "manager: " +
            decisionsText(read));
    return true;
}

} // namespace

bool consentStep(DemoRun& run) {
    const std::string app = preparedApp(run);
    return !app.empty() && askForCamera(run, app) && overrule(run);
}

} // namespace watch::demo
