// Commands 26 to 29 through the running crated: client-chosen paths stay in their container.
#include "platform/sandbox/SandboxUserState.h"
#include "tests/containers/front/CratedProcessFixture.h"

#include <filesystem>
#include <fstream>

namespace cratedtest {
namespace {

namespace fs = std::filesystem;
using platform::Dictionary;
using platform::Value;

constexpr const char* kStager = "crated_client_stager";         // com.velbin.test.stager
constexpr const char* kNetSession = "crated_client_netsession"; // the network session daemon
constexpr const char* kNetOther = "crated_client_netother";     // same entitlement, other id
// The system group that the stager's signature grants; kPlain is refused for the same group.
constexpr const char* kGrantedGroup = "systemgroup.com.velbin.netwayd";

class CratedSharedContentTest : public CratedProcessFixture {
protected:
    // The stream is a temporary that closes at the end of the statement, so the content is in the
    // file before the next request is sent. A missing parent directory makes the write fail
    // silently.
    static void write(const std::string& path, const std::string& content) {
        std::ofstream(path) << content;
    }
    // A missing file reads as an empty string, so comparing with the expected text catches both a
    // removed and an altered file.
    static std::string read(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Makes a directory outside the containers with a file whose content can be checked later.
    // Each call writes the file anew, so call it once, before the requests.
    std::string outside() {
        const std::string dir = device.hostPath("/private/var/outside");
        fs::create_directories(dir);
        write(dir + "/secret", "outside");
        return dir;
    }
};

TEST_F(CratedSharedContentTest, StagingMovesOnlyInsideTheGrantedSystemGroup) {
    auto group =
        ask(kStager, {{"Command", Value(uint64_t(17))}, {"GroupIdentifier", kGrantedGroup}});
    ASSERT_EQ(replyError(group), 1u) << Value(group).description();
    const std::string container = text(group, "ReplyPath");
    ASSERT_TRUE(fs::is_directory(container)) << container;
    const std::string away = outside();
    fs::create_directories(container + "/incoming");
    write(container + "/incoming/file", "shared");
    // This link leads to a file that exists, the next one to a name beside the container that the
    // test never creates. Both must be refused, whether or not there is something at the far end.
    fs::create_symlink(away + "/secret", container + "/absolute-out");
    fs::create_symlink("../outside-name", container + "/relative-out");

    // Identifier and source are Values so that a null one can stand for a key left out of the
    // request.
    struct Case {
        const char* name;
        Value identifier;
        Value source;
        Value dest;
        uint64_t code;
    };
    // Paths with '..' are refused as such: "a/../b" would still end inside the container, yet it
    // gets 38. Links that lead out get 10, and a missing parent gets 64, so the request does not
    // create directories on the way.
    const Case cases[] = {
        {"a source with '..'", Value(kGrantedGroup), Value("a/../b"), Value("x"), 38},
        {"a destination with '..'", Value(kGrantedGroup), Value("incoming/file"), Value("../x"),
         38},
        {"a group the signature does not grant", Value("systemgroup.com.velbin.chronod"),
         Value("incoming/file"), Value("x"), 55},
        {"no source", Value(kGrantedGroup), Value(), Value("x"), 11},
        {"a destination linking out absolutely", Value(kGrantedGroup), Value("incoming/file"),
         Value("absolute-out"), 10},
        {"a destination linking out relatively", Value(kGrantedGroup), Value("incoming/file"),
         Value("relative-out"), 10},
        {"a source linking out", Value(kGrantedGroup), Value("absolute-out"), Value("y"), 10},
        {"a destination whose parent is missing", Value(kGrantedGroup), Value("incoming/file"),
         Value("missing/x"), 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dictionary request{{"Command", Value(uint64_t(26))}, {"DestPath", c.dest}};
        if (!c.identifier.isNull())
            request["Identifier"] = c.identifier;
        if (!c.source.isNull())
            request["SourcePath"] = c.source;
        auto reply = ask(kStager, request);
        EXPECT_EQ(replyError(reply), c.code) << Value(reply).description();
        EXPECT_EQ(reply.count("ReplyPath"), 0u);
    }
    // After all refusals the file outside is unchanged and the source is still in place, which the
    // successful move below needs.
    EXPECT_EQ(read(away + "/secret"), "outside");
    EXPECT_TRUE(fs::exists(container + "/incoming/file"));

    auto staged = ask(kStager, {{"Command", Value(uint64_t(26))},
                                {"Identifier", kGrantedGroup},
                                {"SourcePath", "incoming/file"},
                                {"DestPath", "staged"}});
    ASSERT_EQ(replyError(staged), 1u) << Value(staged).description();
    EXPECT_EQ(text(staged, "ReplyPath"), container + "/staged");
    EXPECT_EQ(read(container + "/staged"), "shared");
    // Staging moves the file and does not copy it, so the source name must be gone.
    EXPECT_FALSE(fs::exists(container + "/incoming/file"));

    // The source "staged" exists by now and the group is the same, so 55 can only be about the
    // caller.
    auto unentitled = ask(kPlain, {{"Command", Value(uint64_t(26))},
                                   {"Identifier", kGrantedGroup},
                                   {"SourcePath", "staged"},
                                   {"DestPath", "again"}});
    EXPECT_EQ(replyError(unentitled), 55u);
}

TEST_F(CratedSharedContentTest, OnlyTheNetworkSessionDaemonSetsTheNetworkExtension) {
    struct Case {
        const char* name;
        const char* client;
        uint64_t containerClass;
        uint64_t code;
    };
    // The first and third cases differ only in the client: holding the entitlement under another
    // identifier gives 49, not holding it gives 55. The one success comes last, after the
    // refusals.
    const Case cases[] = {
        {"another holder of the entitlement", kNetOther, 6, 49},
        {"a class other than 2 or 6", kNetSession, 3, 11},
        {"a caller without the entitlement", kPlain, 6, 55},
        {"the network session daemon", kNetSession, 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = ask(c.client, {{"Command", Value(uint64_t(27))},
                                    {"Identifier", "com.velbin.test.vpn"},
                                    {"ContainerClass", Value(c.containerClass)}});
        EXPECT_EQ(replyError(reply), c.code) << Value(reply).description();
    }
    // The agent's sandbox now maps a container made for the identifier: the kernel says so.
    std::string mapped;
    // The table is kept per user and the mapping may be in either, so both are searched; a hit for
    // 501 replaces one for 0.
    for (uint32_t uid : {0u, 501u}) {
        for (const auto& [type, identifiers] : platform::sandbox::userStateTable(uid)) {
            if (!identifiers.isDictionary())
                continue;
            // The key is the agent whose sandbox is extended, not the identifier sent in the
            // request.
            auto it = identifiers.asDictionary().find("com.velbin.netagent");
            if (it != identifiers.asDictionary().end())
                mapped = it->second.asString();
        }
    }
    ASSERT_FALSE(mapped.empty());
    EXPECT_NE(mapped.find("/Containers/Data/VPNPlugin/"), std::string::npos) << mapped;
    // The path shows only what kind of container is mapped. The metadata inside it shows that it
    // was made for the requested identifier.
    auto metadata =
        platform::readPropertyListFile(mapped + "/.com.velbin.hull_keeper.metadata.plist");
    ASSERT_TRUE(metadata.ok()) << mapped;
    EXPECT_EQ(metadata->asDictionary().at("QRVMetadataIdentifier").asString(),
              "com.velbin.test.vpn");
}

class CratedUserManagedAssetsTest : public CratedSharedContentTest {
protected:
    void SetUp() override {
        CratedSharedContentTest::SetUp();
        if (HasFatalFailure())
            return;
        // The assets directory is made in this container's Library, so the container has to exist
        // before a test asks for it.
        auto made = ask(kPlain, {{"Command", Value(uint64_t(0))},
                                 {"ContainerClass", Value(uint64_t(2))},
                                 {"UserID", Value(uint64_t(1))},
                                 {"CreateIfNecessary", true}});
        ASSERT_EQ(replyError(made), 1u) << Value(made).description();
        container = text(made, "ReplyPath");
    }
    // With create false the request only looks for the directory. The relative flag changes the
    // form of the path in the reply, not the directory meant.
    Dictionary assetsPath(const char* client, const char* identifier, bool relative, bool create) {
        return ask(client, {{"Command", Value(uint64_t(28))},
                            {"Identifier", identifier},
                            {"IsRelative", relative},
                            {"CreateIfNecessary", create}});
    }
    // Sent as kAssets, with a path that is taken from the assets directory and not from the
    // container's root.
    Dictionary deleteAsset(const std::string& relativePath) {
        return ask(kAssets, {{"Command", Value(uint64_t(29))},
                             {"Identifier", "com.velbin.test.plainapp"},
                             {"SourcePath", relativePath}});
    }

    std::string container;
};

TEST_F(CratedUserManagedAssetsTest, PathIsMadeOnceAndFoundAgain) {
    auto missing = assetsPath(kPlain, "com.velbin.test.plainapp", false, false);
    EXPECT_EQ(replyError(missing), 71u);

    auto first = assetsPath(kPlain, "com.velbin.test.plainapp", false, true);
    ASSERT_EQ(replyError(first), 1u) << Value(first).description();
    EXPECT_FALSE(first.at("ReplyExisted").asBool());
    const std::string path = text(first, "ReplyPath");
    const std::string name = fs::path(path).filename().string();
    EXPECT_EQ(path, container + "/Library/" + name);
    ASSERT_TRUE(name.starts_with("com.velbin.UserManagedAssets.")) << name;
    // Six more characters follow the prefix, so the tests take the name from the reply instead of
    // spelling it out.
    EXPECT_EQ(name.size(), std::string("com.velbin.UserManagedAssets.").size() + 6);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0755));

    // Asks to create again, this time for a relative path. The same name must come back, with
    // ReplyExisted true and without the container's path in front.
    auto again = assetsPath(kPlain, "com.velbin.test.plainapp", true, true);
    ASSERT_EQ(replyError(again), 1u);
    EXPECT_TRUE(again.at("ReplyExisted").asBool());
    EXPECT_EQ(text(again, "ReplyPath"), "Library/" + name);

    auto metadata =
        platform::readPropertyListFile(container + "/.com.velbin.hull_keeper.metadata.plist");
    ASSERT_TRUE(metadata.ok());
    // The name in the metadata must match the directory on disk, because a stale record would
    // point to a directory that is not there.
    EXPECT_EQ(metadata->asDictionary().at("QRVMetadataUserManagedAssetsDirName").asString(), name);

    // Without the entitlement only the caller's own identifier; with it, any.
    EXPECT_EQ(replyError(assetsPath(kPlain, "com.velbin.test.assets", false, true)), 38u);
    // With create false, success means that this other client was led to the directory already
    // made, as the equal path confirms.
    auto entitled = assetsPath(kAssets, "com.velbin.test.plainapp", false, false);
    EXPECT_EQ(replyError(entitled), 1u);
    EXPECT_EQ(text(entitled, "ReplyPath"), path);
}

TEST_F(CratedUserManagedAssetsTest, DeletesOnlyItemsInsideTheAssetsDirectory) {
    auto made = assetsPath(kPlain, "com.velbin.test.plainapp", false, true);
    ASSERT_EQ(replyError(made), 1u) << Value(made).description();
    const std::string assets = text(made, "ReplyPath");
    const std::string name = fs::path(assets).filename().string();
    write(assets + "/doomed", "asset");
    write(container + "/Documents/x", "document");
    // The sibling's path begins with the full path of the assets directory, so a plain string
    // prefix check without a following slash would take it for an item inside.
    fs::create_directories(assets + "-sibling");
    write(assets + "-sibling/x", "sibling");
    fs::create_symlink("../../Documents/x", assets + "/escape");

    struct Case {
        const char* name;
        std::string relativePath;
        uint64_t code;
    };
    // From container/Library/<name>, the first ".." leads to Library and the second to the
    // container, so "../../Documents/x" names the document written above; the link "escape"
    // reaches the same file. Missing items share code 10 with the escapes.
    const Case cases[] = {
        {"climbing out through '..'", "../../Documents/x", 10},
        {"the directory itself", ".", 10},
        {"a missing item", "missing", 10},
        {"a sibling whose name begins with the directory's", "../" + name + "-sibling/x", 10},
        {"a link that resolves outside", "escape", 10},
        {"an asset", "doomed", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replyError(deleteAsset(c.relativePath)), c.code);
    }
    EXPECT_FALSE(fs::exists(assets + "/doomed"));
    // The directory outlives both the request for "." and the removal of its asset.
    EXPECT_TRUE(fs::is_directory(assets));
    EXPECT_EQ(read(container + "/Documents/x"), "document");
    EXPECT_EQ(read(assets + "-sibling/x"), "sibling");
    EXPECT_EQ(replyError(deleteAsset("doomed")), 10u) << "already gone";
}

} // namespace
} // namespace cratedtest
