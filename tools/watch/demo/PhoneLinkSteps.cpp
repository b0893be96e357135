/*
 * Takes the simulated phone through pairing, a message with an answer, a file and a delta session
 * on hopd's link. phoneLinkStep waits for the link socket and then runs the four in order,
 * stopping at the first that fails. They share one pattern: start the side that listens in the
 * background, wait for its ready file, bring in the other side, then finish the first and read
 * what was printed. Pairing comes first because the later three use the phone it made known to the
 * watch.
 */
#include "tools/watch/demo/PhoneLinkSteps.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/hop/HOPConstants.h"
#include "tools/watch/demo/DemoNames.h"
#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/DemoText.h"
#include "tools/watch/demo/DemoTools.h"
#include "tools/watch/demo/ToolOutput.h"

#include <filesystem>
#include <sys/stat.h>

namespace watch::demo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMessageService = "com.velbin.hopctl";
constexpr const char* kSyncService = "com.velbin.hopctl.sync";
constexpr const char* kNoteName = "phone-note.txt";

// The code each end printed ("pairing code 123456").
std::string codeIn(const std::string& out) {
    // Takes the six characters after the tag: in "pairing code 123456" the tag is 13 characters
    // long, so substr(13, 6) gives "123456". An empty result means that no code was printed, which
    // pairingCeremony treats as a failure.
    const std::string tag = "pairing code ";
    auto at = out.find(tag);
    return at == std::string::npos ? std::string() : out.substr(at + tag.size(), 6);
}

// The ceremony: pairing opened on the watch, the phone comes, both show the code, and the
// watch's side confirms it.
bool pairingCeremony(DemoRun& run) {
    const std::string ready = readyFile(run, "pairing-open");
    auto watchSide = run.start("hopctl", {"--ready", ready, "pair", "--open", "--seconds", "60"});
    if (!watchSide || !run.awaitReady(ready))
        return run.fail("hopctl did not open pairing on the watch");
    auto phoneSide = startPhone(run, {"pair", "--name", kPhoneName, "--prop", "PQDevicePropertyProductType=Phone9,1",
                                      "--prop", "PQDevicePropertySystemVersion=17.2"});
    // The opening command is finished first, since its output holds the code that the accept below
    // needs. The phone's process is collected only after the accept, so that the confirmation
    // reaches a pairing still under way.
    auto shown = run.finish(*watchSide);
    const std::string code = codeIn(shown.out);
    if (!shown.ok() || code.empty())
        return run.failed("the watch showed no pairing code", shown);
    auto accepted = run.run("hopctl", {"pair", "--accept", code});
    auto paired = phoneSide ? run.finish(*phoneSide) : ToolResult{};
    // The accept is judged before the phone's result, so a refused code is reported as such and
    // not as the phone's failure to pair.
    if (!accepted.ok())
        return run.failed("the watch did not take the code", accepted);
    if (!paired.ok())
        return run.failed("the phone could not pair with the watch", paired);
    if (codeIn(paired.out) != code)
        return run.fail("the phone showed " + codeIn(paired.out) + ", the watch " + code);
    run.say("pairing opened on the watch (hopctl pair --open); the phone and the watch both showed the code " +
            code + ", confirmed with hopctl pair --accept; each pinned the other's certificate");
    return true;
}

bool pair(DemoRun& run) {
    if (!pairingCeremony(run))
        return false;
    auto devices = run.run("hopctl", {"devices"});
    auto listed = propertyListsIn(devices.out);
    // Output without a leading array is read as an empty list, so the loop is skipped and the step
    // fails with hopctl's own output.
    const platform::Array none;
    const auto& list =
        listed.empty() || !listed.front().isArray() ? none : listed.front().asArray();
    for (const auto& device : list) {
        const auto& d = device.asDictionary();
        if (stringAt(d, "pairingID") != kPhoneID)
            continue;
        run.say("the phone \"" + stringAt(d, "name") + "\" (" + abridged(kPhoneID) +
                ") paired over hopd's link; the watch lists it" +
                (platform::getOr<bool>(d, "isActive", false) ? " as active" : ""));
        return true;
    }
    return run.failed("the watch does not list the phone it paired with", devices);
}

bool message(DemoRun& run) {
    const std::string ready = readyFile(run, "phone-scenario");
    auto client = run.start("hopctl", {"message", "--reply", "answer=received", "--ready", ready});
    if (!client || !run.awaitReady(ready))
        return run.fail("hopctl did not open its service on the phone link");
    auto sent = runPhone(
        run, {"send", "--service", kMessageService, "--message", "text=hello", "--await-response"});
    // hopctl is finished before either result is looked at, so a failed send does not leave the
    // step while the client still runs.
    auto heard = run.finish(*client);
    if (!sent.ok())
        return run.failed("the phone's message got no answer", sent);
    if (!heard.ok())
        return run.failed("hopctl did not answer the phone's message", heard);
    auto got = dictionariesIn(heard.out);
    auto answer = dictionariesIn(sent.out);
    run.say("the phone sent " +
            plainText(got.empty() ? platform::Value() : got.front()["message"]) +
            "; hopctl, a client on the watch, answered " +
            plainText(answer.empty() ? platform::Value() : answer.back()["payload"]));
    return true;
}

bool file(DemoRun& run) {
    const std::string note = run.hostPath(std::string(kTmpDevicePath) + "/" + kNoteName);
    (void)platform::writeFileAtomically(note, "a note from the phone\n");
    const std::string ready = readyFile(run, "phone-scenario");
    auto client = run.start("hopctl", {"resource", "--ready", ready});
    if (!client || !run.awaitReady(ready))
        return run.fail("hopctl did not open its service on the phone link");
    auto sent = runPhone(run, {"send", "--service", kMessageService, "--file", note, "--meta",
                               std::string("name=") + kNoteName});
    auto taken = run.finish(*client);
    if (!sent.ok() || !taken.ok())
        return run.failed("the phone's file did not reach hopctl", sent.ok() ? taken : sent);
    auto got = dictionariesIn(taken.out);
    const std::string spooled = got.empty() ? std::string() : stringAt(got.front(), "path");
    struct stat st {};
    // The path is used as hopctl printed it, without hostPath, and shortened only for display. A
    // missing path is an empty string, for which stat fails, so no file and no path end in the
    // same message. The note written above is 22 bytes, the size reported if it arrived whole.
    if (::stat(spooled.c_str(), &st) != 0)
        return run.fail("hopd's spool has no file where hopctl was told it is: " + spooled);
    run.say("hopd spooled the phone's " + std::string(kNoteName) + " (" +
            std::to_string(st.st_size) + " bytes) for hopctl: " + abridged(run.shown(spooled)));
    return true;
}

bool deltaSession(DemoRun& run) {
    const std::string ready = readyFile(run, "phone-scenario");
    // Here the phone is the side that waits, so it is started first, and hopctl, which asks for
    // the session, runs only once the phone is on the link.
    auto peer = startPhone(
        run, {"sync", "--service", kSyncService, "--wait-request", "--watch-sends"}, ready);
    if (!peer || !run.awaitReady(ready))
        return run.fail("the phone did not come onto the link for the session");
    auto sender = run.run("hopctl", {"sync", "--change", "event-1=lunch", "--change",
                                     "event-2=meeting", "--change", "event-3=gym"});
    auto phone = run.finish(*peer);
    if (!phone.ok() || !sender.ok())
        return run.failed("the delta session did not finish", sender.ok() ? phone : sender);
    std::vector<std::string> changes;
    std::string ended;
    for (const auto& d : dictionariesIn(phone.out)) {
        auto payload = payloadOf(d);
        // The same key is read at two levels: a change is marked inside the payload, the end of
        // the session on the dictionary itself. The data bytes are taken as text, so an object
        // event-1 holding "lunch" becomes "event-1 = lunch".
        if (stringAt(payload, "kz") == "change") {
            auto data = platform::getOr<platform::Data>(payload, "data", {});
            changes.push_back(stringAt(payload, "objectIdentifier") + " = " +
                              std::string(data.begin(), data.end()));
        }
        if (stringAt(d, "kz") == "end")
            ended = stringAt(d, "state");
    }
    run.say("in a delta session hopctl asked for, the watch sent " +
            std::to_string(changes.size()) + " changes, which the phone took: " + listed(changes) +
            "; the session ended " + ended);
    return true;
}

} // namespace

bool phoneLinkStep(DemoRun& run) {
    const std::string link = run.hostPath(platform::hop::kHOPLinkSocketPath);
    std::error_code ec;
    // The error_code overload makes a socket that does not exist yet count as false instead of
    // throwing, so the wait can go on until it appears or awaitUntil gives up.
    if (!DemoRun::awaitUntil([&] { return fs::is_socket(link, ec); }))
        return run.fail(std::string("hopd's link socket ") + platform::hop::kHOPLinkSocketPath +
                        " never appeared, so the phone has nothing to connect to");
    return pair(run) && message(run) && file(run) && deltaSession(run);
}

} // namespace watch::demo
