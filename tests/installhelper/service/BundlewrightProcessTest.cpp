// Bundlewright, started by svcmgr on its activated socket, against the install daemon's
// signed clients.
#include "platform/devinfo/DeviceInformation.h"
#include "platform/devinfo/SystemVersion.h"
#include "tests/installhelper/PosixAclFixture.h"
#include "tests/installhelper/service/BundlewrightProcessFixture.h"

#include <csignal>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>

namespace bundlewrighttest {
namespace {

using platform::Dictionary;

class BundlewrightGateProcessTest : public BundlewrightProcessFixture {};

TEST_F(BundlewrightGateProcessTest, OnlyTheBooleanTrueIsAdmittedAndRefusalsNameThePid) {
    std::vector<std::string> refusedPids;
    for (const char* client : {kPlain, kFalse, kString}) {
        SCOPED_TRACE(client);
        Dictionary reply = ask(client, {"wipe"});
        EXPECT_FALSE(text(reply, "failed").empty()) << "refused connections get no reply";
        // The fallback dictionary of ask() holds no pid, so a real one comes from a dictionary the
        // client printed itself; otherwise -1 goes into the search below.
        refusedPids.push_back(std::to_string(platform::getOr<int64_t>(reply, "pid", -1)));
    }
    // Comparing with the empty dictionary rules out both an "error" and a "failed" entry, which
    // errorCode() alone would not.
    EXPECT_EQ(ask(kAllowed, {"wipe"}), Dictionary{});
    const std::string log = helperLog();
    for (const std::string& pid : refusedPids)
        EXPECT_NE(log.find("connection attempt from pid " + pid + " missing entitlement"),
                  std::string::npos)
            << "pid " << pid << " in " << log;
    // Exactly three matches mean that each refused client was logged once and the admitted one not
    // at all. The search resumes one character after each match, so none is counted twice.
    size_t refusals = 0;
    for (size_t at = log.find("connection attempt from pid "); at != std::string::npos;
         at = log.find("connection attempt from pid ", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 3u) << log;
    EXPECT_NE(log.find("missing entitlement: com.velbin.private.Bundlewright.allowed"),
              std::string::npos);
}

class BundlewrightStagingProcessTest : public BundlewrightProcessFixture {
protected:
    std::string item(const std::string& name) const {
        return host("/private/var/stowd/Library/Incoming/" + name);
    }
};

TEST_F(BundlewrightStagingProcessTest, AStagedItemBelongsToTheInstallDaemonWithPlainModes) {
    const std::string app = item("Fixture.app");
    write(app + "/Info.plist", "<plist/>");
    write(app + "/Payload/data.bin");
    // 04777 adds the set-user-ID bit and write access for everyone; staging must take both away,
    // leaving the 0644 checked below.
    ASSERT_EQ(::chmod((app + "/Payload/data.bin").c_str(), 04777), 0);
    // 13 is the length of the value without a terminator: ten characters of "velbin.acl", a space,
    // the digit and the newline.
    ASSERT_EQ(::setxattr(app.c_str(), "user.velbin.acl", "velbin.acl 1\n", 13, 0), 0);

    Dictionary reply = ask(kAllowed, {"stage", app});
    // The message is only built when the check fails, so reply.at("error") is not reached on a
    // reply that has no such entry.
    ASSERT_EQ(errorCode(reply), 0) << reply.at("error").description() << helperLog();
    const std::string staged = text(reply, "path");
    const fs::path temp = fs::path(staged).parent_path();
    EXPECT_EQ(temp.parent_path(), fs::path(stagingRoot()));
    EXPECT_EQ(temp.filename().string().rfind("temp.", 0), 0u) << staged;
    // Five characters of "temp." and six more make 11.
    EXPECT_EQ(temp.filename().string().size(), 11u);
    // Staging moves the item: its old path must be empty once the reply arrives.
    EXPECT_FALSE(exists(app));
    // The list runs from the deepest file up to the staging root, because the directories made on
    // the way must change hands as well as the item.
    for (const std::string& path : {staged, staged + "/Payload", staged + "/Payload/data.bin",
                                    temp.string(), stagingRoot()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(statOf(path).st_uid, 33u);
        EXPECT_EQ(statOf(path).st_gid, 33u);
    }
    EXPECT_EQ(statOf(staged).st_mode & 07777, 0755u);
    EXPECT_EQ(statOf(staged + "/Payload/data.bin").st_mode & 07777, 0644u);
    char buffer[64];
    // A negative result means that the attribute can no longer be read from the staged item.
    EXPECT_LT(::lgetxattr(staged.c_str(), "user.velbin.acl", buffer, sizeof buffer), 0);
}

TEST_F(BundlewrightStagingProcessTest, NullAndMissingItemsLeaveNoTemporaryDirectory) {
    Dictionary null = ask(kAllowed, {"stage", "--null"});
    EXPECT_EQ(errorCode(null), 104);
    EXPECT_EQ(errorText(null, "description"), "Input Path cannot be nil");
    EXPECT_EQ(text(null, "path"), "");
    // A null path is turned down before any directory is made, which is why the root itself must
    // be absent and not just empty.
    EXPECT_FALSE(exists(stagingRoot())) << "the staging root is not touched";

    Dictionary missing = ask(kAllowed, {"stage", item("Missing.app")});
    EXPECT_EQ(errorCode(missing), 3);
    EXPECT_EQ(errorText(missing, "legacy"), "PackageInspectionFailed");
    // The message repeats the path exactly as the client sent it, so the expected text is built
    // with item() too.
    EXPECT_EQ(errorText(missing, "description"),
              "Could not access item to be installed at " + item("Missing.app"));
    EXPECT_EQ(text(missing, "path"), "");
    // This holds whether the root was never made or was made and left empty; what matters is that
    // no "temp." directory stays behind.
    EXPECT_TRUE(stagingRootEntries().empty());
}

// A running program cannot be opened for writing, not even by the superuser: its list of
// access controls cannot be removed.
TEST_F(BundlewrightStagingProcessTest, AnItemThatCannotBeStandardizedGivesTheComputedPathAnd107) {
    const std::string app = item("Busy.app");
    write(app + "/Info.plist");
    // A real program is needed, since only a file that is being executed refuses to be opened for
    // writing.
    fs::copy_file("/bin/sleep", app + "/busy");
    ASSERT_EQ(::chmod((app + "/busy").c_str(), 0755), 0);
    // The pause after the fork gives the child time to reach execl, because the file is not busy
    // before that. Its 30 seconds outlast the request, and _exit keeps a child whose execl failed
    // from running on as a second copy of the test.
    pid_t busy = ::fork();
    if (busy == 0) {
        ::execl((app + "/busy").c_str(), "busy", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(busy, 0);
    ::usleep(200 * 1000);

    // The child is killed and reaped before any check, so a failing one cannot leave it behind.
    Dictionary reply = ask(kAllowed, {"stage", app});
    ::kill(busy, SIGKILL);
    ::waitpid(busy, nullptr, 0);
    EXPECT_EQ(errorCode(reply), 107) << helperLog();
    // The reply carries a path as well as the error. It names where the item would have been, a
    // place already removed when the reply arrives, so a path alone does not mean success.
    const std::string staged = text(reply, "path");
    EXPECT_EQ(fs::path(staged).filename(), "Busy.app");
    EXPECT_EQ(errorText(reply, "description").rfind("Failed to change owner of " + staged, 0), 0u)
        << errorText(reply, "description");
    EXPECT_FALSE(exists(fs::path(staged).parent_path())) << "the temporary directory is gone";
    EXPECT_TRUE(stagingRootEntries().empty());
}

// Linux enforces these lists: a named user who could write the item must not keep that on
// the install daemon's tree.
TEST_F(BundlewrightStagingProcessTest, AStagedFileKeepsOnlyOwnerGroupAndOther) {
    const std::string app = item("Shared.app");
    write(app + "/Info.plist");
    // Two kinds of list are set: an access list on the file, and a default list on the directory,
    // which new entries created inside it would inherit.
    if (!installhelpertest::setNamedUserAcl(app + "/Info.plist", 501) ||
        !installhelpertest::setNamedUserAcl(app, 501, installhelpertest::kPosixDefaultAcl))
        GTEST_SKIP() << "the file system keeps no access-control lists";
    Dictionary reply = ask(kAllowed, {"stage", app});
    ASSERT_EQ(errorCode(reply), 0) << helperLog();
    const std::string staged = text(reply, "path");
    // The lists are checked apart from the mode, because while a list exists the group bits show
    // its mask and not the owning group's real rights.
    EXPECT_FALSE(installhelpertest::hasPosixAcl(staged + "/Info.plist"));
    EXPECT_FALSE(installhelpertest::hasPosixAcl(staged, installhelpertest::kPosixDefaultAcl));
    EXPECT_EQ(statOf(staged + "/Info.plist").st_mode & 07777, 0644u);
}

TEST_F(BundlewrightStagingProcessTest, HostileTreesChangeNothingOutsideAndNeverBlock) {
    const std::string outside = host("/private/var/root/secret");
    write(outside, "root's");
    ASSERT_EQ(::chmod(outside.c_str(), 0600), 0);
    const std::string list = "velbin.acl 1\n";
    // Some file systems refuse user attributes, so the check on this list runs only if it could be
    // set.
    const bool xattrs =
        ::setxattr(outside.c_str(), "user.velbin.acl", list.data(), list.size(), 0) == 0;
    const std::string app = item("Hostile.app");
    write(app + "/Info.plist");
    // Each entry tempts a careless walk in its own way: the symbolic link leads outside, opening
    // the pipe can wait for a partner that never comes, the device node is no regular file, and
    // the last name holds a newline and a control byte.
    ASSERT_EQ(::symlink(outside.c_str(), (app + "/escape").c_str()), 0);
    ASSERT_EQ(::mkfifo((app + "/pipe").c_str(), 0644), 0);
    ASSERT_EQ(::mknod((app + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    // The hard link shares its inode with the outside file, so changing owner or mode through the
    // staged name would change root's file as well. No link check on the path can notice that; the
    // link count can.
    ASSERT_EQ(::link(outside.c_str(), (app + "/linked").c_str()), 0);
    write(app + "/odd name\n with \x01 bytes");

    Dictionary reply = ask(kAllowed, {"stage", app});
    // Staging succeeds although the hard-linked file is not handed over, unlike the migration of
    // logs, where such a file gives 109.
    ASSERT_EQ(errorCode(reply), 0) << helperLog();
    const std::string staged = text(reply, "path");
    EXPECT_EQ(statOf(outside).st_uid, 0u) << "neither the link nor the hard link gave it away";
    EXPECT_EQ(statOf(outside).st_mode & 07777, 0600u) << "nor opened it to everyone";
    if (xattrs) {
        char kept[64] = {};
        EXPECT_EQ(::getxattr(outside.c_str(), "user.velbin.acl", kept, sizeof kept),
                  ssize_t(list.size()))
            << "nor replaced its list";
    }
    // statOf() does not follow links, so this is the owner of the link itself while its target
    // stays root's.
    EXPECT_EQ(statOf(staged + "/escape").st_uid, 33u);
    EXPECT_EQ(statOf(staged + "/pipe").st_uid, 33u);
    EXPECT_EQ(statOf(staged + "/odd name\n with \x01 bytes").st_uid, 33u);
    EXPECT_NE(helperLog().find("it belongs to root and has 2 links"), std::string::npos);
}

TEST_F(BundlewrightStagingProcessTest, WipingRemovesEveryTemporaryDirectoryWithTheRoot) {
    for (const char* name : {"One.app", "Two.app"}) {
        write(item(name) + "/Info.plist");
        ASSERT_EQ(errorCode(ask(kAllowed, {"stage", item(name)})), 0);
    }
    // Two stages leave two entries, as each item gets a temporary directory of its own.
    ASSERT_EQ(stagingRootEntries().size(), 2u);
    EXPECT_EQ(ask(kAllowed, {"wipe"}), Dictionary{});
    EXPECT_FALSE(exists(stagingRoot()));
    // The next stage makes the root again, as the install daemon's user.
    write(item("Three.app") + "/Info.plist");
    EXPECT_EQ(errorCode(ask(kAllowed, {"stage", item("Three.app")})), 0);
    EXPECT_EQ(statOf(stagingRoot()).st_uid, 33u);
}

TEST_F(BundlewrightStagingProcessTest, AnExceptionInARequestIsError4AndTheDaemonLives) {
    write(item("Fine.app") + "/Info.plist");
    Dictionary raised = ask(kAllowed, {"stage", "--nul-in", item("Fine.app")});
    EXPECT_EQ(errorCode(raised), 4);
    // Only the beginning is compared, since the rest is the text of the exception.
    EXPECT_EQ(errorText(raised, "description").rfind("Got exception: ", 0), 0u)
        << errorText(raised, "description");
    // svcmgr starts the daemon on demand, so a later success could come from a fresh process. The
    // pid is read after the exception and again after the next request, and equal values show that
    // one process carried on.
    const pid_t daemon = device.servicePid(installhelper::kZEHServiceLabel);
    EXPECT_GT(daemon, 0);
    EXPECT_EQ(errorCode(ask(kAllowed, {"stage", item("Fine.app")})), 0);
    EXPECT_EQ(device.servicePid(installhelper::kZEHServiceLabel), daemon);
    EXPECT_TRUE(exists(item("Fine.app")) == false);
}

class BundlewrightMigrationProcessTest : public BundlewrightProcessFixture {
protected:
    // These initializers call host(), which works because the base class and its device are built
    // first. Members are set in the order they are declared, so data must stay above marker.
    const std::string oldData = host("/private/var/mobile/Library/Berthkit");
    const std::string data = host("/private/var/stowd/Library/Berthkit");
    const std::string oldLogs = host("/private/var/mobile/Library/Logs/Berthkit");
    const std::string logs = host("/private/var/stowd/Library/Logs/Berthkit");
    const std::string archives = host("/private/var/mobile/Media/ApplicationArchives");
    const std::string marker = data + "/RoleUserMigration.plist";

    // The install daemon keeps its data directory once it has one.
    void makeDataDirectory() const {
        fs::create_directories(data);
        // The directory was created by the superuser and has to be handed over to look like the
        // install daemon's own.
        ASSERT_EQ(::chown(data.c_str(), 33, 33), 0);
    }
    Dictionary markerContents() const {
        auto value = platform::readPropertyListFile(marker);
        // A missing, unreadable or differently shaped marker gives an empty dictionary, so checks
        // on its entries fail instead of throwing.
        return value && value->isDictionary() ? value->asDictionary() : Dictionary{};
    }
};

TEST_F(BundlewrightMigrationProcessTest, AFirstUpgradeMovesDataAndLogsToTheInstallDaemon) {
    // No data directory exists at the new place yet, which is what lets the old one move as a
    // whole.
    write(oldData + "/state.plist");
    write(oldLogs + "/stowd.log.0");
    write(archives + "/old.ipa");
    EXPECT_EQ(ask(kAllowed, {"migrate"}), Dictionary{}) << helperLog();
    EXPECT_FALSE(exists(oldData));
    EXPECT_EQ(statOf(data + "/state.plist").st_uid, 33u);
    EXPECT_EQ(statOf(logs + "/stowd.log.0").st_uid, 33u);
    EXPECT_FALSE(exists(oldLogs));
    EXPECT_FALSE(exists(archives));
    Dictionary contents = markerContents();
    auto version = platform::readPropertyListFile(host(platform::devinfo::kSystemVersionPath));
    ASSERT_TRUE(version && version->isDictionary());
    // The expected build is read from the device's own version file, so no number is fixed here;
    // without that entry the marker has to say "Unknown".
    EXPECT_EQ(platform::getOr<std::string>(contents, "ZEHMigrationVersionNumber", ""),
              platform::getOr<std::string>(version->asDictionary(), "BuildVersion", "Unknown"));
    EXPECT_FALSE(platform::getOr<std::string>(contents, "ZEHMigrationTime", "").empty());
}

TEST_F(BundlewrightMigrationProcessTest, WithoutOldLogsTheMarkerIsWrittenAndNothingFails) {
    // With the data directory present and nothing old to move, writing the marker is the only
    // visible work left.
    makeDataDirectory();
    EXPECT_EQ(ask(kAllowed, {"migrate"}), Dictionary{}) << helperLog();
    EXPECT_TRUE(exists(marker));
}

TEST_F(BundlewrightMigrationProcessTest, AnExistingDataDirectoryStaysButFreeLogsStillMove) {
    write(oldData + "/old.plist");
    write(data + "/current.plist");
    write(oldLogs + "/free.log");
    write(oldLogs + "/taken.log", "old");
    write(logs + "/taken.log", "new");
    EXPECT_EQ(ask(kAllowed, {"migrate"}), Dictionary{}) << helperLog();
    // The old data stays, still root's, because the new directory already exists. Logs are decided
    // file by file: free.log moves, while taken.log keeps the "new" text and its "old" copy goes
    // with the old folder.
    EXPECT_TRUE(exists(oldData + "/old.plist"));
    EXPECT_EQ(statOf(oldData + "/old.plist").st_uid, 0u);
    EXPECT_EQ(statOf(logs + "/free.log").st_uid, 33u);
    EXPECT_EQ(testsupport::readText(logs + "/taken.log"), "new");
    EXPECT_FALSE(exists(oldLogs));
    EXPECT_TRUE(exists(marker));
}

TEST_F(BundlewrightMigrationProcessTest, UnlistableOldLogsAre109WithoutAMarker) {
    // A regular file where the folder should be makes the listing fail.
    write(oldLogs, "a file, not a directory");
    write(archives + "/old.ipa");
    Dictionary reply = ask(kAllowed, {"migrate"});
    EXPECT_EQ(errorCode(reply), 109);
    EXPECT_EQ(
        errorText(reply, "description").rfind("Failed to get items for deletion: " + oldLogs, 0),
        0u)
        << errorText(reply, "description");
    EXPECT_TRUE(exists(oldLogs));
    // The missing marker leaves the migration unfinished, yet the old archives are gone: a failure
    // over the logs does not hold back that step.
    EXPECT_FALSE(exists(marker));
    EXPECT_FALSE(exists(archives));
}

// The mobile user's hard link to a file of the superuser is not given away; once that log is
// in place, a run again completes.
TEST_F(BundlewrightMigrationProcessTest, AnUnownableLogIs109AndARunAgainCompletes) {
    // Having the data directory in place leaves the logs as the only thing that can fail.
    makeDataDirectory();
    write(oldLogs + "/linked.log");
    // The second name raises the link count of root's file to 2, and it survives the move, because
    // a rename keeps the inode.
    ASSERT_EQ(
        ::link((oldLogs + "/linked.log").c_str(), host("/private/var/mobile/Library/keep").c_str()),
        0);
    Dictionary first = ask(kAllowed, {"migrate"});
    EXPECT_EQ(errorCode(first), 109);
    // The message names the new place, so the file had already moved when the change of owner was
    // refused. The next run no longer meets it in the old folder and can finish.
    EXPECT_EQ(errorText(first, "description"),
              "1 errors changing ownership for stowd at " + logs + "/linked.log");
    EXPECT_FALSE(exists(marker));
    EXPECT_EQ(statOf(logs + "/linked.log").st_uid, 0u);

    EXPECT_EQ(ask(kAllowed, {"migrate"}), Dictionary{}) << helperLog();
    EXPECT_FALSE(exists(oldLogs));
    EXPECT_TRUE(exists(marker));
}

// Links the mobile user planted on the way to the old folders: root follows none of them, so
// nothing outside the mobile home moves, changes owner or disappears.
TEST_F(BundlewrightMigrationProcessTest, LinksPlantedOnTheWayLeadRootNowhere) {
    const std::string rootTree = host("/private/var/root/Library");
    // These trees repeat the folder names the migration looks for, so a link that was followed
    // would find something to move or delete.
    write(rootTree + "/Berthkit/secret", "root's");
    write(rootTree + "/Logs/Berthkit/root.log", "root's");
    write(logs + "/stowd.log", "stowd's");
    const std::string rootMedia = host("/private/var/root/Media");
    write(rootMedia + "/ApplicationArchives/keep.ipa", "root's");
    const std::string mobile = host("/private/var/mobile");
    struct Case {
        const char* at;     // below the mobile home
        std::string target; // what the link names
    };
    const Case cases[] = {
        {"Library", rootTree},
        {"Library/Logs", host("/private/var/stowd/Library/Logs")},
        {"Media", rootMedia},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        // remove_all takes away a link left by the previous case without touching its target, so
        // the trees outside survive from case to case.
        fs::remove_all(mobile + "/Library");
        fs::remove_all(mobile + "/Media");
        // For "Library/Logs" this makes a real Library, so the link sits one level deeper than in
        // the other cases.
        fs::create_directories(fs::path(mobile + "/" + c.at).parent_path());
        ASSERT_EQ(::symlink(c.target.c_str(), (mobile + "/" + c.at).c_str()), 0);
        fs::remove(marker);

        // Only an answer is required, with or without an error; what counts is the state of the
        // files afterwards.
        EXPECT_EQ(ask(kAllowed, {"migrate"}).count("failed"), 0u) << helperLog();
        for (const std::string& kept :
             {rootTree + "/Berthkit/secret", rootTree + "/Logs/Berthkit/root.log",
              rootMedia + "/ApplicationArchives/keep.ipa"}) {
            SCOPED_TRACE(kept);
            EXPECT_EQ(testsupport::readText(kept), "root's");
            EXPECT_EQ(statOf(kept).st_uid, 0u);
            // The folder is checked as well, since a recursive change of owner would begin there.
            EXPECT_EQ(statOf(fs::path(kept).parent_path()).st_uid, 0u);
        }
        EXPECT_EQ(testsupport::readText(logs + "/stowd.log"), "stowd's")
            << "its own log folder stays";
        // This is where the first case would have put root's file, had the link been followed.
        EXPECT_FALSE(exists(data + "/secret"));
        EXPECT_TRUE(fs::is_symlink(mobile + "/" + c.at)) << "the link itself is the mobile user's";
    }
    EXPECT_NE(helperLog().find("Nothing to migrate at "), std::string::npos);
}

// Old helper logs in the install daemon's log directory, found at start-up.
class BundlewrightStartupProcessTest : public BundlewrightProcessFixture,
                                       public ::testing::WithParamInterface<bool> {
protected:
    // The logs must be there before the device starts, because the helper moves them when it comes
    // up.
    void prepare() override {
        if (GetParam()) {
            // The empty write is there to create the parent directories; the property list then
            // replaces the file.
            write(host(platform::devinfo::kAnswersPath), "");
            ASSERT_TRUE(platform::writePropertyListFile(
                            host(platform::devinfo::kAnswersPath),
                            platform::Value(Dictionary{{"InternalBuild", true}}),
                            platform::PropertyListFormat::Xml)
                            .ok());
        }
        // Six logs, 0 to 5, are one more than the larger limit, so at least one stays behind in
        // either build.
        for (int i = 0; i <= 5; ++i)
            write(oldLog(i), "old " + std::to_string(i));
    }
    std::string oldLog(int i) const {
        return host("/private/var/stowd/Library/Logs/Berthkit/berthkit_helper.log." +
                    std::to_string(i));
    }
};

TEST_P(BundlewrightStartupProcessTest, MovesFiveOldLogsOnAnInternalBuildElseTwo) {
    // The helper starts on demand, so some request has to wake it, and by the time the reply
    // arrives the old logs have been moved.
    ASSERT_EQ(ask(kAllowed, {"wipe"}), Dictionary{});
    const int moved = GetParam() ? 5 : 2;
    const std::string helperLogs = helperLogDirectory();
    ASSERT_FALSE(helperLogs.empty());
    for (int i = 0; i <= 5; ++i) {
        SCOPED_TRACE(i);
        const std::string there = helperLogs + "/berthkit_helper.log." + std::to_string(i);
        // On an internal build logs 0 to 4 move and 5 stays; otherwise 0 and 1 move and 2 to 5
        // stay. Each log must be in exactly one of the two places.
        EXPECT_EQ(exists(there), i < moved);
        EXPECT_EQ(exists(oldLog(i)), i >= moved);
    }
    EXPECT_TRUE(exists(helperLogs + "/berthkit_helper.log"));
}

// Bool() supplies false and true, and the naming function turns them into readable test names.
INSTANTIATE_TEST_SUITE_P(Builds, BundlewrightStartupProcessTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Internal" : "Customer"; });

} // namespace
} // namespace bundlewrighttest
