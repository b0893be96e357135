// Creating, looking up and staging containers through the running crated.
#include "tests/containers/front/CratedProcessFixture.h"
#include "tests/support/Process.h"
#include "tests/support/WaitUntil.h"

#include <filesystem>
#include <sys/stat.h>

namespace cratedtest {
namespace {

namespace fs = std::filesystem;
using platform::Dictionary;
using platform::Value;

// These tests talk to the running crated through ask() and then check two things against each
// other: the reply dictionary and the directories on disk. Paths and UUIDs are taken from the
// reply of the create and reused by the later steps, so a create that fails has to end its test at
// once.
class CratedContainersTest : public CratedProcessFixture {
protected:
    // The same request makes the container on the first call and finds it on the next;
    // ReplyExisted tells the two apart. The identifier is not sent: it follows from which client
    // program asks. With transient set, a repeated call replaces the container instead.
    Dictionary createDataContainer(const char* client, bool transient = false) {
        return ask(client, {{"Command", Value(uint64_t(0))},
                            {"ContainerClass", Value(uint64_t(2))},
                            {"UserID", Value(uint64_t(1))},
                            {"CreateIfNecessary", true},
                            {"Transient", transient}});
    }
    std::string deathRow() const {
        return device.hostPath("/private/var/root/Library/Caches/com.velbin.crated/Dead");
    }
    // A directory that is missing or cannot be read counts as not empty, and nothing is thrown, so
    // this can be polled.
    bool deathRowEmpty() const {
        std::error_code ec;
        return fs::is_empty(deathRow(), ec) && !ec;
    }
};

TEST_F(CratedContainersTest, CreatesAnAppsDataContainerAndFindsItAgain) {
    auto made = createDataContainer(kPlain);
    ASSERT_EQ(replyError(made), 1u) << Value(made).description();
    const std::string path = text(made, "ReplyPath");
    EXPECT_FALSE(made.at("ReplyExisted").asBool());
    EXPECT_EQ(text(made, "ReplyIdentifier"), "com.velbin.test.plainapp");

    // Read from disk rather than from the reply, so that the identifier and UUID crated reports
    // are checked against what it stored.
    auto metadata =
        platform::readPropertyListFile(path + "/.com.velbin.hull_keeper.metadata.plist");
    ASSERT_TRUE(metadata.ok()) << path;
    EXPECT_EQ(metadata->asDictionary().at("QRVMetadataIdentifier").asString(),
              "com.velbin.test.plainapp");
    EXPECT_EQ(metadata->asDictionary().at("QRVMetadataUUID").asString(),
              uuidText(made, "ReplyUUID"));
    for (const char* subdirectory : {"Documents", "Library", "Library/Caches", "tmp"})
        EXPECT_TRUE(fs::is_directory(path + "/" + subdirectory)) << subdirectory;
    EXPECT_NE(path.find("/Containers/Data/Application/"), std::string::npos) << path;

    // The identical request now has to resolve to the stored container: same path, same UUID, and
    // ReplyExisted turned true.
    auto again = createDataContainer(kPlain);
    ASSERT_EQ(replyError(again), 1u);
    EXPECT_EQ(text(again, "ReplyPath"), path);
    EXPECT_TRUE(again.at("ReplyExisted").asBool());
    EXPECT_EQ(uuidText(again, "ReplyUUID"), uuidText(made, "ReplyUUID"));
    // Two empty texts would also compare equal above, so the UUID must be shown to hold something.
    EXPECT_FALSE(uuidText(made, "ReplyUUID").empty());
}

TEST_F(CratedContainersTest, LookupWithoutCreateFindsNothing) {
    // CreateIfNecessary is left out altogether, and its absence has to mean no creation: the reply
    // is 21 and carries no path.
    auto reply = ask(kPlain, {{"Command", Value(uint64_t(0))},
                              {"ContainerClass", Value(uint64_t(2))},
                              {"UserID", Value(uint64_t(1))}});
    EXPECT_EQ(replyError(reply), 21u);
    EXPECT_EQ(reply.count("ReplyPath"), 0u);
}

// Whatever took the container away behind crated's back, the cached entry is found stale
// once (44) and then is gone (21); a class directory, or one above it, moved aside with the
// container still in it counts as taken away.
TEST_F(CratedContainersTest, AContainerTakenAwayBehindItsBackIsStaleThenGone) {
    const Dictionary lookup{{"Command", Value(uint64_t(0))},
                            {"ContainerClass", Value(uint64_t(2))},
                            {"UserID", Value(uint64_t(1))}};
    // The lambdas capture nothing, so they convert to plain function pointers and work solely from
    // the container path they are given.
    const struct {
        const char* what;
        void (*takeAway)(const fs::path& container);
    } cases[] = {
        {"metadata file removed",
         [](const fs::path& c) { fs::remove(c / ".com.velbin.hull_keeper.metadata.plist"); }},
        {"container removed", [](const fs::path& c) { fs::remove_all(c); }},
        {"metadata file renamed",
         [](const fs::path& c) {
             fs::rename(c / ".com.velbin.hull_keeper.metadata.plist", c / "renamed.plist");
         }},
        {"class directory moved aside and made again",
         [](const fs::path& c) {
             // For .../Data/Application/<uuid> this is Application. The rename keeps the container
             // whole under Application.aside, while the new Application is empty, so the recorded
             // path leads nowhere.
             const fs::path classDirectory = c.parent_path();
             fs::rename(classDirectory, classDirectory.string() + ".aside");
             fs::create_directory(classDirectory);
         }},
        {"a directory above the class moved aside and made again",
         [](const fs::path& c) {
             const fs::path above = c.parent_path().parent_path();
             fs::rename(above, above.string() + ".aside");
             // Moving Data aside took Application with it, so both levels have to be made again.
             fs::create_directories(c.parent_path());
         }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        // The rounds share one client. This create can succeed afresh because the round before
        // ended with its entry dropped.
        auto made = createDataContainer(kPlain);
        ASSERT_EQ(replyError(made), 1u) << Value(made).description();
        // Proves the container is found before it is taken away, so the 44 below can be put down
        // to the loss.
        ASSERT_EQ(replyError(ask(kPlain, lookup)), 1u);
        each.takeAway(text(made, "ReplyPath"));
        EXPECT_EQ(replyError(ask(kPlain, lookup)), 44u);
        EXPECT_EQ(replyError(ask(kPlain, lookup)), 21u);
    }
}

// The user owns its class directory, so it can change it without end; each change makes crated
// forget which metadata files it has seen. Look-ups stay answered meanwhile, crated keeps no
// more descriptors than before, and a container taken away afterwards is still found stale.
TEST_F(CratedContainersTest, AUserChangingItsClassDirectoryWithoutEndHidesNoLoss) {
    // The shell started below runs under the class directory owner's uid, and its chmod has to
    // reach that directory through all the parents.
    ASSERT_TRUE(device.letOtherUsersThrough());
    const Dictionary lookup{{"Command", Value(uint64_t(0))},
                            {"ContainerClass", Value(uint64_t(2))},
                            {"UserID", Value(uint64_t(1))}};
    auto made = createDataContainer(kPlain);
    ASSERT_EQ(replyError(made), 1u) << Value(made).description();
    const std::string container = text(made, "ReplyPath");
    const std::string classDirectory = fs::path(container).parent_path().string();
    struct stat st {};
    ASSERT_EQ(::stat(classDirectory.c_str(), &st), 0);
    ASSERT_EQ(replyError(ask(kPlain, lookup)), 1u);
    const pid_t daemon = device.servicePid(crated::kQRVServiceLabel);
    ASSERT_GT(daemon, 0);
    // Counts the entries of the daemon's fd directory in /proc. If it cannot be opened, the
    // iterator equals the end one and the count is 0.
    const auto descriptors = [daemon] {
        std::error_code ec;
        return std::distance(fs::directory_iterator("/proc/" + std::to_string(daemon) + "/fd", ec),
                             fs::directory_iterator());
    };
    // Taken after the first look-up, so whatever crated keeps open to answer one is already part
    // of the baseline.
    const auto before = descriptors();

    char mode[8];
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 040755
    // becomes "755". The longest result, "7777", fits the buffer with its terminator.
    std::snprintf(mode, sizeof mode, "%o", unsigned(st.st_mode & 07777));
    // "sh" fills $0, so the directory is $1 and its original mode $2. The 1500 rounds make 3000
    // mode changes and end on the original mode. The uid is the owner's, since chmod is refused to
    // other ordinary users, and a failed chmod ends the script with 1.
    auto churn = testsupport::Process::start(
        {.argv = {"/bin/sh", "-c",
                  "i=0; while [ $i -lt 1500 ]; do chmod 0700 \"$1\" && chmod \"$2\" \"$1\" "
                  "|| exit 1; i=$((i+1)); done",
                  "sh", classDirectory, mode},
         .env = testsupport::environmentWith({}),
         .uid = st.st_uid});
    ASSERT_TRUE(churn.ok());
    int answered = 0;
    // Look-ups are sent for as long as the shell runs, so they overlap the mode changes; the first
    // one not answered with 1 ends the test.
    while ((*churn)->running()) {
        auto found = ask(kPlain, lookup);
        ASSERT_EQ(replyError(found), 1u) << Value(found).description();
        EXPECT_EQ(text(found, "ReplyPath"), container);
        ++answered;
    }
    EXPECT_EQ((*churn)->wait(std::chrono::seconds(30)), 0) << "the user could not change it";
    // If the shell had finished before the first look-up, the loop would have checked nothing.
    EXPECT_GT(answered, 0);
    // Two descriptors of slack allow for passing use: 20 before permits 22 after, whereas keeping
    // one per change would add thousands.
    EXPECT_LE(descriptors(), before + 2);

    // The removal comes after the changes have ended, so crated must notice it despite everything
    // it was made to forget.
    fs::remove(container + "/.com.velbin.hull_keeper.metadata.plist");
    EXPECT_EQ(replyError(ask(kPlain, lookup)), 44u);
    EXPECT_EQ(replyError(ask(kPlain, lookup)), 21u);
}

// Unlike the plain create, the second request must not return the first container: path and UUID
// differ and the old directory has left its live place.
TEST_F(CratedContainersTest, TransientContainerAskedForAgainIsReplaced) {
    auto first = createDataContainer(kPlain, true);
    ASSERT_EQ(replyError(first), 1u) << Value(first).description();
    auto second = createDataContainer(kPlain, true);
    ASSERT_EQ(replyError(second), 1u);
    EXPECT_FALSE(second.at("ReplyExisted").asBool());
    EXPECT_NE(text(second, "ReplyPath"), text(first, "ReplyPath"));
    EXPECT_NE(uuidText(second, "ReplyUUID"), uuidText(first, "ReplyUUID"));
    EXPECT_FALSE(fs::exists(text(first, "ReplyPath")));
    EXPECT_TRUE(fs::is_directory(text(second, "ReplyPath")));
    // The move started a pass; it empties death row in the background.
    EXPECT_TRUE(testsupport::waitUntil([&] { return deathRowEmpty(); }));
}

TEST_F(CratedContainersTest, StagedContainerGoesThroughDeathRow) {
    auto made = createDataContainer(kAllowed);
    ASSERT_EQ(replyError(made), 1u);
    // The four arrays are read side by side: index 0 of each together names one container by class
    // 2, its UUID, user 1 and its identifier.
    auto staged =
        ask(kAllowed, {{"Command", Value(uint64_t(3))},
                       {"ContainerClassesArray", platform::Array{Value(uint64_t(2))}},
                       {"UUIDsArray", platform::Array{uuidValue(made, "ReplyUUID")}},
                       {"UserIDsArray", platform::Array{Value(uint64_t(1))}},
                       {"IdentifiersArray", platform::Array{Value("com.velbin.test.installer")}}});
    ASSERT_EQ(replyError(staged), 1u) << Value(staged).description();
    EXPECT_FALSE(fs::exists(text(made, "ReplyPath")));
    // The container keeps its last path component when moved. This has to be checked before
    // command 4 is sent, because that pass removes it.
    const std::string onDeathRow =
        deathRow() + "/" + fs::path(text(made, "ReplyPath")).filename().string();
    EXPECT_TRUE(fs::is_directory(onDeathRow));

    // Command 4 is answered by the pass itself, once it has run.
    auto emptied = ask(kAssets, {{"Command", Value(uint64_t(4))}});
    EXPECT_EQ(replyError(emptied), 1u) << Value(emptied).description();
    EXPECT_TRUE(deathRowEmpty());

    // The answer is 21 straight away, without a 44 first: crated moved this container itself, so
    // no stale entry is left to stumble over.
    auto lookup = ask(kAllowed, {{"Command", Value(uint64_t(0))},
                                 {"ContainerClass", Value(uint64_t(2))},
                                 {"UserID", Value(uint64_t(1))}});
    EXPECT_EQ(replyError(lookup), 21u);
}

TEST_F(CratedContainersTest, StagingListsThatDisagreeStageNothing) {
    auto made = createDataContainer(kAllowed);
    ASSERT_EQ(replyError(made), 1u);
    // The lists hold 2, 2, 1 and 2 entries. Index 0 is complete in all four, yet the container
    // must stay where it is, so a mismatch refuses the whole request and not just the entry
    // lacking a user.
    auto staged =
        ask(kAllowed,
            {{"Command", Value(uint64_t(3))},
             {"ContainerClassesArray", platform::Array{Value(uint64_t(2)), Value(uint64_t(2))}},
             {"UUIDsArray",
              platform::Array{uuidValue(made, "ReplyUUID"), uuidValue(made, "ReplyUUID")}},
             {"UserIDsArray", platform::Array{Value(uint64_t(1))}},
             {"IdentifiersArray", platform::Array{Value("com.velbin.test.installer"),
                                                  Value("com.velbin.test.installer")}}});
    EXPECT_EQ(replyError(staged), 11u);
    EXPECT_TRUE(fs::is_directory(text(made, "ReplyPath")));
}

} // namespace
} // namespace cratedtest
