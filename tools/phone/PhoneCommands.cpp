#include "tools/phone/PhoneCommands.h"

#include "connectivity/protobuf/TQDPayloadSendType.h"
#include "connectivity/protobuf/TQDProtoFirstUnlockAck.h"
#include "connectivity/protobuf/TQDProtoFirstUnlockState.h"
#include "connectivity/protobuf/TQDProtoTwinstartComplicationsStartedAck.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/hop/HOPConstants.h"
#include "tools/phone/PhoneAppTransfer.h"
#include "tools/phone/PhoneCalendarSession.h"
#include "tools/phone/PhoneConsent.h"
#include "tools/phone/PhoneEntries.h"
#include "tools/phone/PhoneLink.h"
#include "tools/phone/PhoneOptions.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace phone {

using platform::Data;
using platform::Dictionary;
using platform::FileDescriptor;
using platform::Value;

namespace {

using Options = PhoneOptions;

// The K=V entries of an option, checked with the command line.
Dictionary keyValues(const std::vector<std::string>& entries) {
    std::string complaint;
    return PhoneEntries::dictionary(entries, &complaint).value_or(Dictionary{});
}

// ID=TEXT entries, the text as written.
std::vector<std::pair<std::string, std::string>>
textPairs(const std::vector<std::string>& entries) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : entries) {
        const auto eq = e.find('=');
        out.emplace_back(e.substr(0, eq),
                         eq == std::string::npos ? std::string() : e.substr(eq + 1));
    }
    return out;
}

// The name the hello gives the pairing: only the one asked for.
std::optional<std::string> helloName(const Options& o) {
    return o.has("name") ? std::optional<std::string>(o.get("name")) : std::nullopt;
}

// The payload of --data or --data-hex, checked with the command line.
Data dataOf(const Options& o) {
    if (o.has("data-hex"))
        return PhoneEntries::hexBytes(o.get("data-hex")).value_or(Data{});
    const std::string text = o.get("data");
    return Data(text.begin(), text.end());
}

void print(const Value& value) {
    auto xml = platform::writeXmlPropertyList(value);
    if (xml.ok())
        std::fwrite(xml->data(), 1, xml->size(), stdout);
    std::fflush(stdout);
}

int fail(const std::string& what) {
    std::fprintf(stderr, "phone: %s\n", what.c_str());
    return 1;
}

Dictionary tetherlinkDescription(const LinkSend& s);

Value sendValue(const LinkSend& s) {
    Dictionary value{{"identifier", s.identifier},
                     {"service", s.service},
                     {"type", s.type},
                     {"payload", s.payload},
                     {"priority", s.priority},
                     {"options", s.options},
                     {"protobufType", s.protobufType},
                     {"incomingResponseIdentifier", s.incomingResponseIdentifier},
                     {"expectsPeerResponse", s.expectsPeerResponse},
                     {"metadata", s.metadata}};
    if (s.type == "protobuf" && s.service.rfind("com.velbin.private.quorl.tetherlink", 0) == 0)
        value["tetherlink"] = tetherlinkDescription(s);
    return value;
}

// What a connectivity daemon's message says: its type's name, and the flag of the
// first-unlock and paired-sync messages.
Dictionary tetherlinkDescription(const LinkSend& s) {
    Dictionary out{
        {"message", std::string(connectivity::descriptionFromPayloadSendType(s.protobufType))}};
    const Data bytes = s.payload.isData() ? s.payload.asData() : Data{};
    if (s.protobufType == 10)
        if (auto m = connectivity::TQDProtoFirstUnlockState::initWithData(bytes);
            m && m->hasFirstUnlocked())
            out["firstUnlocked"] = m->firstUnlocked();
    if (s.protobufType == 12)
        if (auto m = connectivity::TQDProtoFirstUnlockAck::initWithData(bytes);
            m && m->hasAcknowledgedState())
            out["acknowledgedState"] = m->acknowledgedState();
    if (s.protobufType == 16)
        if (auto m = connectivity::TQDProtoTwinstartComplicationsStartedAck::initWithData(bytes);
            m && m->hasSuccess())
            out["success"] = m->success();
    return out;
}

platform::Result<std::unique_ptr<PhoneLink>> connect(const Options& o) {
    const std::string state = o.get("state", PhoneLink::defaultStateDirectory());
    if (o.has("tcp"))
        return PhoneLink::connectTcp(uint16_t(std::atoi(o.get("tcp").c_str())), state);
    return PhoneLink::connectAt(platform::DevicePath(platform::hop::kHOPLinkSocketPath), state);
}

platform::Data fileBytes(const std::string& path);

// Prints and takes the watch's sends until one of protobuf type `type`, for at most a minute
// (a daemon's own waits); false when none came.
bool awaitType(PhoneLink& link, int64_t type) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        auto left = std::chrono::duration_cast<PhoneLink::Timeout>(
            deadline - std::chrono::steady_clock::now());
        auto s = link.nextSend(left);
        if (!s)
            return false;
        print(sendValue(*s));
        link.ack(s->identifier, true);
        if (s->type == "protobuf" && s->protobufType == type)
            return true;
    }
    return false;
}

int send(PhoneLink& link, const Options& o) {
    SendOptions so;
    so.priority = std::atoll(o.get("priority", "100").c_str());
    so.options = keyValues(o.all("opt"));
    so.inResponseTo = o.get("reply-to");
    so.expectsPeerResponse = o.has("expects") || o.has("await-reply") || o.has("await-response");
    const std::string service = o.get("service");
    platform::Result<std::string> id = std::string();
    if (o.has("file")) {
        id = link.sendResource(service, o.get("file"), keyValues(o.all("meta")), so);
    } else if (o.has("protobuf")) {
        so.protobufType = std::atoll(o.get("protobuf").c_str());
        id = link.sendProtobuf(service, dataOf(o), so);
    } else if (o.has("data") || o.has("data-hex")) {
        id = link.sendData(service, dataOf(o), so);
    } else {
        Dictionary message = keyValues(o.all("message"));
        for (const auto& entry : o.all("message-data")) {
            auto eq = entry.find('=');
            if (eq != std::string::npos)
                message[entry.substr(0, eq)] = fileBytes(entry.substr(eq + 1));
        }
        id = link.sendMessage(service, message, so);
    }
    if (!id.ok())
        return fail("send: " + id.error().localizedDescription());
    auto ack = link.ackFor(*id);
    if (!ack)
        return fail("no answer to the send");
    print(Dictionary{{"identifier", *id}, {"ok", ack->ok}, {"code", ack->code}});
    if (o.has("await-type"))
        return awaitType(link, std::atoll(o.get("await-type").c_str())) ? 0 : 1;
    if (!o.has("await-reply") && !o.has("await-response"))
        return ack->ok ? 0 : 2;
    auto reply = link.nextSend();
    // --await-response: the send that answers this one; the watch's others are taken on the way.
    while (o.has("await-response") && reply && reply->incomingResponseIdentifier != *id) {
        link.ack(reply->identifier, true);
        reply = link.nextSend();
    }
    if (!reply)
        return fail("no reply");
    print(sendValue(*reply));
    return link.ack(reply->identifier, true).ok() ? 0 : 1;
}

// Whether the send's payload holds each of the values (numbers compared as numbers).
bool payloadHolds(const LinkSend& s, const Dictionary& wanted) {
    if (!s.payload.isDictionary())
        return wanted.empty();
    for (const auto& [key, value] : wanted) {
        const Value* held = platform::get<Value>(s.payload.asDictionary(), key);
        if (!held || !(*held == value ||
                       (held->isInteger() && value.isInteger() && held->asInt() == value.asInt())))
            return false;
    }
    return true;
}

// Takes the watch's sends and answers each: done, a reply, a failure or nothing.
int expect(PhoneLink& link, const Options& o) {
    int count = std::atoi(o.get("count", "1").c_str());
    if (o.has("save-dir"))
        link.setSpoolDirectory(o.get("save-dir"));
    const std::string service = o.get("service");
    const Dictionary where = keyValues(o.all("where"));
    for (int i = 0; i < count; ++i) {
        auto s = link.nextSend();
        // With --service and --where K=V, the watch's other sends are taken and not counted.
        while (s && ((!service.empty() && s->service != service) || !payloadHolds(*s, where))) {
            link.ack(s->identifier, true);
            s = link.nextSend();
        }
        if (!s)
            return fail("no send from the watch");
        // With --service, the watch's sends of its other services are taken and not counted.
        if (o.has("service") && s->service != o.get("service")) {
            link.ack(s->identifier, true);
            --i;
            continue;
        }
        print(sendValue(*s));
        if (o.has("withhold"))
            continue;
        if (o.has("fail")) {
            link.ack(s->identifier, false, std::atoll(o.get("fail").c_str()));
            continue;
        }
        link.ack(s->identifier, true);
        if (o.has("reply")) {
            SendOptions so;
            so.inResponseTo = s->identifier;
            auto id = link.sendMessage(s->service, keyValues(o.all("reply")), so);
            if (!id.ok() || !link.ackFor(*id))
                return fail("the reply was not answered");
        }
    }
    return 0;
}

// The pattern `stream --bytes` writes, and the digest both ends compute (64-bit FNV-1a).
struct Pattern {
    uint64_t state;
    void fill(std::vector<uint64_t>& block) {
        for (auto& w : block) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            w = state;
        }
    }
};

uint64_t fnv(uint64_t digest, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i)
        digest = (digest ^ bytes[i]) * 1099511628211ull;
    return digest;
}

bool writeAll(int fd, const uint8_t* bytes, size_t n) {
    for (size_t at = 0; at < n;) {
        ssize_t w = ::send(fd, bytes + at, n - at, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        at += size_t(w);
    }
    return true;
}

// Answers the watch's next socket open: attaches the stream, writes the bytes (a file, or
// --bytes of the pattern seeded by --seed) and closes it.
int stream(PhoneLink& link, const Options& o) {
    auto name = link.nextStreamRequest();
    if (!name)
        return fail("the watch asked for no stream");
    auto socket = link.attachStream(o.get("id"), *name);
    if (!socket.ok())
        return fail("stream: " + socket.error().localizedDescription());
    uint64_t digest = 1469598103934665603ull, total = 0;
    std::vector<uint64_t> block(1 << 16);
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
    FileDescriptor file;
    if (o.has("file"))
        file = FileDescriptor(::open(o.get("file").c_str(), O_RDONLY | O_CLOEXEC));
    Pattern pattern{uint64_t(std::strtoull(o.get("seed", "1").c_str(), nullptr, 10))};
    const uint64_t wanted = std::strtoull(o.get("bytes", "0").c_str(), nullptr, 10);
    for (;;) {
        size_t n = 0;
        if (file.valid()) {
            ssize_t r = ::read(file.get(), block.data(), block.size() * sizeof(uint64_t));
            n = r > 0 ? size_t(r) : 0;
        } else {
            pattern.fill(block);
            n = size_t(std::min<uint64_t>(wanted - total, block.size() * sizeof(uint64_t)));
        }
        if (n == 0)
            break;
        if (!writeAll(socket->get(), bytes, n))
            return fail("the stream broke");
        digest = fnv(digest, bytes, n);
        total += n;
    }
    ::shutdown(socket->get(), SHUT_WR);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)digest);
    print(Dictionary{{"name", *name}, {"bytes", total}, {"digest", hex}});
    return 0;
}

// A sync session's step, sent and answered.
bool sendStep(PhoneLink& link, const std::string& service, const Dictionary& step) {
    auto id = link.sendMessage(service, step);
    return id.ok() && link.ackFor(*id);
}

// A session's start that nobody on the watch listened for yet (its daemon not running) is sent
// again: hopd has raised the daemon's launch event, and the daemon opens the service once it
// runs.
bool sendStart(PhoneLink& link, const std::string& service, const Dictionary& start) {
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        auto id = link.sendMessage(service, start);
        auto ack = id.ok() ? link.ackFor(*id) : std::nullopt;
        if (!ack)
            return false;
        if (ack->ok || ack->code != platform::hop::kHOPErrorNotDelivered)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

std::string stepOf(const LinkSend& s) {
    if (!s.payload.isDictionary())
        return {};
    return platform::getOr<std::string>(s.payload.asDictionary(), "kz", {});
}

// The watch's next send of a sync step, answered done; none by the time-out.
std::optional<LinkSend> nextStep(PhoneLink& link) {
    auto s = link.nextSend();
    if (s && stepOf(*s) != "change")
        link.ack(s->identifier, true);
    return s;
}

// A watch send as printed, with the access action it carries read by the phone's own table.
Value withConsent(const LinkSend& s) {
    Dictionary printed = sendValue(s).asDictionary();
    if (s.payload.isDictionary())
        if (const Data* data = platform::get<Data>(s.payload.asDictionary(), "data"))
            if (auto described = PhoneConsent::describe(*data))
                printed["consent"] = *described;
    return printed;
}

// Sends one change step of the session and waits for hopd to take it.
bool sendChange(PhoneLink& link, const std::string& service, const std::string& session,
                const std::string& id, int64_t type, const Data& data) {
    Dictionary change{{"kz", "change"},
                      {"session", session},
                      {"objectIdentifier", id},
                      {"type", type},
                      {"data", data}};
    return sendStep(link, service, change);
}

// Takes the watch's changes, refusing those whose (1-based) number --refuse names, until
// the watch says it is done or ends the session itself.
int receiveChanges(PhoneLink& link, const Options& o) {
    auto refused = o.all("refuse");
    const int64_t code = std::atoll(o.get("refuse-code", "2011").c_str());
    for (int n = 1;;) {
        auto s = nextStep(link);
        if (!s)
            return fail("the watch sent no change");
        if (s->service != o.get("service"))
            continue;
        print(withConsent(*s));
        std::string step = stepOf(*s);
        if (step == "done")
            return 0;
        if (step == "end" || step == "decline")
            return 3;
        if (step != "change")
            continue;
        bool refuse =
            std::find(refused.begin(), refused.end(), std::to_string(n++)) != refused.end();
        link.ack(s->identifier, !refuse, refuse ? code : 0);
    }
}

// One session the phone starts: it waits for the watch's request if asked, then either takes
// the watch's changes (--watch-sends) or sends its own (--change ID=TEXT), and ends it
// (--end finished|failed|cancelled, with --domain and --code for a failure).
int sync(PhoneLink& link, const Options& o) {
    const std::string service = o.get("service");
    if (o.has("wait-request")) {
        // Other services of the watch may ask for sessions of their own meanwhile.
        auto r = nextStep(link);
        while (r && r->service != service)
            r = nextStep(link);
        if (!r || stepOf(*r) != "request")
            return fail("the watch asked for no session");
        print(sendValue(*r));
    }
    const std::string session = o.get("session", "phone-session-" + std::to_string(::getpid()));
    const bool watchSends = o.has("watch-sends");
    if (!sendStart(link, service,
                   Dictionary{{"kz", "start"},
                              {"session", session},
                              {"reset", o.has("reset")},
                              {"watchSends", watchSends}}))
        return fail("the start was not answered");
    if (watchSends) {
        if (int r = receiveChanges(link, o); r != 0)
            return r;
    } else {
        for (const auto& [key, text] : textPairs(o.all("change"))) {
            if (!sendChange(link, service, session, key, std::atoll(o.get("type", "1").c_str()),
                            Data(text.begin(), text.end())))
                return fail("a change was not answered");
        }
        for (const auto& line : o.all("consent")) {
            auto change = PhoneConsent::changeFromLine(line);
            if (!change)
                return fail(change.error().localizedDescription());
            if (!sendChange(link, service, session, change->objectIdentifier, change->changeType,
                            change->data))
                return fail("a change was not answered");
        }
    }
    Dictionary end{{"kz", "end"}, {"session", session}, {"state", o.get("end", "finished")}};
    if (o.has("domain"))
        end["domain"] = o.get("domain");
    if (o.has("code"))
        end["code"] = int64_t(std::atoll(o.get("code").c_str()));
    if (!sendStep(link, service, end))
        return fail("the end was not answered");
    print(end);
    return 0;
}

// One of the watch's transfer messages on one line: its name, then its other keys.
void printLine(const Dictionary& message) {
    static const char* const kNames[] = {"?",
                                         "hello",
                                         "hello response",
                                         "transfer done",
                                         "install",
                                         "install progress",
                                         "install done",
                                         "cancel",
                                         "cancelled",
                                         "reset"};
    const uint64_t t = platform::getOr<uint64_t>(message, "T", 0);
    std::string line = t < std::size(kNames) ? kNames[t] : "message " + std::to_string(t);
    for (const auto& [key, value] : message)
        if (key != "T")
            line += " " + key + "=" + (value.isString() ? value.asString() : value.description());
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int64_t codeOf(const Dictionary& message) {
    return platform::getOr<int64_t>(message, "ER", -1);
}
uint64_t typeOf(const Dictionary& message) {
    return platform::getOr<uint64_t>(message, "T", 0);
}

platform::Data fileBytes(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    platform::Data out;
    uint8_t block[65536];
    for (ssize_t r; file.valid() && (r = ::read(file.get(), block, sizeof block)) > 0;)
        out.insert(out.end(), block, block + r);
    return out;
}

// The hello of an app transfer from the options.
Dictionary helloFor(const Options& o, uint64_t archiveSize) {
    Dictionary hello{{"T", 1},
                     {"SZ", uint64_t(std::strtoull(o.get("sz", std::to_string(archiveSize)).c_str(),
                                                   nullptr, 10))},
                     {"WI", o.get("wi")},
                     {"P", o.has("placeholder")},
                     {"UI", o.has("user-initiated")}};
    if (o.has("rc")) {
        platform::Array capabilities;
        for (const auto& c : o.all("rc"))
            capabilities.push_back(c);
        hello["RC"] = capabilities;
    }
    return hello;
}

// The watch's refusal of a step of send-app in words on standard error, and its status.
int refused(const std::optional<Dictionary>& answer, const char* what, int status) {
    if (!answer)
        std::fprintf(stderr, "phone: send-app: the watch did not answer %s\n", what);
    else
        std::fprintf(stderr, "phone: send-app: the watch refused %s: %s\n", what,
                     PhoneAppTransfer::refusalText(codeOf(*answer)).c_str());
    return status;
}

// Streams an app to the watch's install conduit: the hello, the archive (a directory packed
// on the fly, or an archive file) in --frames pieces, then the install with its preferences
// (--se K=V) and profiles (--pd NAME=FILE), printing each of the watch's answers.
int sendApp(PhoneLink& link, const Options& o) {
    auto archive = o.has("archive") ? platform::Result<Data>(fileBytes(o.get("archive")))
                                    : PhoneAppTransfer::packDirectory(o.get("dir"));
    if (!archive.ok() || archive->empty())
        return fail("send-app: no archive to send");
    auto transfer = PhoneAppTransfer::open(link, o.get("id"));
    if (!transfer.ok())
        return fail("send-app: " + transfer.error().localizedDescription());
    auto answer = [&](uint64_t until) -> std::optional<Dictionary> {
        for (;;) {
            auto m = transfer->next();
            if (!m)
                return std::nullopt;
            printLine(*m);
            if (typeOf(*m) == until || typeOf(*m) == 9 || typeOf(*m) == 8 ||
                (until == 6 && typeOf(*m) == 6))
                return m;
        }
    };
    if (auto sent = transfer->sendDictionary(helloFor(o, archive->size())); !sent)
        return fail("send-app: " + sent.error().localizedDescription());
    auto helloResponse = answer(2);
    if (!helloResponse || codeOf(*helloResponse) != 0)
        return refused(helloResponse, "the transfer", 2);
    for (const auto& piece :
         PhoneAppTransfer::split(*archive, size_t(std::atoi(o.get("frames", "20").c_str()))))
        if (auto sent = transfer->sendData(piece); !sent)
            return fail("send-app: " + sent.error().localizedDescription());
    auto done = answer(3);
    if (!done || codeOf(*done) != 0)
        return refused(done, "the archive", 3);
    Dictionary install{{"T", 4}};
    if (o.has("se"))
        install["SE"] = keyValues(o.all("se"));
    if (o.has("pd")) {
        Dictionary profiles;
        for (const auto& entry : o.all("pd")) {
            auto eq = entry.find('=');
            if (eq != std::string::npos)
                profiles[entry.substr(0, eq)] = fileBytes(entry.substr(eq + 1));
        }
        install["PD"] = profiles;
    }
    if (auto sent = transfer->sendDictionary(install); !sent)
        return fail("send-app: the install: " + sent.error().localizedDescription());
    if (o.has("cancel"))
        if (auto sent = transfer->sendDictionary({{"T", 7}}); !sent)
            return fail("send-app: " + sent.error().localizedDescription());
    auto installed = answer(6);
    if (!installed || typeOf(*installed) != 6 || codeOf(*installed) != 0)
        return refused(installed, "the install", 4);
    // --then-expect: the phone stays on the link for the watch's sends, as `expect` takes them
    // (--service, --where, --count), such as the installed-app notice that follows.
    return o.has("then-expect") ? expect(link, o) : 0;
}

// A calendar session to the watch: --store NAME=ACCOUNT, --calendar UUID=TITLE and each
// --event UID,SUMMARY,START,END (iCalendar UTC times), a reset one with --reset.
int calendar(PhoneLink& link, const Options& o) {
    CalendarSession session;
    session.session = o.get("session", "phone-calendar-" + std::to_string(::getpid()));
    session.reset = o.has("reset");
    auto split = [](const std::string& text, char by) {
        std::vector<std::string> parts;
        size_t at = 0;
        for (size_t next; (next = text.find(by, at)) != std::string::npos; at = next + 1)
            parts.push_back(text.substr(at, next - at));
        parts.push_back(text.substr(at));
        return parts;
    };
    if (auto store = split(o.get("store"), '='); store.size() == 2)
        session.storeName = store[0], session.storeAccount = store[1];
    if (auto cal = split(o.get("calendar"), '='); cal.size() == 2)
        session.calendarUUID = cal[0], session.calendarTitle = cal[1];
    std::string complaint;
    for (const auto& text : o.all("event")) // checked with the command line
        if (auto event = calendarEvent(text, &complaint))
            session.events.push_back(*event);
    return runCalendarSession(link, session);
}

// The code is shown as soon as the connection is secured; the watch's side compares it with
// its own and confirms. `pair` returns once the watch has taken the hello, so a link the
// caller opens next cannot be overtaken by this one's late hello.
int pair(PhoneLink& link, const Options& o) {
    const std::string id = o.get("id");
    if (auto s = link.pair(id, helloName(o), keyValues(o.all("prop"))); !s)
        return fail("pair: " + s.error().localizedDescription());
    std::printf("pairing code %s\n", link.pairingCode().c_str());
    std::fflush(stdout);
    const auto wait = std::chrono::seconds(std::max(1, std::atoi(o.get("seconds", "120").c_str())));
    if (auto s = link.awaitPaired(wait); !s)
        return fail("not paired: " + s.error().localizedDescription());
    return 0;
}

} // namespace

int runPhoneCommand(const std::vector<std::string>& args) {
    PhoneOptions parsed;
    if (auto status = PhoneOptions::parse(args, parsed, std::cout, std::cerr))
        return *status;
    const PhoneOptions* o = &parsed;
    auto link = connect(*o);
    if (!link.ok())
        return fail("cannot reach the watch: " + link.error().localizedDescription());
    const std::string id = o->get("id");
    if (o->command == "pair")
        return pair(**link, *o);
    if (auto s = (*link)->hello(id, helloName(*o), keyValues(o->all("prop"))); !s)
        return fail("hello: " + s.error().localizedDescription());
    if (auto s = (*link)->awaitPaired(); !s)
        return fail("hello: " + s.error().localizedDescription());
    // With --ready FILE, the file is made once the phone is on the link.
    if (const std::string ready = o->get("ready"); !ready.empty())
        if (FILE* f = std::fopen(ready.c_str(), "w"))
            std::fclose(f);
    if (o->command == "unpair")
        if (auto s = (*link)->unpair(o->get("to", id)); !s)
            return fail("the watch did not unpair " + o->get("to", id) + ": " +
                        s.error().localizedDescription());
    if (o->command == "switch")
        if (auto s = (*link)->switchTo(o->get("to", id)); !s)
            return fail("the watch did not switch to " + o->get("to", id) + ": " +
                        s.error().localizedDescription());
    if (o->command == "unpair" || o->command == "switch")
        return 0;
    if (o->command == "send")
        return send(**link, *o);
    if (o->command == "stream")
        return stream(**link, *o);
    if (o->command == "sync")
        return sync(**link, *o);
    if (o->command == "expect")
        return expect(**link, *o);
    if (o->command == "send-app")
        return sendApp(**link, *o);
    return calendar(**link, *o);
}

} // namespace phone
