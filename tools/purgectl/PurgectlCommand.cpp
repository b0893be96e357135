#include "tools/purgectl/PurgectlCommand.h"

#include "platform/foundation/PropertyList.h"
#include "platform/purge/HoardpurgeClient.h"
#include "platform/purge/HoardpurgeKeys.h"

#include <charconv>
#include <map>
#include <optional>
#include <ostream>

namespace purgectl {

namespace {

using platform::Dictionary;
using platform::purge::HoardpurgeClient;

constexpr const char* kUsage =
    "usage: purgectl <service> purgeable [--urgency N] [--volume PATH]\n"
    "       purgectl <service> purge --amount BYTES [--urgency N] [--volume PATH]\n"
    "       purgectl <service> cancel\n"
    "       purgectl <service> notify --cache-enabled yes|no\n"
    "       purgectl <service> operation NAME [--urgency N] [--volume PATH] [--amount BYTES]\n"
    "       purgectl <service> operation NAME --text-info TEXT   (the info a string)\n";

struct Options {
    std::optional<int64_t> urgency;
    std::optional<std::string> volume;
    std::optional<int64_t> amount;
    std::optional<bool> cacheEnabled;
    std::optional<std::string> textInfo;
};

std::optional<int64_t> number(const std::string& text) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Reads "--name value" pairs from `from` on; false on anything else.
bool readOptions(const std::vector<std::string>& args, size_t from, Options& options) {
    for (size_t i = from; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return false;
        const std::string& name = args[i];
        const std::string& value = args[i + 1];
        if (name == "--urgency")
            options.urgency = number(value);
        else if (name == "--amount")
            options.amount = number(value);
        else if (name == "--volume")
            options.volume = value;
        else if (name == "--text-info")
            options.textInfo = value;
        else if (name == "--cache-enabled" && (value == "yes" || value == "no"))
            options.cacheEnabled = value == "yes";
        else
            return false;
        if ((name == "--urgency" && !options.urgency) || (name == "--amount" && !options.amount))
            return false;
    }
    return true;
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
    Options options;
    const bool named = args.size() >= 2 && args[1] == "operation";
    if (args.size() < 2 || (named && args.size() < 3) ||
        !readOptions(args, named ? 3 : 2, options)) {
        err << kUsage;
        return 2;
    }
    const HoardpurgeClient client(args[0]);
    const std::string& command = args[1];
    const int64_t urgency = options.urgency.value_or(1);
    if (command == "purgeable")
        return print(client.purgeable(urgency, options.volume), out, err);
    if (command == "purge" && options.amount)
        return print(client.purge(urgency, options.volume, *options.amount), out, err);
    if (command == "cancel")
        return print(client.cancel(), out, err);
    if (command == "notify" && options.cacheEnabled) {
        Dictionary info{{"HOARD_PURGE_CACHE_ENABLED", *options.cacheEnabled}};
        auto status = client.notify(info);
        return print(status.ok() ? platform::Result<Dictionary>(Dictionary{})
                                 : platform::Result<Dictionary>(status.error()),
                     out, err);
    }
    if (named && options.textInfo)
        return print(client.operation(args[2], platform::Value(*options.textInfo)), out, err);
    if (named)
        return print(client.operation(args[2], platform::Value(HoardpurgeClient::operationInfo(
                                                   urgency, options.volume, options.amount))),
                     out, err);
    err << kUsage;
    return 2;
}

} // namespace purgectl
