#include "platform/codesign/SignTool.h"

#include "platform/codesign/CodeSigning.h"
#include "platform/codesign/CodeSigningError.h"
#include "platform/codesign/CodeVerification.h"
#include "platform/codesign/ExecutableImage.h"
#include "platform/codesign/PlatformKey.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"

#include <filesystem>
#include <map>
#include <ostream>
#include <set>

namespace platform::codesign {

static constexpr int kExitFailure = 1;
static constexpr int kExitUsage = 2;

static constexpr const char* kUsage =
    "usage: velbin-sign keygen [--if-missing] <private-out> <public-out>\n"
    "       velbin-sign sign [--key <private>] --identifier <id> [--entitlements <plist>]\n"
    "                        [--entitlement name=value ...] [--platform-binary]\n"
    "                        [--xo <slice file>] <executable>\n"
    "       velbin-sign verify [--pubkey <public>] <executable>\n"
    "       velbin-sign show <executable>\n";

// Options that take no value.
static const std::set<std::string> kFlags = {"if-missing", "platform-binary"};

// Options with a value (repeatable ones collect every value), flags and the operands.
struct ParsedArgs {
    std::multimap<std::string, std::string> options;
    std::set<std::string> flags;
    std::vector<std::string> operands;

    bool flag(const std::string& name) const { return flags.count(name) != 0; }

    std::string option(const std::string& name) const {
        auto it = options.find(name);
        return it == options.end() ? std::string() : it->second;
    }
};

static Error usageError(const std::string& what) {
    return codesignError(CodeSigningErrorCode::SigningFailed, what);
}

static Result<ParsedArgs> parseArgs(const std::vector<std::string>& args, size_t from) {
    ParsedArgs parsed;
    for (size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) != 0) {
            parsed.operands.push_back(a);
            continue;
        }
        if (kFlags.count(a.substr(2))) {
            parsed.flags.insert(a.substr(2));
            continue;
        }
        if (i + 1 >= args.size())
            return usageError(a + " needs a value");
        parsed.options.emplace(a.substr(2), args[++i]);
    }
    return parsed;
}

static int fail(std::ostream& err, const Error& e) {
    err << "velbin-sign: " << e.localizedDescription() << "\n";
    return kExitFailure;
}

static int usage(std::ostream& err, const std::string& why = {}) {
    if (!why.empty())
        err << "velbin-sign: " << why << "\n";
    err << kUsage;
    return kExitUsage;
}

static Status printPlist(std::ostream& out, const Value& value) {
    auto xml = writeXmlPropertyList(value);
    if (!xml)
        return xml.error();
    out.write(reinterpret_cast<const char*>(xml->data()), std::streamsize(xml->size()));
    return {};
}

Result<std::pair<std::string, Value>> parseEntitlementArgument(const std::string& arg) {
    auto eq = arg.find('=');
    if (eq == std::string::npos || eq == 0)
        return usageError("entitlement must be name=value: " + arg);
    std::string name = arg.substr(0, eq), text = arg.substr(eq + 1);
    if (text == "true" || text == "false")
        return std::pair{name, Value(text == "true")};
    return std::pair{name, Value(text)};
}

static Result<Dictionary> entitlementsFrom(const ParsedArgs& args) {
    Dictionary entitlements;
    if (std::string file = args.option("entitlements"); !file.empty()) {
        auto plist = readPropertyListFile(file);
        if (!plist)
            return plist.error();
        if (!plist->isDictionary())
            return codesignError(CodeSigningErrorCode::SigningFailed,
                                 file + " does not hold a dictionary");
        entitlements = plist->asDictionary();
    }
    auto [first, last] = args.options.equal_range("entitlement");
    for (auto it = first; it != last; ++it) {
        auto entry = parseEntitlementArgument(it->second);
        if (!entry)
            return entry.error();
        entitlements.insert_or_assign(entry->first, entry->second);
    }
    return entitlements;
}

// --if-missing: a matching pair already there is kept; half a pair is an error.
static Result<bool> existingPairKept(const std::string& privatePath,
                                     const std::string& publicPath) {
    bool havePrivate = std::filesystem::exists(privatePath);
    bool havePublic = std::filesystem::exists(publicPath);
    if (!havePrivate && !havePublic)
        return false;
    auto priv = PrivateKey::load(privatePath);
    if (!priv)
        return priv.error();
    auto pub = PublicKey::load(publicPath);
    if (!pub)
        return pub.error();
    if (!(priv->publicKey() == *pub))
        return codesignError(CodeSigningErrorCode::KeyUnavailable,
                             publicPath + " is not the public half of " + privatePath);
    return true;
}

static int keygen(const ParsedArgs& args, std::ostream& err) {
    if (args.operands.size() != 2 || !args.options.empty())
        return usage(err);
    const std::string& privatePath = args.operands[0];
    const std::string& publicPath = args.operands[1];
    if (args.flag("if-missing")) {
        auto kept = existingPairKept(privatePath, publicPath);
        if (!kept)
            return fail(err, kept.error());
        if (*kept)
            return 0;
    } else if (std::filesystem::exists(privatePath)) {
        return fail(err, codesignError(CodeSigningErrorCode::KeyUnavailable,
                                       privatePath + " exists; not replacing a key"));
    }
    auto key = PrivateKey::generate();
    if (!key)
        return fail(err, key.error());
    if (Status st = key->save(privatePath); !st)
        return fail(err, st.error());
    if (Status st = key->publicKey().save(publicPath); !st)
        return fail(err, st.error());
    return 0;
}

static int sign(const ParsedArgs& args, std::ostream& err) {
    if (args.operands.size() != 1)
        return usage(err, "sign takes one executable");
    std::string identifier = args.option("identifier");
    if (identifier.empty())
        return usage(err, "sign needs --identifier");
    auto entitlements = entitlementsFrom(args);
    if (!entitlements)
        return fail(err, entitlements.error());
    auto key = platformPrivateKey(args.option("key"));
    if (!key)
        return fail(err, key.error());
    CodeSigningIdentity identity{identifier, std::move(*entitlements)};
    identity.platformBinary = args.flag("platform-binary");
    std::string xo = args.option("xo");
    if (xo.empty()) {
        Status st = signExecutable(args.operands[0], identity, *key);
        return st ? 0 : fail(err, st.error());
    }
    auto slice = readFile(xo, ExecutableImage::kMaxSize);
    if (!slice)
        return fail(err, slice.error());
    Status st = signExecutableWithXOSlice(args.operands[0], identity, *key,
                                          Data(slice->begin(), slice->end()));
    return st ? 0 : fail(err, st.error());
}

static int verify(const ParsedArgs& args, std::ostream& out, std::ostream& err) {
    if (args.operands.size() != 1)
        return usage(err, "verify takes one executable");
    std::string pubPath = args.option("pubkey");
    auto key = pubPath.empty() ? platformPublicKey() : PublicKey::load(pubPath);
    if (!key)
        return fail(err, key.error());
    auto identity = verifyExecutable(args.operands[0], *key);
    if (!identity)
        return fail(err, identity.error());
    out << "Identifier: " << identity->identifier << "\nEntitlements:\n";
    Status st = printPlist(out, identity->entitlements);
    return st ? 0 : fail(err, st.error());
}

static int show(const ParsedArgs& args, std::ostream& out, std::ostream& err) {
    if (args.operands.size() != 1 || !args.options.empty() || !args.flags.empty())
        return usage(err, "show takes one executable");
    auto payload = readUnverifiedPayload(args.operands[0]);
    if (!payload)
        return fail(err, payload.error());
    Status st = printPlist(out, *payload);
    return st ? 0 : fail(err, st.error());
}

int runSignTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() < 2)
        return usage(err);
    auto parsed = parseArgs(args, 2);
    if (!parsed)
        return usage(err, parsed.error().localizedDescription());
    const std::string& command = args[1];
    if (command == "keygen")
        return keygen(*parsed, err);
    if (command == "sign")
        return sign(*parsed, err);
    if (command == "verify")
        return verify(*parsed, out, err);
    if (command == "show")
        return show(*parsed, out, err);
    return usage(err, "unknown command " + command);
}

} // namespace platform::codesign
