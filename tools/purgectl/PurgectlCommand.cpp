/*
 * Turns one command line into one request to a registered owner and prints the reply. runPurgectl
 * has addCommands bind each option to a field of a local Options, parses, then picks the client
 * call by the chosen subcommand's name. Each branch ends in print, which decides between status 0
 * and 1, while a status from parsing is returned before any client is made.
 */
#include "tools/purgectl/PurgectlCommand.h"

#include "platform/cli/CommandLine.h"
#include "platform/foundation/PropertyList.h"
#include "platform/purge/HoardpurgeClient.h"
#include "platform/purge/HoardpurgeKeys.h"

#include <map>
#include <optional>
#include <ostream>

namespace purgectl {

namespace {

using platform::Dictionary;
using platform::purge::HoardpurgeClient;

constexpr const char* kSummary =
    "Asks one registered owner of purgeable data what the platform's purge service asks it, and "
    "prints the reply as an XML property list.";

constexpr const char* kExitStatuses =
    "exit status: 0 a reply; 1 none came, said on standard error; 2 a bad command line.";

// The parser writes into these fields by reference, so the object must outlive the parse. An
// optional left empty means the option was not given.
struct Options {
    std::string service;
    std::optional<int64_t> urgency;
    std::optional<std::string> volume;
    std::optional<int64_t> amount;
    std::string cacheEnabled;
    std::optional<std::string> textInfo;
    std::string operation;
};

void addUrgencyAndVolume(CLI::App& command, Options& o) {
    command.add_option("--urgency", o.urgency, "How urgent the request is (1 by default)")
        ->type_name("N");
    command.add_option("--volume", o.volume, "The volume the request is about")->type_name("PATH");
}

void addCommands(CLI::App& app, Options& o) {
    app.add_option("service", o.service, "The owner's registered service")->required();
    // Exactly one subcommand must be given, so runPurgectl can take the front of the parsed list
    // without testing for an empty one.
    app.require_subcommand(1);
    CLI::App* purgeable = app.add_subcommand("purgeable", "Ask how much the owner could purge");
    addUrgencyAndVolume(*purgeable, o);
    CLI::App* purge = app.add_subcommand("purge", "Ask the owner to purge");
    purge->add_option("--amount", o.amount, "How much to purge")->type_name("BYTES")->required();
    addUrgencyAndVolume(*purge, o);
    app.add_subcommand("cancel", "Cancel the owner's purge");
    app.add_subcommand("notify", "Tell the owner whether its cache is enabled")
        ->add_option("--cache-enabled", o.cacheEnabled, "Whether the cache is enabled")
        ->check(CLI::IsMember({"yes", "no"}))
        ->required();
    CLI::App* operation = app.add_subcommand("operation", "Send the owner the operation NAME");
    operation->add_option("name", o.operation, "The operation's name")->required();
    addUrgencyAndVolume(*operation, o);
    auto* amount =
        operation->add_option("--amount", o.amount, "How much to purge")->type_name("BYTES");
    // The text replaces the dictionary of urgency, volume and amount, so it is refused beside any
    // of them. The two names given as strings are looked up at once and must already be registered
    // here.
    operation->add_option("--text-info", o.textInfo, "Send TEXT as the operation's info instead")
        ->type_name("TEXT")
        ->excludes(amount)
        ->excludes("--urgency")
        ->excludes("--volume");
}

int print(const platform::Result<Dictionary>& reply, std::ostream& out, std::ostream& err) {
    if (!reply.ok()) {
        err << "purgectl: " << reply.error().description() << "\n";
        return 1;
    }
    auto xml = platform::writeXmlPropertyList(platform::Value(*reply));
    if (!xml.ok()) {
        err << "purgectl: " << xml.error().description() << "\n";
        return 1;
    }
    out.write(reinterpret_cast<const char*>(xml->data()), std::streamsize(xml->size()));
    return 0;
}

} // namespace

int runPurgectl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    platform::cli::CommandLine line("purgectl", kSummary);
    line.takesDeviceRoot();
    line.app().footer(kExitStatuses);
    Options options;
    addCommands(line.app(), options);
    // The parser expects the program's name first, as in main's argv, and args comes without it.
    // The pointers borrow from args.
    std::vector<const char*> argv{"purgectl"};
    for (const auto& a : args)
        argv.push_back(a.c_str());
    if (auto status = line.parse(int(argv.size()), argv.data(), out, err))
        return *status;
    const HoardpurgeClient client(options.service);
    const std::string command = line.app().get_subcommands().front()->get_name();
    const int64_t urgency = options.urgency.value_or(1);
    if (command == "purgeable")
        return print(client.purgeable(urgency, options.volume), out, err);
    // The parser requires --amount for purge, so the optional is filled whenever this branch runs.
    if (command == "purge")
        return print(client.purge(urgency, options.volume, *options.amount), out, err);
    if (command == "cancel")
        return print(client.cancel(), out, err);
    if (command == "notify") {
        Dictionary info{{"HOARD_PURGE_CACHE_ENABLED", options.cacheEnabled == "yes"}};
        // Success carries no dictionary, so an empty one stands for it: print then writes an empty
        // property list and returns 0.
        auto status = client.notify(info);
        return print(status.ok() ? platform::Result<Dictionary>(Dictionary{})
                                 : platform::Result<Dictionary>(status.error()),
                     out, err);
    }
    // Only operation is left here, the other four names having returned. Without a text, the info
    // is a dictionary in which urgency falls back to 1.
    if (options.textInfo)
        return print(client.operation(options.operation, platform::Value(*options.textInfo)), out,
                     err);
    return print(
        client.operation(options.operation, platform::Value(HoardpurgeClient::operationInfo(
                                                urgency, options.volume, options.amount))),
        out, err);
}

} // namespace purgectl
