#include "tools/watch/demo/HelperSteps.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "tools/watch/demo/DemoNames.h"
#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/DemoText.h"
#include "tools/watch/demo/DemoTools.h"
#include "tools/watch/demo/ToolOutput.h"

#include <cstring>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace watch::demo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHelperService = "com.velbin.Bundlewright";
constexpr const char* kHelperEntitlement = "com.velbin.private.Bundlewright.allowed";
constexpr const char* kContainerEntitlement = "com.velbin.private.Hullkeeper.allowed";
constexpr const char* kIncomingItem = "/private/var/stowd/Library/Incoming/Fixture.app";
constexpr const char* kMigrationMarker =
    "/private/var/stowd/Library/Berthkit/RoleUserMigration.plist";
constexpr const char* kMobile = "/private/var/mobile";
constexpr uid_t kMobileUser = 501;

bool write(DemoRun& run, const std::string& devicePath, const std::string& text) {
    std::error_code ec;
    fs::create_directories(fs::path(run.hostPath(devicePath)).parent_path(), ec);
    auto written = platform::writeFileAtomically(run.hostPath(devicePath), text);
    return written.ok() ||
           run.fail("cannot write " + devicePath + ": " + written.error().localizedDescription());
}

// "www-data (33), mode 755"
std::string ownerText(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return "gone";
    const passwd* user = ::getpwuid(st.st_uid);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%o", unsigned(st.st_mode & 07777));
    return std::string(user ? user->pw_name : "uid") + " (" + std::to_string(st.st_uid) +
           "), mode " + mode;
}

ToolResult callHelper(DemoRun& run, const std::string& selector,
                      const std::vector<std::string>& args, int replyValues) {
    std::vector<std::string> full = asInstallDaemon(kHelperEntitlement);
    full.insert(full.end(), {"call", kHelperService, selector});
    for (const auto& arg : args)
        full.insert(full.end(), {"--arg", arg});
    full.insert(full.end(), {"--reply-values", std::to_string(replyValues)});
    return run.run("tubectl", full);
}

bool stage(DemoRun& run) {
    if (!write(run, std::string(kIncomingItem) + "/Info.plist",
               "<plist version=\"1.0\"><dict/></plist>\n") ||
        !write(run, std::string(kMobile) + "/Library/Berthkit/state.plist", "old state\n") ||
        !write(run, std::string(kMobile) + "/Library/Logs/Berthkit/stowd.log.0", "old log\n"))
        return false;
    auto staged = callHelper(run, "stageItemAtURL:completion:", {run.hostPath(kIncomingItem)}, 2);
    auto reply = callReply(staged);
    if (!staged.ok() || reply.size() != 2)
        return run.failed("Bundlewright did not stage the item", staged);
    const std::string path = plainText(reply[0]);
    if (path == "(null)")
        return run.fail("Bundlewright did not stage the item: " + errorIn(reply[1]));
    run.say("svcmgr started Bundlewright as root for the install daemon's first request (tubectl "
            "signed as it); it staged Fixture.app for the install daemon's user, " +
            ownerText(path) + ":");
    run.say("  " + run.shown(path));
    return true;
}

bool migrate(DemoRun& run) {
    auto migrated = callHelper(run, "migrateMobileContentWithCompletion:", {}, 1);
    auto reply = callReply(migrated);
    if (!migrated.ok() || reply.empty())
        return run.failed("Bundlewright did not migrate the install daemon's data", migrated);
    if (auto error = errorIn(reply[0]); !error.empty())
        return run.fail("Bundlewright did not migrate the install daemon's data: " + error);
    auto marker = platform::readPropertyListFile(run.hostPath(kMigrationMarker));
    if (!marker || !marker->isDictionary())
        return run.fail(std::string("the migration left no marker at ") + kMigrationMarker);
    run.detail("-- " + std::string(kMigrationMarker) + "\n" +
               fileText(run.hostPath(kMigrationMarker)));
    const std::string helperLog = findUnder(run, "/private/var/containers", "/berthkit_helper.log");
    const std::string log = fileText(helperLog);
    run.detail("-- " + run.shown(helperLog) + "\n" + run.shown(log));
    run.say("it moved the install daemon's old data and logs out of the mobile user's home (" +
            std::to_string(linesWith(log, "Moving ").size()) + " moves), wrote " +
            fs::path(kMigrationMarker).filename().string() + " (build " +
            stringAt(marker->asDictionary(), "ZEHMigrationVersionNumber") +
            ") and keeps its log in the system group container crated made:");
    run.say("  " + abridged(run.shown(helperLog)));
    return true;
}

// Hands the directory and those above it up to the mobile folder to the mobile user.
bool giveToMobileUser(DemoRun& run, const std::string& hostPath, bool recursive) {
    std::error_code ec;
    std::vector<fs::path> paths{hostPath};
    if (recursive)
        for (const auto& entry : fs::recursive_directory_iterator(hostPath, ec))
            paths.push_back(entry.path());
    for (const auto& path : paths)
        if (::chown(path.c_str(), kMobileUser, kMobileUser) != 0)
            return run.fail("cannot hand " + run.shown(path.string()) +
                            " to the mobile user (501): " + std::strerror(errno));
    return true;
}

bool snapshot(DemoRun& run) {
    const std::string snapshots =
        run.hostPath(std::string(kMobile) + "/Library/Caches/com.velbin.Berthkit.Snapshots");
    std::error_code ec;
    fs::create_directories(snapshots, ec);
    if (!giveToMobileUser(run, snapshots, false) ||
        !giveToMobileUser(run, fs::path(snapshots).parent_path().string(), false))
        return false;
    const std::string target = snapshots + "/" + kAppBundleID;
    fs::remove_all(target, ec);
    auto made = callHelper(run,
                           "createAppSnapshotWithBundleID:snapshotToURL:onlyV1AppIfPresent:"
                           "placeholderOnly:completion:",
                           {kAppBundleID, target, "false", "true"}, 2);
    auto reply = callReply(made);
    if (!made.ok() || reply.size() != 2)
        return run.failed("Bundlewright did not answer the snapshot request", made);
    if (fs::exists(target, ec)) {
        run.say("a placeholder snapshot of " + std::string(kAppBundleID) + " was made at " +
                run.shown(target));
        return true;
    }
    const std::string error = errorIn(reply[1]);
    run.say("a snapshot of the watch app " + std::string(kAppBundleID) +
            ", asked as the mobile user, was refused at once with " +
            (error.empty() ? std::string("without an error") : error));
    return true;
}

bool safeHarbor(DemoRun& run) {
    const std::string source =
        std::string(kMobile) + "/Library/Caches/com.velbin.Berthkit.SafeHarbors/com.example.gone";
    std::error_code ec;
    fs::remove_all(run.hostPath(source), ec);
    fs::create_directories(run.hostPath(source + "/Container/Documents"), ec);
    if (!write(run, source + "/Info/Info.plist",
               "<plist version=\"1.0\"><dict><key>BQBundleIdentifier</key><string>com.example.gone"
               "</string></dict></plist>\n") ||
        !write(run, source + "/Container/Documents/notes.txt", "the app's notes\n") ||
        !giveToMobileUser(run, fs::path(run.hostPath(source)).parent_path().string(), true))
        return false;
    auto harbored = callHelper(
        run, "createSafeHarborWithIdentifier:containerType:andMigrateDataFrom:completion:",
        {"com.example.gone", "2", run.hostPath(source)}, 1);
    auto reply = callReply(harbored);
    if (!harbored.ok() || reply.empty())
        return run.failed("Bundlewright did not make the safe harbor", harbored);
    if (auto error = errorIn(reply[0]); !error.empty())
        return run.fail("Bundlewright did not make the safe harbor: " + error);
    run.say(
        "a safe harbor for com.example.gone (its bundle gone) took its source directory's data; "
        "the source is " +
        std::string(fs::exists(run.hostPath(source), ec) ? "still there" : "gone now"));
    return true;
}

// The harbor as the installer library sees it: crated's live data container of the mobile
// user, marked with the source's Info.plist.
bool harborInCrated(DemoRun& run) {
    std::vector<std::string> args = asInstallDaemon(kContainerEntitlement);
    args.insert(args.end(), {"send", "com.velbin.crated", "--uint", "ContainerClass=2", "--uint",
                             "UserID=501", "--string", "Identifier=com.example.gone"});
    auto lookUp = args;
    lookUp.insert(lookUp.end(), {"--uint", "Command=0", "--set", "CreateIfNecessary=false"});
    auto found = run.run("tubectl", lookUp);
    auto replies = dictionariesIn(found.out);
    if (!found.ok() || replies.empty() || stringAt(replies.front(), "ReplyPath").empty())
        return run.failed("crated does not have the safe harbor's container", found);
    const std::string path = stringAt(replies.front(), "ReplyPath");
    auto mark = args;
    mark.insert(mark.end(),
                {"--uint", "Command=6", "--uuid", "UUID=" + stringAt(replies.front(), "ReplyUUID"),
                 "--string", "Key=com.velbin.Hullkeeper.SafeHarborInfo"});
    auto marked = run.run("tubectl", mark);
    auto info = dictionariesIn(marked.out);
    const auto value =
        info.empty() ? platform::Dictionary()
                     : platform::getOr<platform::Dictionary>(info.front(), "ReplyInfoValue", {});
    std::string contents;
    for (const auto& file : filesUnder(path))
        contents += file + "\n";
    run.detail("-- the container's files\n" + contents);
    std::error_code ec;
    const bool notes = fs::exists(path + "/Documents/notes.txt", ec);
    run.say("crated keeps it as the mobile user's data container" +
            std::string(notes ? ", holding Documents/notes.txt and" : ",") +
            " marked with the source's Info.plist " + plainText(platform::Value(value)) + ":");
    run.say("  " + abridged(run.shown(path)));
    return true;
}

} // namespace

bool helperStep(DemoRun& run) {
    return stage(run) && migrate(run);
}

bool mobileHelperStep(DemoRun& run) {
    return snapshot(run) && safeHarbor(run) && harborInCrated(run);
}

} // namespace watch::demo
