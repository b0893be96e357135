#include "tools/watch/demo/TetherSteps.h"

#include "platform/foundation/AtomicFile.h"
#include "tools/watch/demo/DemoNames.h"
#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/DemoText.h"
#include "tools/watch/demo/DemoTools.h"
#include "tools/watch/demo/ExampleExtension.h"
#include "tools/watch/demo/ToolOutput.h"

#include <filesystem>

namespace watch::demo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStateDumps = "/private/var/logs/statecapture";
constexpr const char* kHostingState = "/private/var/stowd/Library/AppRegistry/HostingState.plist";
// The state dump's title sits in its header, its text after it.
constexpr size_t kDumpHeaderSize = 200;
constexpr size_t kDumpTitleSize = 64;

std::string tetherLog(DemoRun& run) {
    return daemonLog(run, "com.velbin.tetherd");
}

// The text of a dump: its printable runs, one a line.
std::string printableText(const std::string& bytes) {
    std::string text;
    for (char c : bytes) {
        const bool printable = (c >= 0x20 && c < 0x7f) || (c & 0x80) || c == '\t';
        if (printable)
            text += c;
        else if (!text.empty() && text.back() != '\n')
            text += '\n';
    }
    return text;
}

std::string valueAfter(const std::string& text, const std::string& label) {
    for (const auto& line : linesOf(text))
        if (line.rfind(label, 0) == 0)
            return line.substr(label.size(), line.find(',') - label.size());
    return "?";
}

std::string latestDump(DemoRun& run) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(run.hostPath(kStateDumps), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("tetherd-", 0) == 0 && entry.path().extension() == ".state")
            return entry.path().string();
    }
    return {};
}

bool stateDump(DemoRun& run) {
    std::error_code ec;
    for (std::string old; !(old = latestDump(run)).empty();)
        fs::remove(old, ec);
    auto posted = run.run("notifyctl", {"post", "com.velbin.statecapture.request"});
    if (!posted.ok())
        return run.failed("the state-capture request could not be posted", posted);
    std::string dump;
    if (!DemoRun::awaitUntil([&] { return !(dump = latestDump(run)).empty(); }))
        return run.fail(std::string("tetherd wrote no state dump into ") + kStateDumps);
    const std::string bytes = fileText(dump);
    if (bytes.size() < kDumpHeaderSize)
        return run.fail("tetherd's state dump " + dump + " ends within its header");
    const std::string title =
        printableText(bytes.substr(kDumpHeaderSize - kDumpTitleSize, kDumpTitleSize));
    const std::string text = printableText(bytes.substr(kDumpHeaderSize));
    run.detail("-- " + run.shown(dump) + "\n" + title + "\n" +
               text.substr(std::min(text.size(), text.find("TQDSystemMonitor"))));
    std::vector<std::string> clients;
    for (const auto& line : linesOf(text))
        if (line.rfind("    Bundle ID: ", 0) == 0)
            clients.push_back(line.substr(15));
    run.say("asked through the notification hub, tetherd dumped its state into " +
            std::string(kStateDumps) + ": paired " + valueAfter(text, "Is Paired: ") +
            ", phone connected " + valueAfter(text, "Active Device Connected: ") +
            ", first unlock known " + valueAfter(text, "Remote First Unlocked: ") +
            ", clients: " + listed(clients));
    return true;
}

// "reachable, then unreachable": each change of the states.
std::string changesText(const std::vector<std::string>& states) {
    std::string text;
    for (size_t i = 0; i < states.size(); ++i)
        if (i == 0 || states[i] != states[i - 1])
            text += (text.empty() ? "" : ", then ") + states[i];
    return text.empty() ? "none" : text;
}

// What the app read ("read context: hello watch", "read userinfo ID: {mood: sunny}", "read file
// ID NAME: a photo from the phone"), in words.
std::string readsText(const std::vector<std::string>& reads) {
    std::vector<std::string> parts;
    for (const auto& read : reads) {
        const size_t colon = read.find(": ");
        if (colon == std::string::npos)
            continue;
        const std::string what = read.substr(5, read.find_first_of(" :", 5) - 5);
        const std::string content = read.substr(colon + 2);
        parts.push_back(what == "userinfo" ? "the user info " + content
                                           : "the " + what + " \"" + content + "\"");
    }
    return parts.empty() ? "nothing" : listed(parts);
}

std::string requestData(const std::string& text) {
    return std::string("\x08\x01\x12", 3) + char(text.size()) + text + std::string("\x18\x01", 2);
}

std::vector<std::string> phoneTo(const std::string& service, std::vector<std::string> args) {
    args.insert(args.begin(), {"send", "--service", service});
    return args;
}

} // namespace

ToolResult sendFirstUnlockState(DemoRun& run) {
    return runPhone(run, phoneTo(kTetherlinkClassDService,
                                 {"--protobuf", "10", "--data", std::string("\x08\x01\x10\x01", 4),
                                  "--await-type", "12"}));
}

bool requestOfPhone(DemoRun& run, const std::string& text, std::string* reply) {
    auto sent = runPhone(
        run, phoneTo(kTetherlinkService, {"--protobuf", "1", "--data", requestData(text), "--opt",
                                          kCompanionSubService, "--await-type", "2"}));
    if (!sent.ok())
        return run.failed("the phone's request to the example app got no reply", sent);
    for (const auto& send : dictionariesIn(sent.out))
        if (platform::getOr<int64_t>(send, "protobufType", 0) == 2)
            *reply = firstTextField(platform::getOr<platform::Data>(send, "payload", {}));
    return true;
}

std::string watchMessagesText(const ToolResult& result, int64_t onlyType) {
    std::vector<std::string> messages;
    for (const auto& send : dictionariesIn(result.out)) {
        auto tether = platform::getOr<platform::Dictionary>(send, "tetherlink", {});
        const int64_t type = platform::getOr<int64_t>(send, "protobufType", 0);
        if (tether.empty() || (onlyType != 0 && type != onlyType))
            continue;
        std::string text = std::to_string(type) + " " + stringAt(tether, "message");
        for (const auto& [key, value] : tether)
            if (key != "message")
                text += " (" + key + " " + plainText(value) + ")";
        messages.push_back(text);
    }
    return listed(messages);
}

bool tetherSessionStep(DemoRun& run) {
    ExampleExtension app(run, "tetherapp", {"serve"});
    if (!app.started() || !app.awaitLines("state "))
        return run.fail("the example extension got no session state from tetherd");
    const std::string state = app.lines("state ").front();
    // What the watch tells the phone first: which of its apps are reachable (type 5).
    runPhone(run, {"expect", "--count", "1"});
    std::string reply;
    if (!requestOfPhone(run, "hello", &reply))
        return false;
    app.awaitLines("request ");
    const bool got = !app.lines("request ").empty();
    app.stop();
    run.say("the example extension (tetherapp) activated on Tetherlink; tetherd reports it " +
            reachability(state));
    run.say("the phone's request (type 1, \"hello\") " +
            std::string(got ? "reached the app" : "never reached the app") +
            "; its reply came back (type 2, \"" + reply + "\")");
    return stateDump(run);
}

namespace {

// A user-info file is the transfer's wire message: version 1, the user info (a property list)
// and the transfer identifier.
std::string userInfoTransfer() {
    const std::string info =
        "<plist version=\"1.0\"><dict><key>mood</key><string>sunny</string></dict></plist>";
    const std::string transfer = "5C0B7E2A-8D41-4F6A-9B3C-1E2D3F4A5B6C";
    return std::string("\x08\x01\x12", 3) + char(info.size()) + info + "\x1a\x24" + transfer;
}

bool sendContent(DemoRun& run) {
    std::error_code ec;
    fs::create_directories(fs::path(run.hostPath(kHostingState)).parent_path(), ec);
    (void)platform::writeFileAtomically(
        run.hostPath(kHostingState),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Capabilities"
        "</key><dict>\n<key>com.example.watchapp.extension</key><dict><key>"
        "MXExtensionBackgroundTaskSupport</key><integer>1</integer></dict>\n</dict></dict></"
        "plist>\n");
    const std::string photo = run.hostPath(std::string(kTmpDevicePath) + "/phone-photo.txt");
    const std::string userInfo = run.hostPath(std::string(kTmpDevicePath) + "/phone-userinfo.data");
    (void)platform::writeFileAtomically(photo, "a photo from the phone\n");
    (void)platform::writeFileAtomically(userInfo, userInfoTransfer());
    const std::vector<std::string> to{"--opt", kCompanionSubService};
    auto send = [&](std::vector<std::string> args) {
        args.insert(args.end(), to.begin(), to.end());
        auto sent = runPhone(run, phoneTo(kTetherlinkService, args));
        return sent.ok() || run.failed("the phone's content for the app was not taken", sent);
    };
    return send({"--file", photo, "--meta", "t:int=1"}) &&
           send({"--file", userInfo, "--meta", "t:int=2"}) &&
           send({"--protobuf", "3", "--data", "\x08\x01\x12\x0bhello watch"});
}

bool indexesEmpty(DemoRun& run, const std::string& container, const std::string& pairing) {
    auto indexes = run.probe("tetherapp", {"indexes", container, pairing});
    return indexes.out.find("index user_info: (empty)") != std::string::npos &&
           indexes.out.find("index file: (empty)") != std::string::npos;
}

} // namespace

namespace {

// Where tetherd kept the content: the extension's data container's Library/Tetherlink.
std::string keptContent(DemoRun& run) {
    std::string kept;
    DemoRun::awaitUntil([&] {
        kept = findUnder(run, "/private/var/mobile/Containers/Data/AddonKitPlugin",
                         "/Library/Tetherlink", 3);
        return !kept.empty();
    });
    if (kept.empty()) {
        run.fail("tetherd kept nothing in the extension's data container");
        return {};
    }
    const auto files = filesUnder(kept, false);
    run.detail("-- what tetherd kept in the extension's container\n" + joined(files, "\n"));
    run.say("while the app was not running, the phone sent it a file, a user info and a context; "
            "tetherd kept them in the extension's data container, " +
            std::to_string(files.size()) + " files under:");
    run.say("  " + abridged(run.shown(kept)));
    return kept;
}

void sayWakeUp(DemoRun& run) {
    std::vector<std::string> wakeUps;
    DemoRun::awaitUntil([&] {
        wakeUps = linesWith(run.probe("watch", {"activities", run.root()}).out, "activity:");
        return !wakeUps.empty();
    });
    run.run("watch", {"activities", run.root()});
    run.say("since the extension may run in the background, tetherd asked the activity scheduler "
            "to wake " +
            std::string(kAppBundleID) + " (" + std::to_string(wakeUps.size()) +
            (wakeUps.size() == 1 ? " request)" : " requests)"));
}

// The app starts, is offered the content, reads and removes it and acknowledges it.
void sayRead(DemoRun& run, const std::string& kept) {
    const std::string container = fs::path(kept).parent_path().parent_path().string();
    const std::string pairing = firstEntry(kept);
    ExampleExtension app(run, "tetherapp", {"read", container});
    app.awaitLines("read ", 3);
    DemoRun::awaitUntil([&] { return indexesEmpty(run, container, pairing); });
    const auto reads = app.lines("read ");
    app.stop();
    run.run("tetherapp", {"indexes", container, pairing});
    run.say("the app started, was offered the content and read " + readsText(reads));
    run.say(indexesEmpty(run, container, pairing)
                ? "it acknowledged what it read: its content indexes are empty again"
                : "its content indexes still hold what it read");
}

} // namespace

bool tetherContentStep(DemoRun& run) {
    if (!sendContent(run))
        return false;
    const std::string kept = keptContent(run);
    if (kept.empty())
        return false;
    sayWakeUp(run);
    sayRead(run, kept);
    return true;
}

bool firstUnlockStep(DemoRun& run) {
    ExampleExtension app(run, "tetherapp_on_unlock", {"send", "1"});
    if (!app.started() || !app.awaitLines("accepted ") || app.lines("state ").empty())
        return run.fail("tetherd did not take the example extension's message");
    const std::string before = app.lines("state ").front();
    auto exchange = sendFirstUnlockState(run);
    if (!exchange.ok())
        return run.failed("tetherd did not acknowledge the phone's first-unlock state", exchange);
    // Reachable while the phone is connected too: once the phone tool has gone, it is not.
    app.awaitLines("state reachable=1");
    DemoRun::awaitUntil([&] { return reachability(app.lines("state ").back()) == "unreachable"; },
                        std::chrono::seconds(5));
    app.stop();
    std::vector<std::string> since;
    for (const auto& state : app.lines("state "))
        if (!since.empty() || reachability(state) != reachability(before))
            since.push_back(reachability(state));
    run.say("the example extension (not always reachable) is " + reachability(before) +
            ": the phone's first unlock is unknown");
    run.say("the phone said it was unlocked since its boot (type 10); the watch sent " +
            watchMessagesText(exchange));
    const bool cameAndWent =
        since.size() >= 2 && since.front() == "reachable" && since.back() == "unreachable";
    run.say(cameAndWent ? "the extension became reachable, and unreachable again once the phone "
                          "tool left the link"
                        : "the extension's states since: " + changesText(since));
    auto announced = runPhone(run, phoneTo(kTetherlinkClassDService, {"--protobuf", "15", "--data",
                                                                      "", "--await-type", "16"}));
    if (!announced.ok())
        return run.failed("tetherd did not answer the paired-sync announcement", announced);
    const bool timer = !linesWith(tetherLog(run), "privateClientConnectTimerFired").empty();
    run.say(
        "the phone announced paired sync of complications (type 15); with no private client "
        "connected, " +
        std::string(timer ? "tetherd waited its 30 seconds, then answered " : "tetherd answered ") +
        watchMessagesText(announced, 16));
    return true;
}

} // namespace watch::demo
