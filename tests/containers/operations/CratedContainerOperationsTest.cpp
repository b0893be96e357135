// Info values, deletion, wipe, replace, disk usage and the retry test through the running
// crated.
#include "platform/devinfo/DeviceInformation.h"
#include "tests/containers/front/CratedProcessFixture.h"
#include "tests/support/WaitUntil.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace cratedtest {
namespace {

namespace fs = std::filesystem;
using platform::Array;
using platform::Dictionary;
using platform::Value;

constexpr const char* kWipe = "crated_client_wipe"; // may wipe com.velbin.test.plugin

// Requests go to the running daemon as dictionaries, and the helpers here build them and read the
// answers. A reply error of 1 is the result the tests expect of a request that worked; other
// numbers are refusals. Checks that read the disk directly complement the replies, since a reply
// alone does not show what was stored.
class CratedContainerOperationsTest : public CratedProcessFixture {
protected:
    struct Container {
        std::string path;
        Value uuid;
    };

    // Asks with CreateIfNecessary, so an existing container would be returned as well. The EXPECT
    // does not stop the test: after a failure the caller gets whatever path and UUID the reply
    // held.
    Container create(const std::string& identifier, uint64_t containerClass = 2, uint64_t user = 1,
                     bool transient = false) {
        auto reply = ask(kAllowed, {{"Command", Value(uint64_t(0))},
                                    {"ContainerClass", Value(containerClass)},
                                    {"UserID", Value(user)},
                                    {"Identifier", identifier},
                                    {"CreateIfNecessary", true},
                                    {"Transient", transient}});
        EXPECT_EQ(replyError(reply), 1u) << Value(reply).description();
        return {text(reply, "ReplyPath"), uuidValue(reply, "ReplyUUID")};
    }
    // The same command without CreateIfNecessary, so a missing container is reported with error 21
    // instead of being made.
    Dictionary lookUp(const std::string& identifier, uint64_t containerClass = 2,
                      uint64_t user = 1) {
        return ask(kAllowed, {{"Command", Value(uint64_t(0))},
                              {"ContainerClass", Value(containerClass)},
                              {"UserID", Value(user)},
                              {"Identifier", identifier}});
    }
    // The request keys every container command names.
    static Dictionary naming(uint64_t command, const std::string& identifier, const Value& uuid,
                             uint64_t containerClass = 2, uint64_t user = 1) {
        return {{"Command", Value(command)},
                {"ContainerClass", Value(containerClass)},
                {"UserID", Value(user)},
                {"UUID", uuid},
                {"Identifier", identifier}};
    }
    // The request is taken by value, so the caller's dictionary stays as it was and calls can be
    // nested to add several keys.
    static Dictionary with(Dictionary request, const char* key, Value value) {
        request[key] = std::move(value);
        return request;
    }

    // SIGKILL gives the daemon no chance to save anything on its way out, so what the next process
    // knows must already be on disk. The pid is checked first because kill with 0 would signal the
    // test's own process group. The wait ends once the device no longer reports the old pid.
    void restartCrated() {
        pid_t pid = device.servicePid("com.velbin.crated");
        ASSERT_GT(pid, 0);
        ::kill(pid, SIGKILL);
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return device.servicePid("com.velbin.crated") != pid; }));
    }
    static void writeFile(const std::string& path, const std::string& contents) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << contents;
    }
    // Reads the metadata file itself, past the daemon's own view of it. A missing file, info
    // dictionary or key each give an empty Value, so a caller compares one result and needs no
    // separate checks.
    static Value storedInfo(const std::string& containerPath, const char* key) {
        auto file = platform::readPropertyListFile(containerPath +
                                                   "/.com.velbin.hull_keeper.metadata.plist");
        if (!file.ok())
            return Value();
        auto info = file->asDictionary().find("QRVMetadataInfo");
        if (info == file->asDictionary().end())
            return Value();
        auto it = info->second.asDictionary().find(key);
        return it == info->second.asDictionary().end() ? Value() : it->second;
    }
};

// Command 5 writes an info value, 6 reads one and 7 returns the whole record. The value is checked
// in the file, through 6 and through 7, so that storage and both ways of reading must agree.
TEST_F(CratedContainerOperationsTest, InfoValuesAndTheRecordOfAContainer) {
    const auto app = create("com.velbin.test.app");
    // Has neither Key nor Value, so the steps below can use it for setting, for removing and for a
    // key of the wrong type.
    const Dictionary target = naming(5, "com.velbin.test.app", app.uuid);
    ASSERT_EQ(replyError(ask(kAllowed, with(with(target, "Key", "Colour"), "Value", "blue"))), 1u);
    EXPECT_EQ(storedInfo(app.path, "Colour").asString(), "blue");

    auto got = ask(kAllowed, with(naming(6, "com.velbin.test.app", app.uuid), "Key", "Colour"));
    ASSERT_EQ(replyError(got), 1u) << Value(got).description();
    EXPECT_EQ(text(got, "ReplyInfoValue"), "blue");

    auto record =
        ask(kAllowed, with(naming(7, "com.velbin.test.app", app.uuid), "InfoDictRequested", true));
    ASSERT_EQ(replyError(record), 1u);
    EXPECT_EQ(text(record, "ReplyPath"), app.path);
    EXPECT_FALSE(record.at("ReplyTransient").asBool());
    EXPECT_EQ(record.at("ReplyInfoDictionary").asDictionary().at("Colour").asString(), "blue");

    // Without a value the key goes; a key that is no string is refused both ways.
    ASSERT_EQ(replyError(ask(kAllowed, with(target, "Key", "Colour"))), 1u);
    got = ask(kAllowed, with(naming(6, "com.velbin.test.app", app.uuid), "Key", "Colour"));
    EXPECT_EQ(replyError(got), 24u);
    // The reply must leave the value out altogether, not carry an empty one.
    EXPECT_EQ(got.count("ReplyInfoValue"), 0u);
    EXPECT_EQ(replyError(ask(kAllowed, with(target, "Key", Value(int64_t(3))))), 38u);
    EXPECT_EQ(replyError(ask(kAllowed, with(naming(6, "com.velbin.test.app", app.uuid), "Key",
                                            Value(int64_t(3))))),
              38u);
    // The identifier is right and only the UUID names no container, so error 11 shows that the
    // UUID is checked too.
    EXPECT_EQ(replyError(ask(kAllowed, naming(7, "com.velbin.test.app", Value("uuid:nonsense")))),
              11u);
}

TEST_F(CratedContainerOperationsTest, StructureAndDirectoryNameAreMadeAgain) {
    const auto app = create("com.velbin.test.app");
    // Commands 8 and 22 are held to the same result. Documents is removed in each round, so the
    // second command cannot pass on the first one's work.
    for (uint64_t command : {8, 22}) {
        SCOPED_TRACE(command);
        fs::remove_all(app.path + "/Documents");
        EXPECT_EQ(replyError(ask(kAllowed, naming(command, "com.velbin.test.app", app.uuid))), 1u);
        EXPECT_TRUE(fs::is_directory(app.path + "/Documents"));
    }

    // Command 9 gives the container another directory name but leaves its UUID alone, so app.path
    // is out of date from here on and the new path has to be looked up.
    ASSERT_EQ(replyError(ask(kAllowed, naming(9, "com.velbin.test.app", app.uuid))), 1u);
    auto found = lookUp("com.velbin.test.app");
    EXPECT_NE(text(found, "ReplyPath"), app.path);
    EXPECT_TRUE(fs::is_directory(text(found, "ReplyPath") + "/Documents"));
    EXPECT_EQ(uuidValue(found, "ReplyUUID"), app.uuid);
    // The UUID is a real one, but the identifier belongs to no container, which is error 21.
    EXPECT_EQ(replyError(ask(kAllowed, naming(9, "com.velbin.test.none", app.uuid))), 21u);
}

TEST_F(CratedContainerOperationsTest, DeletingAContainerByIdentifier) {
    const auto app = create("com.velbin.test.app");
    // Names the container without a UUID. The same request is sent twice: the first deletes, the
    // second finds nothing and leaves its reason in the log.
    const Dictionary request{{"Command", Value(uint64_t(10))},
                             {"ContainerClass", Value(uint64_t(2))},
                             {"UserID", Value(uint64_t(1))},
                             {"Identifier", "com.velbin.test.app"}};
    EXPECT_EQ(replyError(ask(kAllowed, request)), 1u);
    EXPECT_FALSE(fs::exists(app.path));
    EXPECT_EQ(replyError(ask(kAllowed, request)), 21u);
    EXPECT_NE(cratedLog().find("Failed to lookup existing container to delete-identifier: "
                               "com.velbin.test.app, class: 2, transient: 0"),
              std::string::npos);
}

// A wipe empties a container in place: user files go, the standard directories come back, and path
// and UUID stay the same. The second half checks who may wipe what.
TEST_F(CratedContainerOperationsTest, AWipedContainerKeepsPathAndUUIDAcrossARestart) {
    const auto plugin = create("com.velbin.test.plugin", 4);
    // The file sits inside Documents, so the test can tell emptying the directory from leaving it
    // alone: the file must be gone and Documents must be there.
    writeFile(plugin.path + "/Documents/secret", "old");
    const Dictionary wipe{{"Command", Value(uint64_t(11))},
                          {"ContainerClass", Value(uint64_t(2))}, // ignored: row 11 wipes class 4
                          {"UserID", Value(uint64_t(1))},
                          {"Identifier", "com.velbin.test.plugin"}};
    auto reply = ask(kWipe, wipe);
    ASSERT_EQ(replyError(reply), 1u) << Value(reply).description() << cratedLog();
    EXPECT_FALSE(fs::exists(plugin.path + "/Documents/secret"));
    EXPECT_TRUE(fs::is_directory(plugin.path + "/Documents"));

    // The new process remembers nothing of the wipe, so an unchanged path and UUID must come from
    // what the wipe left on disk.
    restartCrated();
    auto found = lookUp("com.velbin.test.plugin", 4);
    EXPECT_EQ(text(found, "ReplyPath"), plugin.path);
    EXPECT_EQ(uuidValue(found, "ReplyUUID"), plugin.uuid);

    // The container exists, so error 55 comes from the caller's rights and not from a failed
    // look-up. The caller kWipe may wipe only the plugin identifier it was given.
    create("com.velbin.test.other", 4);
    EXPECT_EQ(replyError(ask(kWipe, with(wipe, "Identifier", "com.velbin.test.other"))), 55u);
    EXPECT_EQ(replyError(ask(kPlain, wipe)), 55u) << "no wipe entitlement";

    // Row 12 with a caller that may name any identifier wipes an app's data too.
    const auto app = create("com.velbin.test.app");
    writeFile(app.path + "/Documents/secret", "old");
    reply = ask(kAllowed, {{"Command", Value(uint64_t(12))},
                           {"ContainerClass", Value(uint64_t(2))},
                           {"UserID", Value(uint64_t(1))},
                           {"Identifier", "com.velbin.test.app"}});
    EXPECT_EQ(replyError(reply), 1u);
    EXPECT_FALSE(fs::exists(app.path + "/Documents/secret"));
}

TEST_F(CratedContainerOperationsTest, ReplacingAContainer) {
    const auto old = create("com.velbin.test.app");
    // The transient flag lets a second container with the same identifier, class and user exist
    // beside the first, as an update prepared next to the installed one.
    const auto fresh = create("com.velbin.test.app", 2, 1, true);
    Dictionary request{{"Command", Value(uint64_t(2))},
                       {"OldContainerUUID", old.uuid},
                       {"OldContainerClass", Value(uint64_t(2))},
                       {"OldIdentifier", "com.velbin.test.app"},
                       {"OldContainerUserID", Value(uint64_t(1))},
                       {"NewContainerClass", Value(uint64_t(2))},
                       {"NewContainerUserID", Value(uint64_t(1))},
                       {"NewContainerUUID", old.uuid},
                       {"NewIdentifier", "com.velbin.test.app"}};
    // Old and new name the same container here, which is refused with 22. Both containers must be
    // untouched afterwards, because the valid request below uses them.
    EXPECT_EQ(replyError(ask(kAllowed, request)), 22u);

    request["NewContainerUUID"] = fresh.uuid;
    ASSERT_EQ(replyError(ask(kAllowed, request)), 1u);
    auto found = lookUp("com.velbin.test.app");
    EXPECT_EQ(uuidValue(found, "ReplyUUID"), fresh.uuid);
    // The result joins both sides: the directory name of the new container under the parent of the
    // old one. With old at live/A and new at temp/B, the container ends at live/B.
    EXPECT_EQ(fs::path(text(found, "ReplyPath")).filename(), fs::path(fresh.path).filename());
    EXPECT_EQ(fs::path(text(found, "ReplyPath")).parent_path(), fs::path(old.path).parent_path());
    EXPECT_FALSE(fs::exists(old.path));
    // The record of a running replace must be gone after success, or a later start could take the
    // finished replace for one that was interrupted.
    EXPECT_TRUE(fs::is_empty(device.hostPath("/private/var/root/Library/Hullkeeper/Replace")));
}

// An old UUID that is no UUID reads as none: the transient container is promoted.
TEST_F(CratedContainerOperationsTest, AnOldUUIDOfAnotherTypeMakesAPromotion) {
    const auto fresh = create("com.velbin.test.promoted", 2, 1, true);
    Dictionary request{{"Command", Value(uint64_t(2))},
                       {"OldContainerUUID", "not a uuid"},
                       {"OldContainerClass", Value(uint64_t(2))},
                       {"OldIdentifier", "com.velbin.test.promoted"},
                       {"OldContainerUserID", Value(uint64_t(1))},
                       {"NewContainerClass", Value(uint64_t(2))},
                       {"NewContainerUserID", Value(uint64_t(1))},
                       {"NewContainerUUID", fresh.uuid},
                       {"NewIdentifier", "com.velbin.test.promoted"}};
    auto reply = ask(kAllowed, request);
    ASSERT_EQ(replyError(reply), 1u) << Value(reply).description();
    // The look-up does not ask for a transient container, so finding the same UUID shows that the
    // container itself was promoted and not created anew.
    EXPECT_EQ(uuidValue(lookUp("com.velbin.test.promoted"), "ReplyUUID"), fresh.uuid);
}

TEST_F(CratedContainerOperationsTest, StartUpPutsBackAContainerLeftInStaging) {
    const auto app = create("com.velbin.test.app");
    writeFile(app.path + "/Documents/kept", "k");
    // The old daemon is ended before the files are laid out, so it cannot act on them. The look-up
    // further down is the first request the test sends after that, and by its reply the container
    // must be back.
    restartCrated();
    // As a daemon ended between the two moves of a replace leaves it.
    const std::string staging =
        device.hostPath("/private/var/mobile/Library/Caches/com.velbin.crated/Staging/"
                        "0E0B2D6A-5D47-4C39-9E64-3B1D0E7F9A11");
    // From here app.path no longer exists, and the data is found only in staging, as after the
    // first of the two moves.
    fs::rename(app.path, staging);
    const std::string replaceFile = device.hostPath(
        "/private/var/root/Library/Hullkeeper/Replace/0E0B2D6A-5D47-4C39-9E64-3B1D0E7F9A11.plist");
    // The record ties the paths together. The new container's path does not exist, so the replace
    // cannot be finished, and the staged copy is the only one that can go back to app.path.
    ASSERT_TRUE(platform::writePropertyListFile(
                    replaceFile,
                    Value(Dictionary{{"QRVReplaceOperationOldURL", app.path},
                                     {"QRVReplaceOperationNewURL", app.path + "-new"},
                                     {"QRVReplaceOperationStagingURL", staging},
                                     {"QRVReplaceOperationDestURL", app.path}}),
                    platform::PropertyListFormat::Binary)
                    .ok());

    auto found = lookUp("com.velbin.test.app");
    EXPECT_EQ(replyError(found), 1u) << cratedLog();
    EXPECT_EQ(text(found, "ReplyPath"), app.path);
    EXPECT_TRUE(fs::exists(app.path + "/Documents/kept"));
    // The record goes once it has been dealt with, so that the next start does not repeat the
    // recovery.
    EXPECT_FALSE(fs::exists(replaceFile));
}

TEST_F(CratedContainerOperationsTest, DiskUsageCountsHardLinksOnceAndKeepsABundlesFigure) {
    const auto bundle = create("com.velbin.test.bundle", 1, 33);
    writeFile(bundle.path + "/payload", std::string(256 * 1024, 'x'));
    // A second name for the same data on disk. It adds a directory entry but no further 256 KiB.
    ASSERT_EQ(::link((bundle.path + "/payload").c_str(), (bundle.path + "/again").c_str()), 0);
    auto reply = ask(kAllowed, naming(23, "com.velbin.test.bundle", bundle.uuid, 1, 33));
    ASSERT_EQ(replyError(reply), 1u) << Value(reply).description();
    const uint64_t figure = reply.at("ReplyDiskUsage").asUInt();
    // The payload is 262144 bytes. Counted once, the figure is at least that plus some overhead;
    // counted under both names, it would reach 524288 and fail the upper bound.
    EXPECT_GE(figure, 256u * 1024);
    EXPECT_LT(figure, 2u * 256 * 1024);
    // The figure is also kept in the bundle's own metadata, which is where a later request can
    // take it from.
    EXPECT_EQ(storedInfo(bundle.path, "com.velbin.Berthkit.StaticDiskUsage").asUInt(), figure);

    // Another 256 KiB would raise a fresh measurement well above the old figure. An equal answer
    // shows that the stored one was returned.
    writeFile(bundle.path + "/more", std::string(256 * 1024, 'y'));
    reply = ask(kAllowed, naming(23, "com.velbin.test.bundle", bundle.uuid, 1, 33));
    EXPECT_EQ(reply.at("ReplyDiskUsage").asUInt(), figure);

    reply = ask(kAllowed, naming(23, "com.velbin.test.bundle", Value("uuid:nonsense"), 1, 33));
    EXPECT_EQ(replyError(reply), 11u);
    // A refused request still carries the usage key, with 0 as its value.
    EXPECT_EQ(reply.at("ReplyDiskUsage").asUInt(), 0u);
}

// Code-signing look-ups that read bundles' cached info (each bundle's first look-up does)
// while disk usage and info writes replace it: every request answers, no write is lost and
// the daemon stays up.
TEST_F(CratedContainerOperationsTest, ConcurrentReadsAndWritesOfBundlesInfo) {
    constexpr int kBundles = 6;
    // Stored in each bundle before the burst, so that the code-signing look-ups have cached
    // information to read.
    const Dictionary cached{{"Entitlements", Dictionary{{"com.velbin.test.flag", true}}}};
    std::vector<Container> bundles;
    std::vector<Dictionary> burst;
    for (int i = 0; i < kBundles; ++i) {
        const std::string identifier = "com.velbin.test.cached" + std::to_string(i);
        bundles.push_back(create(identifier, 1, 33));
        const Dictionary target = naming(5, identifier, bundles.back().uuid, 1, 33);
        ASSERT_EQ(replyError(ask(kAllowed, with(with(target, "Key",
                                                     "com.velbin.Berthkit.CachedCodeSigningInfo"),
                                                "Value", Value(cached)))),
                  1u);
        // Three requests per bundle, 18 in all: a code-signing look-up, a disk usage request that
        // stores its figure, and an info write. Entries 6 to 8 of the burst belong to bundle 2,
        // for example. The last two kinds both change the metadata of the same bundle, so one
        // could overwrite the other's change.
        burst.push_back({{"Command", Value(uint64_t(19))}, {"Identifier", identifier}});
        burst.push_back(naming(23, identifier, bundles.back().uuid, 1, 33));
        burst.push_back(with(with(target, "Key", "Round"), "Value", Value(int64_t(i))));
    }
    // Taken before the burst: a daemon that crashed and was started again would have another pid,
    // even if it then answered every request.
    const pid_t pid = device.servicePid("com.velbin.crated");
    const auto replies = askAtOnce(device, kAllowed, burst, requests_);
    for (size_t i = 0; i < replies.size(); ++i)
        EXPECT_EQ(replyError(replies[i]), 1u) << i << ": " << Value(replies[i]).description();
    EXPECT_EQ(device.servicePid("com.velbin.crated"), pid) << "no crash";
    // Each bundle got its own number, so a value that was lost or written to the wrong bundle
    // shows up here.
    for (int i = 0; i < kBundles; ++i)
        EXPECT_EQ(storedInfo(bundles[size_t(i)].path, "Round").asInt(), i) << "no write lost";
}

TEST_F(CratedContainerOperationsTest, RetryTestIsHiddenOutsideInternalBuildsAndEndsAtZero) {
    const Dictionary retry{{"Command", Value(uint64_t(25))},
                           {"UserID", Value(uint64_t(1))},
                           {"NumRetryCrashes", Value(uint64_t(3))}};
    // The reply is the same as for a run that worked, so only the missing container shows that the
    // command did nothing.
    EXPECT_EQ(replyError(ask(kAllowed, retry)), 1u);
    EXPECT_EQ(replyError(lookUp("com.velbin.retryTest")), 21u) << "nothing was done";

    // The daemon runs in its own process, so the answer is given through the file on the device.
    // It is not restarted in between, so it has to notice the new answer while running.
    const std::string answers = device.hostPath(platform::devinfo::kAnswersPath);
    fs::create_directories(fs::path(answers).parent_path());
    ASSERT_TRUE(platform::writePropertyListFile(answers, Value(Dictionary{{"InternalBuild", true}}),
                                                platform::PropertyListFormat::Xml)
                    .ok());
    // A count of 0 left behind by an earlier run: done, not another exit.
    const auto container = create("com.velbin.retryTest");
    // The request asks for 3 crashes, but the stored counter decides: at 0 the run is over, and
    // the daemon must answer without ending itself again.
    ASSERT_EQ(replyError(ask(kAllowed, with(with(naming(5, "com.velbin.retryTest", container.uuid),
                                                 "Key", "CrashCounter"),
                                            "Value", Value(uint64_t(0))))),
              1u);
    // An unchanged pid after the request shows that the daemon did not exit, which the reply alone
    // would not prove.
    const pid_t pid = device.servicePid("com.velbin.crated");
    EXPECT_EQ(replyError(ask(kAllowed, retry)), 1u) << cratedLog();
    EXPECT_EQ(device.servicePid("com.velbin.crated"), pid);
    EXPECT_EQ(replyError(lookUp("com.velbin.retryTest")), 21u) << "the container is staged";
}

} // namespace
} // namespace cratedtest
