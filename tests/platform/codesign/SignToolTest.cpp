/*
 * Runs the signing tool's commands inside the test process and checks their exit status and both
 * output streams. runTool stands in for the command line; the files the commands write stay in the
 * fixture's temporary directory. The statuses form a contract: 0 for success, 1 for a command that
 * was understood but failed, and 2 for wrong usage. The last test covers on its own how one
 * entitlement argument is parsed into a name and a value.
 */
#include "platform/codesign/SignTool.h"

#include "platform/codesign/CodeVerification.h"
#include "platform/codesign/PrivateKey.h"
#include "tests/platform/codesign/TestFiles.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>

namespace platform::codesign {
namespace {

using namespace codesigntest;

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Puts the program name in front, as in a real argument list, so callers pass only what a user
// would type after it.
ToolRun runTool(std::vector<std::string> args) {
    args.insert(args.begin(), "velbin-sign");
    std::ostringstream out, err;
    int status = runSignTool(args, out, err);
    return {status, out.str(), err.str()};
}

class SignToolTest : public ::testing::Test {
protected:
    testsupport::TempDir dir{"codesign"};
};

TEST_F(SignToolTest, VerifyPrintsIdentifierAndEntitlements) {
    ToolRun run = runTool({"verify", "--pubkey", CODESIGN_PLATFORM_PUBKEY, CODESIGN_HELPER_SIGNED});
    ASSERT_EQ(run.status, 0) << run.err;
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(run.out.rfind("Identifier: com.velbin.test.signed\nEntitlements:\n", 0), 0u)
        << run.out;
    EXPECT_NE(run.out.find("<string>group.alpha</string>"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("<key>com.velbin.test.enabled</key>"), std::string::npos);
}

TEST_F(SignToolTest, VerifyFailsForAStrangerAndShowStillShowsIt) {
    ToolRun verify =
        runTool({"verify", "--pubkey", CODESIGN_PLATFORM_PUBKEY, CODESIGN_HELPER_STRANGER});
    EXPECT_EQ(verify.status, 1);
    // A refused program prints nothing on the output stream, so a script reading it never takes
    // the identity for a verified one.
    EXPECT_TRUE(verify.out.empty());
    EXPECT_NE(verify.err.find("velbin-sign: "), std::string::npos);

    // show takes no key and succeeds on the file that verify has just refused.
    ToolRun show = runTool({"show", CODESIGN_HELPER_STRANGER});
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_NE(show.out.find("<string>com.velbin.test.stranger</string>"), std::string::npos)
        << show.out;
}

TEST_F(SignToolTest, SignTakesFileThenFlagEntitlementsAndTheKeyFromTheEnvironment) {
    std::string program = dir.file("program");
    copyFile(CODESIGN_HELPER_UNSIGNED, program);

    ::unsetenv("VELBIN_PLATFORM_KEY");
    // No --key is given, so the key can come only from the environment. The entitlements come from
    // a file and from two flags, and the checks at the end look at both sources.
    std::vector<std::string> sign = {"sign",
                                     "--identifier",
                                     "com.velbin.tool",
                                     "--entitlements",
                                     CODESIGN_HELPER_ENTITLEMENTS,
                                     "--entitlement",
                                     "com.velbin.test.level=high",
                                     "--entitlement",
                                     "com.velbin.test.on=true",
                                     program};
    EXPECT_EQ(runTool(sign).status, 1) << "signed without a key";

    ::setenv("VELBIN_PLATFORM_KEY", CODESIGN_STRANGER_KEY, 1);
    // The same arguments now succeed, and the environment is all that has changed.
    ToolRun run = runTool(sign);
    ASSERT_EQ(run.status, 0) << run.err;

    auto key = PublicKey::load(CODESIGN_STRANGER_PUBKEY);
    ASSERT_TRUE(key);
    // Verifying with the stranger's public key shows that the key named in the environment did the
    // signing.
    auto identity = verifyExecutable(program, *key);
    ASSERT_TRUE(identity) << identity.error().description();
    EXPECT_EQ(identity->identifier, "com.velbin.tool");
    EXPECT_EQ(identity->entitlement("com.velbin.test.level"), Value("high"));
    EXPECT_TRUE(identity->hasBooleanEntitlement("com.velbin.test.on"));
    EXPECT_TRUE(identity->entitlementContainsString("com.velbin.test.groups", "group.alpha"));
}

TEST_F(SignToolTest, KeygenNeverReplacesAKey) {
    std::string priv = dir.file("k"), pub = dir.file("k.pub");
    ASSERT_EQ(runTool({"keygen", priv, pub}).status, 0);
    Data before = readBytes(priv);

    // With both files present, plain keygen fails, while --if-missing succeeds and leaves them as
    // they are.
    EXPECT_EQ(runTool({"keygen", priv, pub}).status, 1);
    EXPECT_EQ(runTool({"keygen", "--if-missing", priv, pub}).status, 0);
    EXPECT_EQ(readBytes(priv), before);

    // Overwrites the public file with a key from another pair. --if-missing accepts only two files
    // that belong together, so a mismatch fails, and so does a private key whose public file is
    // absent.
    auto other = PrivateKey::generate();
    ASSERT_TRUE(other && other->publicKey().save(pub));
    EXPECT_EQ(runTool({"keygen", "--if-missing", priv, pub}).status, 1) << "mismatched pair";
    EXPECT_EQ(runTool({"keygen", "--if-missing", priv, dir.file("absent.pub")}).status, 1)
        << "half a pair";
    // Compared once more at the end, so the private key has to survive the failed runs as well.
    EXPECT_EQ(readBytes(priv), before);
}

TEST_F(SignToolTest, UsageErrors) {
    // In order: no command, an unknown one, one keygen path, sign without an identifier, two
    // programs to sign, nothing to verify, two files to show, and an option without its value. The
    // files named need not exist, because usage is judged first.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"keygen", "only-one"},
        {"sign", "--key", "k", "program"},
        {"sign", "--identifier", "a", "one", "two"},
        {"verify"},
        {"show", "a", "b"},
        {"verify", "--pubkey"},
    };
    for (const auto& args : cases) {
        // These cases have no names, so the joined arguments identify the one that failed.
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("see velbin-sign --help."), std::string::npos) << run.err;
    }
}

TEST(EntitlementArgumentTest, BooleansOrStrings) {
    struct Case {
        const char* arg;
        const char* name;
        Value value;
    };
    // The text is split at the first equals sign, so "a=b=c" gives the value "b=c". Only the exact
    // words true and false become booleans; "True", "1" and bracketed text stay strings, and an
    // empty value is allowed.
    const Case cases[] = {
        {"a=true", "a", true},
        {"a=false", "a", false},
        {"a=1", "a", "1"},
        {"a=True", "a", "True"},
        {"a=", "a", ""},
        {"a=b=c", "a", "b=c"},
        {"com.x.y=[p,q]", "com.x.y", "[p,q]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        auto parsed = parseEntitlementArgument(c.arg);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->first, c.name);
        EXPECT_EQ(parsed->second, c.value);
        // Checks the type separately, to pin that "1" stays a string and true is a boolean.
        EXPECT_EQ(parsed->second.type(), c.value.type());
    }
    // An argument needs an equals sign and a name before it.
    EXPECT_FALSE(parseEntitlementArgument("novalue"));
    EXPECT_FALSE(parseEntitlementArgument("=x"));
}

} // namespace
} // namespace platform::codesign
