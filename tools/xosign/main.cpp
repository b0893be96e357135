// xosign: XO fixtures, their signatures, provisioning profiles and trust caches, made with the
// build's test certificates, for tests and the demo.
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

const char kUsage[] =
    "usage: xosign certs DIR\n"
    "       xosign xo OUT CPU:SUBTYPE:32|64... [--section NAME] [--sdk VERSION]\n"
    "       xosign stub OUT 1|2          (the watch-app stub of a generation, unsigned)\n"
    "       xosign sign FILE|BUNDLE --id ID [--identity DIR NAME] [--entitlements PLIST]\n"
    "       xosign detach BUNDLE OUT --id ID --identity DIR NAME [--entitlements PLIST]\n"
    "       xosign profile OUT --identity DIR NAME --uuid UUID --expires DATE --developer DER\n"
    "                      [--name NAME] [--device UDID]... [--all-devices] [--local]\n"
    "                      [--entitlements PLIST]\n"
    "       xosign trustcache OUT SIGNED-FILE...\n";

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

int arity(const std::string& option) {
    if (option == "--identity")
        return 2;
    if (option == "--all-devices" || option == "--local")
        return 0;
    return 1;
}

bool parse(int argc, char** argv, Args& args) {
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--", 0) != 0) {
            args.positional.push_back(a);
            continue;
        }
        int n = arity(a);
        if (i + n >= argc)
            return false;
        std::vector<std::string> values(argv + i + 1, argv + i + 1 + n);
        args.options.emplace(a, std::move(values));
        i += n;
    }
    return true;
}

int fail(const std::string& what, const platform::Error& error) {
    std::fprintf(stderr, "xosign: %s: %s\n", what.c_str(), error.localizedDescription().c_str());
    return 1;
}

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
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
    if (args.positional.size() < 2)
        return usage();
    std::vector<xosign::SliceLayout> layouts;
    for (size_t i = 1; i < args.positional.size(); ++i) {
        xosign::SliceLayout layout;
        unsigned type = 0, subtype = 0, bits = 0;
        if (std::sscanf(args.positional[i].c_str(), "%u:%u:%u", &type, &subtype, &bits) != 3)
            return usage();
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
    if (args.positional.size() != 1)
        return usage();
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
    if (args.positional.size() != 2 || (args.positional[1] != "1" && args.positional[1] != "2"))
        return usage();
    auto layout = xosign::dialkitStubLayout(args.positional[1] == "1" ? 1 : 2);
    auto written = writeData(args.positional[0], xosign::buildSlice(layout), 0755);
    return written ? 0 : fail("stub", written.error());
}

int detach(const Args& args) {
    if (args.positional.size() != 2)
        return usage();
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
    if (args.positional.size() != 1 || !id)
        return usage();
    auto signer = xosign::loadIdentity((*id)[0], (*id)[1]);
    if (!signer)
        return fail("profile", signer.error());
    xosign::ProfileFields fields;
    fields.uuid = args.value("--uuid");
    if (auto name = args.value("--name"); !name.empty())
        fields.name = name;
    if (!platform::Date::parseIso8601(args.value("--expires"), fields.expirationDate))
        return usage();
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
            return usage();
        fields.entitlements = ents->asDictionary();
    }
    auto bytes = xosign::makeProfile(fields, *signer);
    if (!bytes)
        return fail("profile", bytes.error());
    auto written = writeData(args.positional[0], *bytes);
    return written ? 0 : fail("profile", written.error());
}

int trustcache(const Args& args) {
    if (args.positional.size() < 2)
        return usage();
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
    if (argc < 2)
        return usage();
    Args args;
    if (!parse(argc, argv, args))
        return usage();
    std::string command = argv[1];
    if (command == "certs") {
        if (args.positional.size() != 1)
            return usage();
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
    if (command == "trustcache")
        return trustcache(args);
    return usage();
}
