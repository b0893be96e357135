#include "tools/watch/demo/BootSteps.h"

#include "keybag/sessions/LVUserSessionKeys.h"
#include "platform/codesign/PlatformKey.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/svcmgr/Protocol.h"
#include "tools/watch/UserSessions.h"
#include "tools/watch/demo/DemoNames.h"
#include "tools/watch/demo/DemoPrograms.h"
#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/DemoText.h"
#include "tools/watch/demo/DemoTools.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

namespace watch::demo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kEarlyBootLabel = "com.velbin.mobile.lockvaultd.init";

// The root as the person who ran ./run names it: relative to where they are, when beneath.
std::string rootShown(const DemoRun& run) {
    std::error_code ec;
    const fs::path relative = fs::relative(run.root(), fs::current_path(ec), ec);
    const std::string text = relative.string();
    return ec || text.empty() || text.rfind("..", 0) == 0 ? run.root() : text;
}

std::vector<platform::Dictionary> serviceDefinitions(const DemoRun& run) {
    std::vector<platform::Dictionary> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(
             run.hostPath(platform::svcmgr::protocol::kDefinitionsDevicePath), ec))
        if (auto plist = platform::readPropertyListFile(entry.path().string());
            plist && plist->isDictionary())
            out.push_back(plist->asDictionary());
    return out;
}

bool flag(const platform::Dictionary& definition, const char* key) {
    return platform::getOr<bool>(definition, key, false);
}

// Servers check their clients' signatures with the platform key the restore installs.
bool publicKeyInstalled(DemoRun& run) {
    std::error_code ec;
    if (fs::is_regular_file(run.hostPath(platform::codesign::kPlatformPublicKeyDevicePath), ec))
        return true;
    return run.fail("the restore left no platform public key at " +
                    std::string(platform::codesign::kPlatformPublicKeyDevicePath));
}

// "Key = value" lines of `watch answers`, values unquoted; nested lines are skipped.
std::map<std::string, std::string> answerTable(const std::string& out) {
    std::map<std::string, std::string> table;
    for (const auto& line : linesOf(out)) {
        const size_t eq = line.find(" = ");
        if (eq == std::string::npos || line[0] == ' ')
            continue;
        std::string value = line.substr(eq + 3);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        table[line.substr(0, eq)] = value;
    }
    return table;
}

// The names of a directory's entries, sorted, links marked "name -> target".
std::vector<std::string> entriesOf(const std::string& dir, bool links) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.' || entry.is_symlink() != links)
            continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What svcmgr started at boot, by label, in its order.
std::vector<std::string> startedAtBoot(const std::string& log) {
    std::vector<std::string> labels;
    for (const auto& line : linesWith(log, ": started, pid ")) {
        if (line.find("(boot)") == std::string::npos)
            continue;
        const size_t end = line.find(": started, pid ");
        const size_t start = line.rfind(": ", end - 1);
        labels.push_back(line.substr(start + 2, end - start - 2));
    }
    return labels;
}

} // namespace

bool restoreStep(DemoRun& run) {
    auto restored = run.run("watch", {"restore", run.root()});
    if (!restored.ok())
        return run.failed("the restore failed", restored);
    if (!publicKeyInstalled(run))
        return false;
    const auto definitions = serviceDefinitions(run);
    const auto bootTasks = std::count_if(definitions.begin(), definitions.end(),
                                         [](const auto& d) { return flag(d, "BootTask"); });
    run.say("restored a fresh watch under " + rootShown(run) +
            ": its directories, the system keybag made by the key store, " +
            std::to_string(definitions.size()) + " service definitions for svcmgr (" +
            std::to_string(bootTasks) + " a boot task) and the build's platform public key");
    return true;
}

bool bootStep(DemoRun& run) {
    auto booted = run.run("watch", {"boot", run.root()});
    if (!booted.ok())
        return run.failed("the simulated boot failed", booted);
    const std::string said = firstLine(booted.out);
    const size_t session = said.find("session ");
    run.say("simulated " + said.substr(0, said.find(',')) + " (session " +
            (session == std::string::npos ? "?" : abridged(said.substr(session + 8))) +
            "): /private/var/run emptied, the kernel's volatile state reset");
    return true;
}

bool layoutStep(DemoRun& run) {
    auto layout = run.run("watch", {"layout", run.root()});
    if (!layout.ok())
        return run.failed("the layout could not be read", layout);
    run.say("top level: " + joined(entriesOf(run.root(), false), " ") + "; " +
            listed(entriesOf(run.root(), true)) + " link into private");
    run.say("/private/var: " + joined(entriesOf(run.hostPath("/private/var"), false), " "));
    return true;
}

bool answersStep(DemoRun& run) {
    auto answers = run.run("watch", {"answers", run.root()});
    if (!answers.ok())
        return run.failed("the device information could not be read", answers);
    auto a = answerTable(answers.out);
    const size_t count = a.size() - a.count("boot count");
    run.say("the watch answers as a " + a["DeviceClass"] + " (" + a["ProductType"] + "), " +
            a["ProductName"] + " " + a["ProductVersion"] + ", build " + a["BuildVersion"] +
            (a["MultiUserCapable"] == "true" ? ", multi-user" : ", single-user"));
    run.say("battery " + a["BatteryCurrentCapacity"] + "%" +
            (a["BatteryIsCharging"] == "true" ? ", charging" : ", not charging") + "; " +
            std::to_string(count) + " answers in all; boot count " + a["boot count"]);
    return true;
}

bool upStep(DemoRun& run) {
    auto up = run.run("watch", {"up", run.root()});
    for (const char* part : {"simkernel", "crierd", "svcmgr"})
        if (!up.ok() || std::strcmp(part, "simkernel") == 0)
            run.detail("-- " + std::string(part) + ".out\n" +
                       fileText(run.hostPath(std::string(kLogsDevicePath) + "/" + part + ".out")));
    if (!up.ok())
        return run.failed("the watch did not come up", up);
    // "watch up: simkernel (1) crierd (2) svcmgr (3); boot tasks done"
    auto pidOf = [&](const std::string& name) {
        const size_t at = up.out.find(name + " (");
        return at == std::string::npos ? std::string("?")
                                       : up.out.substr(at + name.size() + 2,
                                                       up.out.find(')', at) - at - name.size() - 2);
    };
    run.say("started the kernel stand-in simkernel (pid " + pidOf("simkernel") +
            "), the notification hub crierd (" + pidOf("crierd") +
            ") and the service manager svcmgr (" + pidOf("svcmgr") +
            "), each once the one before answered; they run until ./run ends");
    return true;
}

bool bootTasksStep(DemoRun& run) {
    const std::string initLog = daemonLog(run, kEarlyBootLabel);
    run.detail(linesWith(serviceManagerLog(run), kEarlyBootLabel).empty()
                   ? std::string()
                   : "-- " + std::string(kEarlyBootLabel) + ".log\n" + initLog);
    if (serviceManagerLog(run).find(std::string(kEarlyBootLabel) + ": boot task done") ==
        std::string::npos)
        return run.fail("svcmgr did not finish the boot task " + std::string(kEarlyBootLabel) +
                        " (see " + kServiceManagerLog + ")");
    const bool loaded = initLog.find("System Keybag loaded") != std::string::npos;
    const bool bound = initLog.find("keybag_for_volume_with_cookie SUCCESS") != std::string::npos;
    if (!loaded || !bound)
        return run.fail("the keybag daemon's early-boot pass did not load the system keybag");
    run.say("svcmgr first ran the boot task " + std::string(kEarlyBootLabel) +
            " to its end: the keybag daemon's early-boot pass, which loaded the system keybag the "
            "restore made and bound it to the data volume");
    // The daemons that start at boot follow at once; their start lines may still be coming.
    const auto definitions = serviceDefinitions(run);
    const size_t atBoot =
        size_t(std::count_if(definitions.begin(), definitions.end(), [](const auto& d) {
            return flag(d, "StartWhenLoaded") && !flag(d, "BootTask");
        }));
    DemoRun::awaitUntil([&] { return startedAtBoot(serviceManagerLog(run)).size() >= atBoot; },
                        std::chrono::seconds(5));
    std::vector<std::string> names;
    for (const auto& label : startedAtBoot(serviceManagerLog(run)))
        names.push_back(lastPart(label));
    run.say("then the daemons that run from boot: " + listed(names));
    return true;
}

bool keybagsStep(DemoRun& run) {
    auto keybags = run.run("watch", {"keybags", run.root()});
    if (!keybags.ok())
        return run.failed("the key store could not be asked", keybags);
    std::vector<std::string> files;
    for (const auto& line : linesOf(keybags.out)) {
        if (line.rfind("key store: ", 0) == 0) {
            run.say("the key store: " + line.substr(11));
            continue;
        }
        // "/private/var/keybags/NAME  what it is, details": the name and what it is.
        const size_t gap = line.find("  ");
        if (gap == std::string::npos)
            continue;
        const std::string what = line.substr(gap + 2);
        std::string path = line.substr(0, gap);
        if (path.back() == '/')
            path.pop_back();
        files.push_back(fs::path(path).filename().string() +
                        (what == "directory" ? " (a directory)"
                                             : " (a " + what.substr(0, what.find(", IV")) + ")"));
    }
    run.say("in /private/var/keybags: " + listed(files));
    return true;
}

namespace {

std::string sessionListSentence(const UserSessions::Reply& reply) {
    if (reply.code != 0)
        return "the keybag daemon refused the session list with error " +
               UserSessions::errorText(reply.code);
    const platform::Value* uids = reply.values.empty() ? nullptr : &reply.values.front();
    if (!uids || !uids->isArray() || uids->asArray().empty())
        return "there are no user sessions: this watch was restored single-user";
    std::vector<std::string> list;
    for (const auto& uid : uids->asArray())
        list.push_back(uid.description());
    return "user sessions: uid " + listed(list);
}

std::string foregroundSentence(const UserSessions::Reply& reply) {
    if (reply.code != 0)
        return "no session is in front: the keybag daemon answered error " +
               UserSessions::errorText(reply.code) +
               ", which is its answer when no user session is configured to be put in front";
    const platform::Value* attributes = reply.values.empty() ? nullptr : &reply.values.front();
    if (!attributes || !attributes->isDictionary())
        return "no session is in front: the keybag daemon answered without one";
    const platform::Value* uid = attributes->find(lockvaultd::kQLVUserSessionIDKey);
    return "the session in front is uid " + (uid ? uid->description() : std::string("?"));
}

} // namespace

bool sessionsStep(DemoRun& run) {
    // The keybag daemon answers once it has set up its sessions.
    DemoRun::awaitUntil([&] {
        return daemonLog(run, "com.velbin.mobile.lockvaultd").find("SESSION SETUP DONE") !=
               std::string::npos;
    });
    platform::setDeviceRoot(run.root());
    auto answers = UserSessions::ask();
    if (!answers)
        return run.fail("the keybag daemon could not be asked about the user sessions: " +
                        answers.error().localizedDescription());
    run.detail("-- the session list\n" + UserSessions::rawText(answers->list()));
    run.detail("-- the session in front\n" + UserSessions::rawText(answers->foreground()));
    run.say(sessionListSentence(answers->list()));
    run.say(foregroundSentence(answers->foreground()));
    return true;
}

} // namespace watch::demo
