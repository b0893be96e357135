#include "tools/hopctl/HopctlCommands.h"

#include "platform/cli/CommandLine.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/HOPProtocol.h"
#include "platform/hop/HOPService.h"
#include "platform/kz/KZService.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Proxy.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string_view>
#include <variant>

namespace hopctl {

using platform::Data;
using platform::Dictionary;
using platform::Error;
using platform::Value;
namespace hop = platform::hop;
namespace kz = platform::kz;

namespace {

constexpr const char* kMessageService = "com.velbin.hopctl";
constexpr const char* kSyncService = "com.velbin.hopctl.sync";
constexpr auto kWait = std::chrono::seconds(30);

// The command line once parsed.
struct Options {
    std::string command;
    std::string ready;
    std::string service;
    std::vector<std::string> replies; // K=V
    std::vector<std::string> changes; // ID=TEXT
    bool open = false;
    bool yes = false;
    double seconds = 0;
    std::string accept;
};

// K=V entries, in order.
std::vector<std::pair<std::string, std::string>> pairs(const std::vector<std::string>& entries) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& entry : entries) {
        auto eq = entry.find('=');
        out.emplace_back(entry.substr(0, eq),
                         eq == std::string::npos ? std::string() : entry.substr(eq + 1));
    }
    return out;
}

constexpr const char* kSummary =
    "A watch client of the phone link, signed for its own two services (com.velbin.hopctl and "
    "com.velbin.hopctl.sync). What it receives goes to standard output as XML property lists.";

constexpr const char* kExitStatuses =
    "exit status: 0 done; 1 a failure, said on standard error; 2 a bad command line, or the\n"
    "phone's refusal of the reply or the session.";

void print(const Value& value) {
    auto xml = platform::writeXmlPropertyList(value);
    if (xml.ok())
        std::fwrite(xml->data(), 1, xml->size(), stdout);
    std::fflush(stdout);
}

int fail(const std::string& what) {
    std::fprintf(stderr, "hopctl: %s\n", what.c_str());
    return 1;
}

// Waits (bounded) for what the delegates below hand over.
template <class T> class Slot {
public:
    void put(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
        changed_.notify_all();
    }
    std::optional<T> take() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kWait, [this] { return value_.has_value(); });
        return std::exchange(value_, std::nullopt);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<T> value_;
};

struct MessageListener : hop::HOPServiceDelegate {
    void incomingMessage(hop::HOPService&, const std::string&, const Dictionary& message,
                         const std::string&, const hop::HOPMessageContext& context) override {
        messages.put({message, context});
    }
    void didSendWithSuccess(hop::HOPService&, const std::string&, const std::string& identifier,
                            bool success, const std::optional<Error>& error) override {
        sent.put(Dictionary{
            {"identifier", identifier}, {"ok", success}, {"code", error ? error->code() : 0}});
    }
    void incomingResourceAtURL(hop::HOPService&, const std::string&, const std::string& url,
                               const Dictionary& metadata, const std::string&,
                               const hop::HOPMessageContext&) override {
        resources.put(Dictionary{{"path", url}, {"metadata", metadata}});
    }
    Slot<std::pair<Dictionary, hop::HOPMessageContext>> messages;
    Slot<Dictionary> resources;
    Slot<Dictionary> sent;
};

// With --ready FILE, the file is made once the service listens, so a script can go on.
void markReady(const Options& o) {
    if (o.ready.empty())
        return;
    if (FILE* f = std::fopen(o.ready.c_str(), "w"))
        std::fclose(f);
}

std::shared_ptr<hop::HOPService> open(const Options& o,
                                      const std::shared_ptr<MessageListener>& listener) {
    auto service = hop::HOPService::initWithService(o.service);
    if (service) {
        service->addDelegate(listener, platform::dispatch::Queue::serial("hopctl.message"));
        markReady(o);
    }
    return service;
}

int serviceUnavailable(const Options& o) {
    return fail("the phone link's service " + o.service + " cannot be opened (is hopd running?)");
}

// The paired phones as the service shows them.
int devices(const Options& o) {
    auto service = open(o, std::make_shared<MessageListener>());
    if (!service)
        return serviceUnavailable(o);
    platform::Array list;
    for (const auto& d : service->devices())
        list.push_back(Dictionary{{"name", d.name},
                                  {"pairingID", d.uniqueIDOverride},
                                  {"isActive", d.isActive},
                                  {"isConnected", d.isConnected}});
    print(list);
    return 0;
}

// Prints where the phone's next file was spooled; the file stays there.
int resource(const Options& o) {
    auto listener = std::make_shared<MessageListener>();
    auto service = open(o, listener);
    if (!service)
        return serviceUnavailable(o);
    auto got = listener->resources.take();
    if (!got)
        return fail("no file from the phone");
    print(*got);
    return 0;
}

// Prints the phone's next message and answers it with the --reply entries.
int message(const Options& o) {
    auto listener = std::make_shared<MessageListener>();
    auto service = open(o, listener);
    if (!service)
        return serviceUnavailable(o);
    auto got = listener->messages.take();
    if (!got)
        return fail("no message from the phone");
    print(Dictionary{{"message", got->first}, {"from", got->second.fromID}});
    Dictionary reply;
    for (const auto& [key, value] : pairs(o.replies))
        reply[key] = value;
    Dictionary options{{hop::HOPSendMessageOptionPeerResponseIdentifierKey,
                        got->second.outgoingResponseIdentifier}};
    std::string id;
    Error error;
    if (!service->sendMessage(reply, {hop::HOPDefaultPairedDevice}, hop::kHOPPriorityDefault,
                              options, &id, &error))
        return fail("the reply was refused: " + error.localizedDescription());
    auto sent = listener->sent.take();
    if (!sent)
        return fail("the reply was never answered");
    print(*sent);
    return platform::getOr<bool>(*sent, "ok", false) ? 0 : 2;
}

struct TextChange : kz::KZChange {
    TextChange(std::string id, std::string text) : id(std::move(id)), text(std::move(text)) {}
    std::string objectIdentifier() const override { return id; }
    kz::KZChangeType changeType() const override { return kz::KZChangeType::Add; }
    std::string id, text;
};

struct TextSerializer : kz::KZChangeSerializer {
    Data dataFromChange(const kz::KZChange& c) override {
        auto* t = dynamic_cast<const TextChange*>(&c);
        return t ? Data(t->text.begin(), t->text.end()) : Data();
    }
    std::shared_ptr<kz::KZChange> changeFromData(const Data& d, kz::KZChangeType) override {
        return std::make_shared<TextChange>("", std::string(d.begin(), d.end()));
    }
};

// Offers its changes in a delta session, one an enqueue call.
struct DeltaSender : kz::KZServiceDelegate,
                     kz::KZSessionDelegate,
                     std::enable_shared_from_this<DeltaSender> {
    bool startSession(kz::KZService&, const std::shared_ptr<kz::KZSession>& s, Error*) override {
        s->setDelegate(shared_from_this());
        s->setSerializer(std::make_shared<TextSerializer>());
        return s->isSending();
    }
    kz::KZChangesState enqueueChanges(kz::KZSession&, const Enqueuer& enqueue,
                                      Error* error) override {
        if (next == changes.size())
            return kz::KZChangesState::Done;
        const TextChange& c = changes[next++];
        bool taken = enqueue(c);
        print(Dictionary{{"change", c.id}, {"taken", taken}});
        if (taken)
            return kz::KZChangesState::More;
        *error = Error(kz::KZErrorDomain, kz::KZErrorRefused);
        return kz::KZChangesState::Failed;
    }
    void applyChanges(kz::KZSession&, const std::vector<std::shared_ptr<kz::KZChange>>&,
                      Completion completion) override {
        completion(false, Error(kz::KZErrorDomain, kz::KZErrorRefused));
    }
    bool resetDataStore(kz::KZSession&, Error*) override { return false; }
    void sessionEnded(kz::KZService&, const std::shared_ptr<kz::KZSession>&,
                      const std::optional<Error>& error) override {
        ended.put(error ? Dictionary{{"ended", "failed"},
                                     {"domain", error->domain()},
                                     {"code", error->code()}}
                        : Dictionary{{"ended", "finished"}});
    }
    std::vector<TextChange> changes;
    size_t next = 0;
    Slot<Dictionary> ended;
};

// Asks the phone for a delta session and sends it the --change entries.
int sync(const Options& o) {
    auto service =
        kz::KZService::initWithService((o.service.empty() ? kSyncService : o.service), 0, false);
    auto sender = std::make_shared<DeltaSender>();
    for (const auto& [id, text] : pairs(o.changes))
        sender->changes.emplace_back(id, text);
    service->setDelegate(sender, platform::dispatch::Queue::serial("hopctl.sync"));
    Error error;
    if (!service->resume(&error))
        return fail("the sync service cannot be opened: " + error.localizedDescription());
    service->setHasChangesAvailable();
    auto ended = sender->ended.take();
    if (!ended)
        return fail("the session never ended");
    print(*ended);
    return platform::getOr<std::string>(*ended, "ended", {}) == "finished" ? 0 : 2;
}

using Daemon = hop::HOPDaemonProtocol;
namespace tube = platform::tube;

std::shared_ptr<tube::Connection> daemonConnection() {
    auto c = tube::Connection::create(hop::kHOPTubeServiceName,
                                      platform::dispatch::Queue::serial("hopctl.pairing"));
    c->setEventHandler([](const tube::Event&) {});
    c->resume();
    return c;
}

// A call to hopd whose answer is waited for (bounded): its values, or the error that ended it.
template <class E> struct Answer {
    using Values = typename tube::ReplyTraits<typename E::Answer>::Values;
    std::shared_ptr<std::promise<std::variant<Values, Error>>> promise =
        std::make_shared<std::promise<std::variant<Values, Error>>>();
    std::future<std::variant<Values, Error>> future = promise->get_future();

    template <class... A> Answer(const std::shared_ptr<tube::Connection>& c, const A&... args) {
        auto p = promise;
        tube::Proxy<Daemon>(c).call<E>(
            args..., [p](auto... values) { p->set_value(Values(values...)); },
            [p](const Error& e) { p->set_value(e); });
    }
    std::optional<std::variant<Values, Error>> wait(std::chrono::seconds limit) {
        if (future.wait_for(limit) != std::future_status::ready)
            return std::nullopt;
        return future.get();
    }
};

// Opens pairing and prints the code once a phone comes; with --yes that phone is paired.
int pairOpen(const Options& o) {
    const double seconds = o.seconds;
    auto c = daemonConnection();
    Answer<Daemon::OpenPairing> opened(c, seconds, o.yes);
    // hopd takes one connection's calls in order: once this one is answered the ceremony is
    // open, or was refused.
    Answer<Daemon::Devices> settled(c);
    if (!settled.wait(kWait))
        return fail("the phone link's service cannot be reached (is hopd running?)");
    const bool refused =
        opened.future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (!refused)
        markReady(o);
    const auto limit =
        std::chrono::seconds(int64_t(seconds > 0 ? seconds : hop::kHOPPairingDefaultSeconds) + 30);
    auto outcome = opened.wait(limit);
    if (!outcome)
        return fail("no answer from the watch's pairing");
    if (auto* e = std::get_if<Error>(&*outcome))
        return fail("not paired: " + e->localizedDescription());
    auto& [code, pairingID, error] = std::get<0>(*outcome);
    if (error)
        return fail("not paired: " + error->localizedDescription());
    std::printf("pairing code %s\n", code.value_or("").c_str());
    if (o.yes)
        std::printf("paired %s\n", pairingID.value_or("").c_str());
    else
        std::printf("phone %s is waiting: compare the codes, then hopctl pair --accept %s\n",
                    pairingID.value_or("").c_str(), code.value_or("").c_str());
    std::fflush(stdout);
    return 0;
}

int pairAccept(const Options& o) {
    auto c = daemonConnection();
    auto outcome = Answer<Daemon::AcceptPairing>(c, o.accept).wait(kWait);
    if (!outcome)
        return fail("the phone link's service cannot be reached (is hopd running?)");
    if (auto* e = std::get_if<Error>(&*outcome))
        return fail("not paired: " + e->localizedDescription());
    auto& [ok, error] = std::get<0>(*outcome);
    if (!ok)
        return fail("not paired: " +
                    (error ? error->localizedDescription() : std::string("refused")));
    std::printf("paired\n");
    return 0;
}

int pair(const Options& o) {
    return o.open ? pairOpen(o) : pairAccept(o);
}

// The commands and their options, parsed into `o`.
void addCommands(CLI::App& app, Options& o) {
    app.require_subcommand(1);
    app.fallthrough(); // --ready and --service after the command too
    app.add_option("--ready", o.ready,
                   "Make FILE once the service listens (pair: once pairing is open)")
        ->type_name("FILE");
    app.add_option("--service", o.service, "The service to open (message, resource, devices, sync)")
        ->type_name("S");
    app.add_subcommand("devices", "Print the paired phones as the link service shows them");
    app.add_subcommand("message", "Print the phone's next message and answer it with the entries")
        ->add_option("--reply", o.replies, "An entry of the answer")
        ->type_name("K=V")
        ->allow_extra_args(false);
    app.add_subcommand("resource", "Print where the phone's next file was spooled");
    app.add_subcommand("sync", "Ask the phone for a delta session and send it the changes")
        ->add_option("--change", o.changes, "A change to send")
        ->type_name("ID=TEXT")
        ->allow_extra_args(false);
    CLI::App* pairing = app.add_subcommand(
        "pair", "Open pairing and print the code once a phone comes, or pair the waiting phone");
    pairing->require_option(1, 3);
    auto* open = pairing->add_flag("--open", o.open, "Open pairing (for --seconds, 60 by default)");
    pairing->add_option("--seconds", o.seconds, "How long pairing stays open")
        ->type_name("N")
        ->check(CLI::Range(1.0, 3600.0))
        ->needs(open);
    pairing->add_flag("--yes", o.yes, "Pair the phone that comes at once (scripts and tests)")
        ->needs(open);
    pairing
        ->add_option("--accept", o.accept,
                     "Pair the waiting phone if CODE is the one both ends show")
        ->type_name("CODE")
        ->excludes(open);
}

} // namespace

int runHopctlCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    platform::cli::CommandLine line("hopctl", kSummary);
    line.takesDeviceRoot();
    line.app().footer(kExitStatuses);
    Options o;
    addCommands(line.app(), o);
    std::vector<const char*> argv{"hopctl"};
    for (const auto& a : args)
        argv.push_back(a.c_str());
    if (auto status = line.parse(int(argv.size()), argv.data(), out, err))
        return *status;
    o.command = line.app().get_subcommands().front()->get_name();
    if (o.command == "pair" && !o.open && o.accept.empty()) {
        err << "hopctl: pair needs --open or --accept CODE; see hopctl --help.\n";
        return platform::cli::kUsageExit;
    }
    if (o.service.empty() && o.command != "sync")
        o.service = kMessageService;
    if (o.command == "devices")
        return devices(o);
    if (o.command == "message")
        return message(o);
    if (o.command == "resource")
        return resource(o);
    if (o.command == "sync")
        return sync(o);
    return pair(o);
}

} // namespace hopctl
