#include "tools/tubectl/Commands.h"

#include "platform/cli/CommandLine.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/DevicePath.h"
#include "platform/notify/Notify.h"
#include "platform/svcmgr/ControlClient.h"
#include "platform/tube/Tube.h"
#include "tools/tubectl/SelfSigning.h"
#include "tools/tubectl/ValueArguments.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <ostream>
#include <span>
#include <string_view>

namespace platform::tubectl {

namespace {

using tube::Connection;
using tube::Event;

struct OptionShape {
    std::string_view name;
    bool takesValue;
};

// A command's positional arguments and options, in the order given.
struct Invocation {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;

    bool has(std::string_view name) const {
        return std::any_of(options.begin(), options.end(),
                           [&](const auto& o) { return o.first == name; });
    }
    // The last value given for the option, or `fallback`.
    std::string value(std::string_view name, std::string fallback = {}) const {
        for (auto it = options.rbegin(); it != options.rend(); ++it)
            if (it->first == name)
                return it->second;
        return fallback;
    }
};

struct Io {
    std::ostream& out;
    std::ostream& err;
};

struct Command {
    std::string_view name;
    std::string_view usage;
    size_t minPositional;
    size_t maxPositional;
    std::span<const OptionShape> options;
    int (*run)(const Invocation&, Io&);
};

// Options that add one typed entry to a dictionary, in the order given.
struct ValueOption {
    std::string_view name;
    ValueForm form;
};
constexpr ValueOption kValueOptions[] = {
    {"--set", ValueForm::Simple}, {"--string", ValueForm::String},
    {"--uint", ValueForm::UInt},  {"--data-hex", ValueForm::DataHex},
    {"--uuid", ValueForm::Uuid},
};

constexpr double kDefaultTimeoutSeconds = 10;

int complain(Io& io, const std::string& text, int status) {
    io.err << "tubectl: " << text << "\n";
    return status;
}

// An error with the reasons beneath it: "Connection invalid: connect: No such file or directory".
std::string describe(const Error& error) {
    std::string text = error.localizedDescription();
    for (auto under = error.underlyingError(); under; under = under->underlyingError()) {
        std::string more = under->localizedDescription();
        if (text.find(more) == std::string::npos)
            text += ": " + more;
    }
    return text;
}

bool isValueOption(std::string_view name) {
    return std::any_of(std::begin(kValueOptions), std::end(kValueOptions),
                       [&](const ValueOption& o) { return o.name == name; });
}

Status addValueOptions(const Invocation& inv, Dictionary& into) {
    for (const auto& [name, text] : inv.options) {
        auto row =
            std::find_if(std::begin(kValueOptions), std::end(kValueOptions),
                         [&, &option = name](const ValueOption& o) { return o.name == option; });
        if (row == std::end(kValueOptions))
            continue;
        auto entry = parseKeyValue(text, row->form);
        if (!entry.ok())
            return entry.error();
        into[entry->first] = std::move(entry->second);
    }
    return {};
}

bool hasValueOptions(const Invocation& inv) {
    return std::any_of(inv.options.begin(), inv.options.end(),
                       [](const auto& o) { return isValueOption(o.first); });
}

Result<Clock::Duration> parseTimeout(const Invocation& inv) {
    std::string text = inv.value("--timeout");
    if (text.empty())
        return std::chrono::duration_cast<Clock::Duration>(
            std::chrono::duration<double>(kDefaultTimeoutSeconds));
    char* end = nullptr;
    double seconds = std::strtod(text.c_str(), &end);
    if (*end || !(seconds >= 0) || seconds > 1e9)
        return Error::withDescription("TubectlErrorDomain", 1, "bad timeout \"" + text + "\"");
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds));
}

Result<size_t> parseCount(const Invocation& inv, std::string_view option, size_t fallback,
                          size_t minimum) {
    std::string text = inv.value(option);
    if (text.empty())
        return fallback;
    size_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n < minimum)
        return Error::withDescription("TubectlErrorDomain", 1,
                                      "bad " + std::string(option) + " \"" + text + "\"");
    return n;
}

int print(Io& io, const Value& value) {
    auto xml = xmlForDisplay(value);
    if (!xml.ok())
        return complain(io, "cannot show the reply: " + xml.error().localizedDescription(),
                        kExitFailed);
    io.out << *xml << std::flush;
    return kExitOk;
}

// What came back on a connection: replies (or call results), and the errors that ended the
// wait; the connection's own error events are kept apart, for their reasons.
class Inbox {
public:
    struct Arrival {
        std::optional<Error> error;
        Value body;
        bool final = true;
    };

    void push(Arrival arrival) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            arrivals_.push_back(std::move(arrival));
        }
        arrived_.signal();
    }
    void pushEvent(const Event& e) {
        if (e.isError())
            return push({e.error(), {}, true});
        push({std::nullopt, Value(e.message().body()),
              !e.message().isReply() || e.message().isFinalReply()});
    }
    // The next arrival, or none when the deadline passes first.
    std::optional<Arrival> next(Clock::TimePoint deadline) {
        if (!arrived_.waitUntil(deadline))
            return std::nullopt;
        std::lock_guard<std::mutex> lock(mutex_);
        Arrival a = std::move(arrivals_.front());
        arrivals_.pop_front();
        return a;
    }

    void noteConnectionError(const Error& e) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!connectionError_)
            connectionError_ = e;
    }
    std::optional<Error> connectionError() {
        std::lock_guard<std::mutex> lock(mutex_);
        return connectionError_;
    }

private:
    dispatch::Semaphore arrived_;
    std::mutex mutex_;
    std::deque<Arrival> arrivals_;
    std::optional<Error> connectionError_;
};

std::shared_ptr<Connection> openConnection(const std::string& service,
                                           const std::shared_ptr<Inbox>& inbox) {
    auto c = Connection::create(service, dispatch::Queue::serial("com.velbin.tubectl"));
    c->setEventHandler([inbox](const Event& e) {
        if (e.isError())
            inbox->noteConnectionError(e.error());
    });
    c->resume();
    return c;
}

bool isConnectionError(const Error& e) {
    return tube::isTubeError(e, tube::TubeErrorCode::ConnectionInvalid) ||
           tube::isTubeError(e, tube::TubeErrorCode::ConnectionInterrupted);
}

// The connection's own error event says why (no such service, refused); a reply error only
// says that it failed. The event is posted before the reply error, so a pass through the
// connection's queue is enough to see it.
int failed(const std::shared_ptr<Connection>& c, Inbox& inbox, const Error& error, Io& io) {
    c->queue()->sync([] {});
    auto own = inbox.connectionError();
    Error shown = own && own->underlyingError() && isConnectionError(error) ? *own : error;
    c->cancel();
    return complain(io, c->serviceName() + ": " + describe(shown), kExitFailed);
}

// After a one-way send: the frame is on the socket once send() returns, and a connection
// that could not be made has posted its error by then.
int settled(const std::shared_ptr<Connection>& c, Inbox& inbox, Io& io) {
    c->queue()->sync([] {});
    auto error = inbox.connectionError();
    if (error)
        return failed(c, inbox, *error, io);
    c->cancel();
    return kExitOk;
}

int timedOut(const std::shared_ptr<Connection>& c, Io& io, const Invocation& inv) {
    c->cancel();
    return complain(
        io, c->serviceName() + ": no reply within " + inv.value("--timeout", "10") + " seconds",
        kExitTimedOut);
}

Result<Dictionary> messageOf(const Invocation& inv) {
    Dictionary message;
    bool fromInput = inv.positional.size() > 1 || !hasValueOptions(inv);
    if (fromInput) {
        auto plist = readPropertyListArgument(inv.positional.size() > 1 ? inv.positional[1] : "-");
        if (!plist.ok())
            return plist.error();
        if (!plist->isDictionary())
            return Error::withDescription("TubectlErrorDomain", 1,
                                          "the message must be a dictionary");
        message = std::move(plist->asDictionary());
    }
    PLATFORM_TRY(addValueOptions(inv, message));
    return message;
}

int runSend(const Invocation& inv, Io& io) {
    auto message = messageOf(inv);
    auto timeout = parseTimeout(inv);
    auto replies = parseCount(inv, "--replies", 1, 1);
    for (const Error* e :
         {message.ok() ? nullptr : &message.error(), timeout.ok() ? nullptr : &timeout.error(),
          replies.ok() ? nullptr : &replies.error()})
        if (e)
            return complain(io, e->localizedDescription(), kExitUsage);
    if (inv.has("--no-reply") && inv.has("--replies"))
        return complain(io, "--no-reply and --replies exclude each other", kExitUsage);

    auto inbox = std::make_shared<Inbox>();
    auto c = openConnection(inv.positional[0], inbox);
    if (inv.has("--no-reply")) {
        c->send(std::move(*message));
        return settled(c, *inbox, io);
    }
    auto handler = [inbox](const Event& e) { inbox->pushEvent(e); };
    auto queue = dispatch::Queue::serial("com.velbin.tubectl.replies");
    if (*replies == 1)
        c->sendWithReply(std::move(*message), queue, handler);
    else
        c->sendWithReplies(std::move(*message), queue, handler);

    Clock::TimePoint deadline = Clock::deadline(*timeout);
    for (size_t received = 0; received < *replies; ++received) {
        auto arrival = inbox->next(deadline);
        if (!arrival)
            return timedOut(c, io, inv);
        if (arrival->error)
            return failed(c, *inbox, *arrival->error, io);
        if (int status = print(io, arrival->body); status != kExitOk)
            return status;
        if (arrival->final)
            break;
    }
    c->cancel();
    return kExitOk;
}

Result<Array> callArguments(const Invocation& inv) {
    Array arguments;
    if (inv.positional.size() > 2) {
        auto plist = readPropertyListArgument(inv.positional[2]);
        if (!plist.ok())
            return plist.error();
        if (!plist->isArray())
            return Error::withDescription("TubectlErrorDomain", 1,
                                          "the arguments must be an array");
        arguments = std::move(plist->asArray());
    }
    for (const auto& [name, text] : inv.options)
        if (name == "--arg")
            arguments.push_back(*parseTypedValue(text, ValueForm::Simple));
    return arguments;
}

// A method of any types, shaped by the selector: one keyword per argument, and a last one
// for the reply callback unless the call is one-way.
Result<tube::Method> methodFor(const std::string& selector, size_t argumentCount, bool oneWay,
                               size_t replyValues) {
    size_t keywords = size_t(std::count(selector.begin(), selector.end(), ':'));
    size_t wanted = oneWay ? keywords : keywords - (keywords > 0);
    if (!oneWay && keywords == 0)
        return Error::withDescription("TubectlErrorDomain", 1,
                                      selector + " has no keyword for its reply");
    if (argumentCount != wanted)
        return Error::withDescription("TubectlErrorDomain", 1,
                                      selector + " takes " + std::to_string(wanted) +
                                          (wanted == 1 ? " argument, " : " arguments, ") +
                                          std::to_string(argumentCount) + " given");
    std::vector<tube::Param> any(argumentCount, tube::ArgType::Any);
    if (oneWay)
        return tube::Method::oneWay(selector, any);
    return tube::Method::withReply(selector, any,
                                   std::vector<tube::Param>(replyValues, tube::ArgType::Any));
}

int runCall(const Invocation& inv, Io& io) {
    const std::string& selector = inv.positional[1];
    bool oneWay = inv.has("--no-reply");
    auto arguments = callArguments(inv);
    auto timeout = parseTimeout(inv);
    auto replyValues = parseCount(inv, "--reply-values", 1, 0);
    for (const Error* e :
         {arguments.ok() ? nullptr : &arguments.error(), timeout.ok() ? nullptr : &timeout.error(),
          replyValues.ok() ? nullptr : &replyValues.error()})
        if (e)
            return complain(io, e->localizedDescription(), kExitUsage);
    auto method = methodFor(selector, arguments->size(), oneWay, *replyValues);
    if (!method.ok())
        return complain(io, method.error().localizedDescription(), kExitUsage);

    auto inbox = std::make_shared<Inbox>();
    auto c = openConnection(inv.positional[0], inbox);
    c->setRemoteObjectInterface(tube::Interface::withProtocol("tubectl", {*method}));
    auto proxy = c->remoteObjectProxyWithErrorHandler([inbox](const Error& e) {
        inbox->push({e, {}, true});
    });
    if (oneWay) {
        proxy->invoke(selector, std::move(*arguments));
        return settled(c, *inbox, io);
    }
    proxy->invoke(selector, std::move(*arguments), [inbox](const Array& reply) {
        inbox->push({std::nullopt, Value(reply), true});
    });
    auto arrival = inbox->next(Clock::deadline(*timeout));
    if (!arrival)
        return timedOut(c, io, inv);
    if (arrival->error &&
        tube::isTubeError(*arrival->error, tube::TubeErrorCode::InvalidArgument)) {
        c->cancel();
        return complain(io, describe(*arrival->error) + " (see --reply-values)", kExitFailed);
    }
    if (arrival->error)
        return failed(c, *inbox, *arrival->error, io);
    c->cancel();
    return print(io, arrival->body);
}

int notifyStatus(Io& io, const std::string& name, uint32_t status) {
    if (status == NOTIFY_STATUS_OK)
        return kExitOk;
    return complain(io, name + ": notify status " + std::to_string(status), kExitFailed);
}

int runPost(const Invocation& inv, Io& io) {
    const std::string& name = inv.positional[0];
    Dictionary info;
    if (Status s = addValueOptions(inv, info); !s.ok())
        return complain(io, s.error().localizedDescription(), kExitUsage);
    if (info.empty())
        return notifyStatus(io, name, notify_post(name.c_str()));
    return notifyStatus(io, name, notify::postWithUserInfo(name, info));
}

int runWait(const Invocation& inv, Io& io) {
    const std::string& name = inv.positional[0];
    Invocation timeoutOnly;
    if (inv.positional.size() > 1)
        timeoutOnly.options.push_back({"--timeout", inv.positional[1]});
    auto timeout = parseTimeout(timeoutOnly);
    if (!timeout.ok())
        return complain(io, timeout.error().localizedDescription(), kExitUsage);
    Dictionary info;
    if (!notify::waitForPost(name, *timeout, &info))
        return complain(io, name + ": not posted in time", kExitTimedOut);
    return info.empty() ? kExitOk : print(io, Value(info));
}

Result<svcmgr::ControlClient> controlClient() {
    auto client = svcmgr::ControlClient::connect();
    if (!client.ok())
        return Error::withDescription("TubectlErrorDomain", 1,
                                      "svcmgr does not answer: " + describe(client.error()));
    return client;
}

int runList(Io& io, Result<Array> (svcmgr::ControlClient::*list)()) {
    auto client = controlClient();
    if (!client.ok())
        return complain(io, client.error().localizedDescription(), kExitFailed);
    auto entries = ((*client).*list)();
    if (!entries.ok())
        return complain(io, describe(entries.error()), kExitFailed);
    return print(io, Value(std::move(*entries)));
}

int runServices(const Invocation&, Io& io) {
    return runList(io, &svcmgr::ControlClient::listServices);
}

int runActivities(const Invocation&, Io& io) {
    return runList(io, &svcmgr::ControlClient::listActivities);
}

int runFire(const Invocation& inv, Io& io) {
    auto client = controlClient();
    if (!client.ok())
        return complain(io, client.error().localizedDescription(), kExitFailed);
    Status fired = client->fire(inv.positional[0], inv.value("--label"));
    if (!fired.ok())
        return complain(io, inv.positional[0] + ": " + describe(fired.error()), kExitFailed);
    return kExitOk;
}

constexpr OptionShape kSendOptions[] = {
    {"--set", true},  {"--string", true},    {"--uint", true},    {"--data-hex", true},
    {"--uuid", true}, {"--no-reply", false}, {"--replies", true}, {"--timeout", true},
};
constexpr OptionShape kCallOptions[] = {
    {"--arg", true}, {"--no-reply", false}, {"--reply-values", true}, {"--timeout", true}};
constexpr OptionShape kPostOptions[] = {
    {"--set", true}, {"--string", true}, {"--uint", true}, {"--data-hex", true}, {"--uuid", true}};
constexpr OptionShape kFireOptions[] = {{"--label", true}};

constexpr Command kCommands[] = {
    {"send",
     "send SERVICE [FILE|-|XML] [--set|--string|--uint|--data-hex|--uuid KEY=VALUE]... "
     "[--no-reply | --replies N] [--timeout SECONDS]",
     1, 2, kSendOptions, runSend},
    {"call",
     "call SERVICE SELECTOR [FILE|-|XML array] [--arg VALUE]... [--no-reply] "
     "[--reply-values N] [--timeout SECONDS]",
     2, 3, kCallOptions, runCall},
    {"post", "post NAME [--set KEY=VALUE]...", 1, 1, kPostOptions, runPost},
    {"wait", "wait NAME [SECONDS]", 1, 2, {}, runWait},
    {"services", "services", 0, 0, {}, runServices},
    {"activities", "activities", 0, 0, {}, runActivities},
    {"fire", "fire ACTIVITY [--label LABEL]", 1, 1, kFireOptions, runFire},
};

constexpr const char* kSummary =
    "Talks to any local service of the device root: sends a message or calls a method and "
    "prints the reply as an XML property list, posts or waits for a notification, asks svcmgr. "
    "With signing options it runs a copy of itself signed with them.";
constexpr const char* kExitStatuses = "exit status: 0 done; 1 a failure (connection, refused "
                                      "request); 2 a bad command line or input; 3 no reply in "
                                      "time.";
constexpr const char* kSigningOptions[] = {"--entitlement", "--entitlements", "--identifier",
                                           "--key"};

// A command's options are kept in the order given: each is recorded as it is parsed.
void addCommand(CLI::App& app, const Command& c, Invocation& inv) {
    auto* sub = app.add_subcommand(std::string(c.name), "tubectl " + std::string(c.usage));
    for (const auto& option : c.options) {
        const std::string name(option.name);
        if (option.takesValue)
            sub->add_option_function<std::string>(name,
                                                  [&inv, name](const std::string& v) {
                                                      inv.options.push_back({name, v});
                                                  })
                ->trigger_on_parse()
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        else
            sub->add_flag_function(name,
                                   [&inv, name](int64_t) {
                                       inv.options.push_back({name, ""});
                                   })
                ->trigger_on_parse();
    }
    if (c.maxPositional > 0)
        sub->add_option("operands", inv.positional, std::string(c.usage))
            ->expected(int(c.minPositional), int(c.maxPositional))
            ->required(c.minPositional > 0);
}

// The command line without its signing options: what the signed copy is run with.
std::vector<std::string> withoutSigningOptions(const std::vector<std::string>& argv) {
    std::vector<std::string> kept;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        bool signing = false, joined = false;
        for (const char* option : kSigningOptions) {
            signing = signing || a == option;
            joined = joined || a.rfind(std::string(option) + "=", 0) == 0;
        }
        if (a == "--")
            signing = joined = false;
        if (signing)
            ++i;
        else if (!joined)
            kept.push_back(a);
    }
    return kept;
}

} // namespace

int runTubectl(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    Io io{out, err};
    cli::CommandLine line("tubectl", kSummary);
    line.takesDeviceRoot();
    CLI::App& app = line.app();
    app.footer(kExitStatuses);
    app.require_subcommand(1);
    SelfSigning signing;
    std::string signingProblem;
    for (const char* option : kSigningOptions) {
        const std::string name = option;
        app.add_option_function<std::string>(
               name,
               [&signing, &signingProblem, name](const std::string& value) {
                   Status s = signing.addOption(name, value);
                   if (!s.ok() && signingProblem.empty())
                       signingProblem = name + ": " + s.error().localizedDescription();
               })
            ->trigger_on_parse()
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }
    Invocation inv;
    for (const auto& c : kCommands)
        addCommand(app, c, inv);
    std::vector<const char*> args;
    for (const auto& a : argv)
        args.push_back(a.c_str());
    if (auto stop = line.parse(int(args.size()), args.data(), out, err))
        return *stop;
    if (!signingProblem.empty())
        return complain(io, signingProblem, kExitUsage);
    if (signing.requested()) {
        Status s = signing.execSignedCopy(withoutSigningOptions(argv));
        return complain(io, s.error().localizedDescription(), kExitUsage);
    }
    const std::string chosen = app.get_subcommands().front()->get_name();
    const Command& command = *std::find_if(std::begin(kCommands), std::end(kCommands),
                                           [&](const Command& c) { return c.name == chosen; });
    return command.run(inv, io);
}

} // namespace platform::tubectl
