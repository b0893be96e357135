// xosign: XO fixtures, their signatures, provisioning profiles and trust caches, made with the
// build's test certificates, for tests and the demo.
#include "platform/cli/CommandLine.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "tools/xosign/ProfileMaker.h"
#include "tools/xosign/Signer.h"
#include "tools/xosign/TestCertificates.h"
#include "tools/xosign/XOBuilder.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using platform::Data;

namespace {

struct Args {
    std::vector<std::string> positional;
    std::multimap<std::string, std::vector<std::string>> options;

    const std::vector<std::string>* get(const std::string& name) const {
        auto it = options.find(name);
        return it == options.end() ? nullptr : &it->second;
    }
    std::string value(const std::string& name) const {
        auto v = get(name);
        return v && !v->empty() ? v->front() : std::string();
    }
};

// An option: how many values each use takes (0: a flag), and whether it may be repeated.
struct OptionRow {
    const char* name;
    int values;
    bool repeatable;
    const char* help;
};

struct CommandRow {
    const char* name;
    const char* usage;
    int leastOperands;
    int mostOperands; // -1: any number
    std::vector<OptionRow> options;
};

const OptionRow kIdentity{"--identity", 2, false, "DIR NAME: the signing identity"};
const OptionRow kEntitlements{"--entitlements", 1, false, "PLIST"};
const OptionRow kSigningId{"--id", 1, false, "ID: the signing identifier"};

const std::vector<CommandRow>& commandRows() {
    static const std::vector<CommandRow> rows = {
        {"certs", "DIR: the build's test certificates", 1, 1, {}},
        {"xo",
         "OUT CPU:SUBTYPE:32|64...: an XO of these slices",
         2,
         -1,
         {{"--section", 1, true, "NAME"}, {"--sdk", 1, false, "VERSION"}}},
        {"stub", "OUT 1|2: the watch-app stub of a generation, unsigned", 2, 2, {}},
        {"sign", "FILE|BUNDLE: signs it in place", 1, 1, {kSigningId, kIdentity, kEntitlements}},
        {"detach",
         "BUNDLE OUT: a detached signature",
         2,
         2,
         {kSigningId, kIdentity, kEntitlements}},
        {"profile",
         "OUT: a provisioning profile",
         1,
         1,
         {kIdentity,
          {"--uuid", 1, false, "UUID"},
          {"--expires", 1, false, "DATE"},
          {"--developer", 1, true, "DER"},
          {"--name", 1, false, "NAME"},
          {"--device", 1, true, "UDID"},
          {"--all-devices", 0, false, "For every device"},
          {"--local", 0, false, "A local profile"},
          kEntitlements}},
        {"trustcache", "OUT SIGNED-FILE...: their trust cache", 2, -1, {}},
    };
    return rows;
}

// What the chosen command was given, as the commands read it.
struct Parsed {
    std::string command;
    Args args;
};

int usage(const std::string& why) {
    std::fprintf(stderr, "xosign: %s; see xosign --help.\n", why.c_str());
    return platform::cli::kUsageExit;
}

void addCommand(CLI::App& app, const CommandRow& row, Parsed& parsed,
                std::map<std::string, std::vector<std::string>>& values) {
    auto* sub = app.add_subcommand(row.name, row.usage);
    sub->add_option("operands", parsed.args.positional, row.usage)
        ->required()
        ->expected(row.leastOperands, row.mostOperands);
    for (const auto& option : row.options) {
        const std::string key = std::string(row.name) + " " + option.name;
        if (option.values == 0) {
            const std::string help = option.help;
            sub->add_flag(option.name, help);
            continue;
        }
        auto* added =
            sub->add_option(option.name, values[key], option.help)->expected(option.values);
        if (option.repeatable)
            added->take_all();
    }
}

// The values of the options given, one entry per use.
void collectOptions(const CommandRow& row, std::map<std::string, std::vector<std::string>>& values,
                    CLI::App& sub, Args& args) {
    for (const auto& option : row.options) {
        const auto& given = values[std::string(row.name) + " " + option.name];
        const size_t uses =
            option.values == 0 ? sub.count(option.name) : given.size() / size_t(option.values);
        for (size_t use = 0; use < uses; ++use) {
            std::vector<std::string> these;
            for (int v = 0; v < option.values; ++v)
                these.push_back(given[use * size_t(option.values) + size_t(v)]);
            args.options.emplace(option.name, std::move(these));
        }
    }
}

int fail(const std::string& what, const platform::Error& error) {
    std::fprintf(stderr, "xosign: %s: %s\n", what.c_str(), error.localizedDescription().c_str());
    return 1;
}

platform::Status writeData(const std::string& path, const Data& data, mode_t mode = 0644) {
    return platform::writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), mode);
}

platform::Result<Data> readData(const std::string& path) {
    auto bytes = platform::readFile(path, size_t(1) << 30);
    PLATFORM_TRY(bytes);
    return Data(bytes->begin(), bytes->end());
}

platform::Result<xosign::SignParams> signParams(const Args& args) {
    xosign::SignParams params;
    params.signingId = args.value("--id");
    if (params.signingId.empty())
        return platform::Error::withDescription("XosignErrorDomain", 4, "--id is required");
    if (auto plist = args.value("--entitlements"); !plist.empty()) {
        auto ents = platform::readPropertyListFile(plist);
        PLATFORM_TRY(ents);
        if (!ents->isDictionary())
            return platform::Error::withDescription("XosignErrorDomain", 4, "entitlements not a dictionary");
        params.entitlements = ents->asDictionary();
    }
    if (auto id = args.get("--identity")) {
        auto identity = xosign::loadIdentity((*id)[0], (*id)[1]);
        PLATFORM_TRY(identity);
        params.identity = std::move(*identity);
    }
    return params;
}

int xo(const Args& args) {
    std::vector<xosign::SliceLayout> layouts;
    for (size_t i = 1; i < args.positional.size(); ++i) {
        xosign::SliceLayout layout;
        unsigned type = 0, subtype = 0, bits = 0;
        if (std::sscanf(args.positional[i].c_str(), "%u:%u:%u", &type, &subtype, &bits) != 3)
            return usage(args.positional[i] + " is not CPU:SUBTYPE:32|64");
        layout.cpuType = type;
        layout.cpuSubtype = subtype;
        layout.is64 = bits == 64;
        if (auto s = args.get("--section"))
            layout.dataSections = *s;
        if (auto sdk = args.value("--sdk"); !sdk.empty())
            layout.sdkVersion = uint32_t(std::stoul(sdk, nullptr, 0));
        layouts.push_back(layout);
    }
    auto written = writeData(args.positional[0], xosign::buildXO(layouts), 0755);
    return written ? 0 : fail("xo", written.error());
}

int sign(const Args& args) {
    auto params = signParams(args);
    if (!params)
        return fail("sign", params.error());
    const std::string& path = args.positional[0];
    auto file = readData(path);
    if (!file) {
        auto status = xosign::signBundle(path, *params);
        return status ? 0 : fail("sign " + path, status.error());
    }
    auto signedFile = xosign::signExecutable(*file, *params);
    if (!signedFile)
        return fail("sign " + path, signedFile.error());
    auto written = writeData(path, *signedFile, 0755);
    return written ? 0 : fail("sign", written.error());
}

int stub(const Args& args) {
    if (args.positional[1] != "1" && args.positional[1] != "2")
        return usage("a stub's generation is 1 or 2");
    auto layout = xosign::dialkitStubLayout(args.positional[1] == "1" ? 1 : 2);
    auto written = writeData(args.positional[0], xosign::buildSlice(layout), 0755);
    return written ? 0 : fail("stub", written.error());
}

int detach(const Args& args) {
    auto params = signParams(args);
    if (!params)
        return fail("detach", params.error());
    auto blob = xosign::detachedSignature(args.positional[0], *params);
    if (!blob)
        return fail("detach", blob.error());
    auto written = writeData(args.positional[1], *blob);
    return written ? 0 : fail("detach", written.error());
}

int profile(const Args& args) {
    auto id = args.get("--identity");
    if (!id)
        return usage("profile needs --identity DIR NAME");
    auto signer = xosign::loadIdentity((*id)[0], (*id)[1]);
    if (!signer)
        return fail("profile", signer.error());
    xosign::ProfileFields fields;
    fields.uuid = args.value("--uuid");
    if (auto name = args.value("--name"); !name.empty())
        fields.name = name;
    if (!platform::Date::parseIso8601(args.value("--expires"), fields.expirationDate))
        return usage("--expires needs an ISO 8601 date");
    for (auto [it, end] = args.options.equal_range("--device"); it != end; ++it)
        fields.devices.push_back(it->second.front());
    for (auto [it, end] = args.options.equal_range("--developer"); it != end; ++it) {
        auto der = readData(it->second.front());
        if (!der)
            return fail("profile", der.error());
        fields.developerCertificates.push_back(*der);
    }
    fields.allDevices = args.get("--all-devices") != nullptr;
    fields.local = args.get("--local") != nullptr;
    if (auto plist = args.value("--entitlements"); !plist.empty()) {
        auto ents = platform::readPropertyListFile(plist);
        if (!ents || !ents->isDictionary())
            return usage(plist + " is not a dictionary of entitlements");
        fields.entitlements = ents->asDictionary();
    }
    auto bytes = xosign::makeProfile(fields, *signer);
    if (!bytes)
        return fail("profile", bytes.error());
    auto written = writeData(args.positional[0], *bytes);
    return written ? 0 : fail("profile", written.error());
}

int trustcache(const Args& args) {
    std::string text;
    for (size_t i = 1; i < args.positional.size(); ++i) {
        auto file = readData(args.positional[i]);
        if (!file)
            return fail("trustcache", file.error());
        auto entry = xosign::trustCacheEntry(*file);
        if (!entry)
            return fail("trustcache " + args.positional[i], entry.error());
        text += *entry + "\n";
    }
    auto written = platform::writeFileAtomically(args.positional[0], text);
    return written ? 0 : fail("trustcache", written.error());
}

} // namespace

int main(int argc, char** argv) {
    platform::cli::CommandLine line("xosign", "XO fixtures, their signatures, provisioning "
                                              "profiles and trust caches, made with the build's "
                                              "test certificates.");
    line.app().require_subcommand(1);
    Parsed parsed;
    std::map<std::string, std::vector<std::string>> values;
    for (const auto& row : commandRows())
        addCommand(line.app(), row, parsed, values);
    line.parseOrExit(argc, argv);
    CLI::App* chosen = line.app().get_subcommands().front();
    const std::string command = chosen->get_name();
    Args& args = parsed.args;
    for (const auto& row : commandRows())
        if (command == row.name)
            collectOptions(row, values, *chosen, args);
    if (command == "certs") {
        auto made = xosign::makeTestCertificates(args.positional[0]);
        return made ? 0 : fail("certs", made.error());
    }
    if (command == "xo")
        return xo(args);
    if (command == "stub")
        return stub(args);
    if (command == "sign")
        return sign(args);
    if (command == "detach")
        return detach(args);
    if (command == "profile")
        return profile(args);
    return trustcache(args);
}
