/*
 * Turns a command line into one of four operations on key pairs and signed executables.
 * runSignTool parses everything into a single ParsedArgs, picks a handler by subcommand name and
 * returns the handler's exit status. Helpers pass failures up as Result or Status values, and the
 * handlers turn them into one line on err through fail. Handlers index operands without checking,
 * because the parser settings made in addCommands fix how many there are; parsing therefore has to
 * come first.
 */
#include "platform/codesign/SignTool.h"

#include "platform/cli/CommandLine.h"
#include "platform/codesign/CodeSigning.h"
#include "platform/codesign/CodeSigningError.h"
#include "platform/codesign/CodeVerification.h"
#include "platform/codesign/ExecutableImage.h"
#include "platform/codesign/PlatformKey.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"

#include <filesystem>
#include <ostream>

namespace platform::codesign {

static constexpr int kExitFailure = 1;

// What the command line gave: options with a value (repeatable ones collect every value),
// flags and the operands.
struct ParsedArgs {
    // An option left out stays empty. An empty pubkey makes verify use the platform's public key,
    // and an empty xo makes sign take the path without an extension slice.
    std::string key, identifier, entitlementsFile, xo, pubkey;
    std::vector<std::string> entitlements;
    bool ifMissing = false;
    bool platformBinary = false;
    // All four subcommands store here. Exactly one of them is parsed in a run, so this holds that
    // one's operands: two paths for keygen, one for the others.
    std::vector<std::string> operands;
};

static Error usageError(const std::string& what) {
    return codesignError(CodeSigningErrorCode::SigningFailed, what);
}

static int fail(std::ostream& err, const Error& e) {
    err << "velbin-sign: " << e.localizedDescription() << "\n";
    return kExitFailure;
}

static Status printPlist(std::ostream& out, const Value& value) {
    auto xml = writeXmlPropertyList(value);
    if (!xml)
        return xml.error();
    out.write(reinterpret_cast<const char*>(xml->data()), std::streamsize(xml->size()));
    return {};
}

// Splits at the first '=', so "a=b=c" gives the name "a" and the string "b=c". "a=" is accepted
// with an empty string, while "=x" and "x" are errors. Only the exact lower-case words become
// booleans; "True" stays a string.
Result<std::pair<std::string, Value>> parseEntitlementArgument(const std::string& arg) {
    auto eq = arg.find('=');
    if (eq == std::string::npos || eq == 0)
        return usageError("entitlement must be name=value: " + arg);
    std::string name = arg.substr(0, eq), text = arg.substr(eq + 1);
    if (text == "true" || text == "false")
        return std::pair{name, Value(text == "true")};
    return std::pair{name, Value(text)};
}

// Starts from the property list file, if one was given, and then applies the command-line entries
// in order. An entry replaces a file value of the same name, and the last of several repeats wins:
// a=true followed by a=no leaves the string "no". The first bad entry fails the whole set.
static Result<Dictionary> entitlementsFrom(const ParsedArgs& args) {
    Dictionary entitlements;
    if (const std::string& file = args.entitlementsFile; !file.empty()) {
        auto plist = readPropertyListFile(file);
        if (!plist)
            return plist.error();
        if (!plist->isDictionary())
            return codesignError(CodeSigningErrorCode::SigningFailed,
                                 file + " does not hold a dictionary");
        entitlements = plist->asDictionary();
    }
    for (const auto& argument : args.entitlements) {
        auto entry = parseEntitlementArgument(argument);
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
    // False lets keygen make a new pair, so it is returned only when neither file is there. With
    // just one present, the loads below decide.
    if (!havePrivate && !havePublic)
        return false;
    auto priv = PrivateKey::load(privatePath);
    if (!priv)
        return priv.error();
    auto pub = PublicKey::load(publicPath);
    if (!pub)
        return pub.error();
    // Both files can be readable and still belong to different pairs, so the public key derived
    // from the private one is compared with the stored one.
    if (!(priv->publicKey() == *pub))
        return codesignError(CodeSigningErrorCode::KeyUnavailable,
                             publicPath + " is not the public half of " + privatePath);
    return true;
}

static int keygen(const ParsedArgs& args, std::ostream& err) {
    const std::string& privatePath = args.operands[0];
    const std::string& publicPath = args.operands[1];
    // With the flag, a matching pair ends the run with success and nothing written, and a mismatch
    // or a failed load ends it with an error. Without it, an existing private file is enough to
    // refuse.
    if (args.ifMissing) {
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
    // The private half goes first, so a public key is not written for a private key that could not
    // be saved.
    if (Status st = key->save(privatePath); !st)
        return fail(err, st.error());
    if (Status st = key->publicKey().save(publicPath); !st)
        return fail(err, st.error());
    return 0;
}

// Gathers the entitlements and the key before touching the executable, so a bad entitlement or an
// unavailable key fails with the executable unsigned. The slice given with --xo is likewise read
// before signing starts.
static int sign(const ParsedArgs& args, std::ostream& err) {
    auto entitlements = entitlementsFrom(args);
    if (!entitlements)
        return fail(err, entitlements.error());
    auto key = platformPrivateKey(args.key);
    if (!key)
        return fail(err, key.error());
    // The entitlements are moved into the identity, so the local result must not be read after
    // this.
    CodeSigningIdentity identity{args.identifier, std::move(*entitlements)};
    identity.platformBinary = args.platformBinary;
    const std::string& xo = args.xo;
    if (xo.empty()) {
        Status st = signExecutable(args.operands[0], identity, *key);
        return st ? 0 : fail(err, st.error());
    }
    // kMaxSize caps the read, so an oversized slice file is not loaded whole.
    auto slice = readFile(xo, ExecutableImage::kMaxSize);
    if (!slice)
        return fail(err, slice.error());
    Status st = signExecutableWithXOSlice(args.operands[0], identity, *key,
                                          Data(slice->begin(), slice->end()));
    return st ? 0 : fail(err, st.error());
}

static int verify(const ParsedArgs& args, std::ostream& out, std::ostream& err) {
    const std::string& pubPath = args.pubkey;
    auto key = pubPath.empty() ? platformPublicKey() : PublicKey::load(pubPath);
    if (!key)
        return fail(err, key.error());
    auto identity = verifyExecutable(args.operands[0], *key);
    if (!identity)
        return fail(err, identity.error());
    // Reached only after verifyExecutable succeeded, so an executable that fails verification
    // prints nothing to out, just the error to err.
    out << "Identifier: " << identity->identifier << "\nEntitlements:\n";
    Status st = printPlist(out, identity->entitlements);
    return st ? 0 : fail(err, st.error());
}

// Uses no key: the payload is printed as the executable carries it, so a successful exit says
// nothing about who signed it. The whole payload is printed as one property list, whereas verify
// prints the identifier and the entitlements separately.
static int show(const ParsedArgs& args, std::ostream& out, std::ostream& err) {
    auto payload = readUnverifiedPayload(args.operands[0]);
    if (!payload)
        return fail(err, payload.error());
    Status st = printPlist(out, *payload);
    return st ? 0 : fail(err, st.error());
}

// One executable operand, or (keygen) the two halves of a pair.
static void addCommands(CLI::App& app, ParsedArgs& a) {
    // Exactly one subcommand must be given, which is what makes front() in runSignTool valid.
    app.require_subcommand(1);
    auto* keygen = app.add_subcommand("keygen", "Make a key pair (never replaces a key)");
    keygen->add_flag("--if-missing", a.ifMissing, "Keep a matching pair that is there");
    // One positional option takes both paths, so their order matters: keygen reads the first as
    // the private file and the second as the public one.
    keygen->add_option("private-out", a.operands, "PRIVATE-OUT PUBLIC-OUT")->required()->expected(2);
    auto* sign = app.add_subcommand("sign", "Sign an executable");
    sign->add_option("--key", a.key, "The private key (default: the platform's)");
    sign->add_option("--identifier", a.identifier, "The signing identifier")->required();
    sign->add_option("--entitlements", a.entitlementsFile, "A property list of entitlements");
    sign->add_option("--entitlement", a.entitlements, "name=value (repeatable)")->take_all();
    sign->add_flag("--platform-binary", a.platformBinary, "Sign as a platform binary");
    sign->add_option("--xo", a.xo, "The executable's extension slice");
    sign->add_option("executable", a.operands)->required()->expected(1);
    auto* verify = app.add_subcommand("verify", "Verify an executable's signature");
    verify->add_option("--pubkey", a.pubkey, "The public key (default: the platform's)");
    verify->add_option("executable", a.operands)->required()->expected(1);
    app.add_subcommand("show", "Show an executable's signature, unverified")
        ->add_option("executable", a.operands)
        ->required()
        ->expected(1);
}

int runSignTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    cli::CommandLine line("velbin-sign", "Makes key pairs, signs executables, and shows or "
                                         "verifies their signatures.");
    ParsedArgs parsed;
    addCommands(line.app(), parsed);
    // These pointers borrow from the strings in args, which must outlive the parse. main passes
    // the program name as the first element, as in argv.
    std::vector<const char*> argv;
    for (const auto& a : args)
        argv.push_back(a.c_str());
    // A value here ends the run with that status before any handler sees the parsed options.
    if (auto stop = line.parse(int(argv.size()), argv.data(), out, err))
        return *stop;
    const std::string command = line.app().get_subcommands().front()->get_name();
    if (command == "keygen")
        return keygen(parsed, err);
    if (command == "sign")
        return sign(parsed, err);
    if (command == "verify")
        return verify(parsed, out, err);
    // Only show is left, since the parser accepts no names but the four registered ones.
    return show(parsed, out, err);
}

} // namespace platform::codesign
