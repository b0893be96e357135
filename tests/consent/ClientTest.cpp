#include "tests/consent/PRVOperationFixture.h"

#include "consent/Client.h"

using namespace grantd;
using namespace prvtest;

namespace {

class ClientTest : public PRVOperationFixture {
protected:
    PRVClientSources& sources() { return context.clients; }
};

TEST_F(ClientTest, AnExtensionIsItsPolicyOrElseItsContainingApp) {
    auto client = Client::initWithPid(token, sources());
    ASSERT_TRUE(client);
    EXPECT_EQ(client->client_type(), kPRVClientTypeBundle);
    EXPECT_EQ(client->client(), "com.a");
    EXPECT_EQ(client->pid(), ::getpid());
    EXPECT_EQ(client->displayName(), "A");
    EXPECT_EQ(BQBundleGetIdentifier(client->bundle()), "com.a");

    exec("INSERT INTO policies VALUES (7, 'com.a', 'U-1', 'Work')");
    exec("INSERT INTO active_policy VALUES ('com.a.ext', 0, 7)");
    client = Client::initWithPid(token, sources());
    ASSERT_TRUE(client);
    EXPECT_EQ(client->client_type(), kPRVClientTypePolicy);
    EXPECT_EQ(client->client(), "com.a.ext:U-1");
    EXPECT_EQ(client->policy_id(), 7);
    EXPECT_EQ(client->displayName(), "Work");
}

TEST_F(ClientTest, AProcessOutsideAnyBundleIsRefused) {
    callerIsExtension = false;
    EXPECT_FALSE(Client::initWithPid(token, sources()));
    EXPECT_TRUE(loggedLine("Refusing client without bundle identifier ("));
}

TEST_F(ClientTest, ATokenOfAnotherImageNamesNoClient) {
    AuditToken stale = token;
    stale.words[AuditToken::kPidVersion] ^= 1;
    EXPECT_FALSE(Client::initWithPid(stale, sources()));
    EXPECT_TRUE(loggedLine("Refusing client without path (pid " + std::to_string(::getpid())));
    Dictionary request{{"target_token", Value(stale.toData())}};
    EXPECT_FALSE(Client::initWithMessage(request, sources()));
    request["target_token"] = Value(token.toData());
    ASSERT_TRUE(Client::initWithMessage(request, sources()));
}

TEST_F(ClientTest, ClientsFromRequestKeys) {
    auto path = Client::initWithMessage({{"client", "/usr/bin/tool"}, {"client_type", "path"}},
                                        sources());
    ASSERT_TRUE(path);
    EXPECT_EQ(path->client_type(), kPRVClientTypePath);
    EXPECT_EQ(path->path(), "/usr/bin/tool");
    EXPECT_FALSE(path->bundle());
    EXPECT_FALSE(path->displayName());

    auto bundle = Client::initWithMessage({{"client", "com.a"}, {"client_type", "bundle"}},
                                          sources());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->client_type(), kPRVClientTypeBundle);
    EXPECT_TRUE(bundle->bundle());

    auto bare = Client::initWithMessage({{"client", "com.a"}}, sources());
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->client());
    EXPECT_FALSE(Client::initWithMessage({{"client", "com.a"}, {"client_type", "pid"}}, sources()));
    // 31 bytes are no token: the keys decide.
    auto shortToken = Client::initWithMessage({{"target_token", platform::Data(31, 0)}}, sources());
    ASSERT_TRUE(shortToken);
    EXPECT_FALSE(shortToken->client());
}

TEST_F(ClientTest, ABundleIdentifierClientNeedsNoProcess) {
    auto client = Client::initWithBundleIdentifier("com.a", true, sources());
    EXPECT_EQ(client->client(), "com.a");
    EXPECT_TRUE(client->is_dq2_proxy());
    EXPECT_EQ(client->displayName(), "A");
    EXPECT_EQ(Client::initWithBundleIdentifier("com.missing", false, sources())->displayName(),
              std::nullopt);
}

} // namespace
