/*
 * Carries out the watch tool's commands on a device root, a folder that stands for the watch's
 * file system. restore, boot and update rewrite that folder and first refuse if something runs on
 * it; the others report on it. Platform calls that take no root depend on setDeviceRoot(), which
 * the commands using them call before anything else. Errors go to stderr through failed() or
 * refused(), whose result is the exit status, and the first error ends a command that writes.
 */
#include "tools/watch/WatchCommands.h"
#include "worldclock/launch/MRDInstall.h"

#include "activity/app/launch/RGInstall.h"
#include "appinstall/launch/FRYServiceDefinition.h"
#include "appregistry/launch/RostersentryServiceDefinition.h"
#include "calendarsync/launch/JAVServiceDefinition.h"
#include "connectivity/launch/TQDServiceDefinition.h"
#include "consent/launch/PRVServiceDefinition.h"
#include "containers/launch/QRVServiceDefinition.h"
#include "housekeeping/launch/ChorewheelServiceDefinition.h"
#include "housekeeping/launch/HTServiceDefinition.h"
#include "installhelper/launch/ZEHServiceDefinition.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/keystore/LVKeyBagFiles.h"
#include "keybag/keystore/LVSecureSave.h"
#include "keybag/launch/LVServiceDefinition.h"
#include "migrator/launch/CarryoverServiceDefinition.h"
#include "photoderivatives/launch/STFServiceDefinition.h"
#include "platform/activityscheduler/TASInstall.h"
#include "platform/activityscheduler/TASSubmissionLog.h"
#include "platform/appstate/AlternateSystemAppsInstall.h"
#include "platform/codesign/PlatformKey.h"
#include "platform/crashreport/FaultnoteInstall.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/Hex.h"
#include "platform/foundation/PropertyList.h"
#include "platform/hearthcast/HZInstall.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/jqv/TrustStore.h"
#include "platform/kronlet/KTCityDatabaseInstall.h"
#include "platform/migration/KQEnvironment.h"
#include "platform/migration/KQPluginWrapperInstall.h"
#include "platform/pluginhost/launch/StandInHostsInstall.h"
#include "platform/purge/HoardpurgeInstall.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/svcmgr/LocalSocket.h"
#include "platform/tube/ExtensionSDK.h"
#include "platform/tube/ServiceSocket.h"
#include "platform/volumetools/VolumeTools.h"
#include "songlibrary/Daemon/launch/SVDServiceDefinition.h"
#include "tools/watch/RestoreKeybag.h"
#include "tools/watch/RootChecks.h"
#include "workspace/launch/WSServiceDefinition.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace watch {

// Strings quoted and booleans in words, so an empty string or a flag reads plainly.
static std::string answerText(const platform::Value& value) {
    if (value.isString())
        return "\"" + value.asString() + "\"";
    if (value.isBool())
        return value.asBool() ? "true" : "false";
    return value.description();
}

// As long as svcmgr gives a kernel that starts with the watch.
constexpr auto kKernelPatience = std::chrono::seconds(30);

// For a platform call that gave an Error; refused() is for a condition the tool itself found
// before acting. Both return 1, so a caller can write `return failed(...)`.
static int failed(const char* what, const platform::Error& error) {
    std::fprintf(stderr, "watch: %s failed: %s\n", what, error.localizedDescription().c_str());
    return 1;
}

static int refused(const char* command, const std::string& sentence) {
    std::fprintf(stderr, "watch: %s: %s\n", command, sentence.c_str());
    return 1;
}

// Nothing may run on a root whose files a restore or a boot rewrites.
static int refusedWhileUp(const char* command, const std::string& root) {
    // The answer is 0 when nothing runs, which lets callers write `if (int status = ...) return
    // status;`. The text from whatRunsOn() goes into the message, so the user sees what to take
    // down.
    const std::string running = whatRunsOn(root);
    if (running.empty())
        return 0;
    return refused(command, "the watch under " + root + " is up (" + running +
                                "); take it down first with `watch down " + root + "`");
}

// The daemons reach the root as the device's own users, not as the one who restores it.
static int refusedUnreachable(const std::string& root) {
    // An empty string means the device's users can enter the folders on the way. Otherwise the
    // string is the folder that stops them, and the message gives the chmod for that one; after it
    // is opened, a further run may name another.
    const std::string folder = folderDeviceUsersCannotEnter(root);
    if (folder.empty())
        return 0;
    return refused("restore", "the device's own users (the install helper, the mobile user) "
                              "cannot enter " +
                                  folder + ", so its daemons could not reach " + root +
                                  "; choose a root below folders anyone may enter (./run "
                                  "makes one under /var/tmp) or let them through with chmod o+x " +
                                  folder);
}

// Builds a root from nothing, one step at a time. Each step has its own message, so the first
// failure tells which part is absent; the command then stops with status 1 and leaves the earlier
// steps' work in place. Root is passed to each installer directly, and setDeviceRoot() is not
// called here.
int restore(const std::string& root) {
    if (int status = refusedWhileUp("restore", root))
        return status;
    // Asked before anything is written, so a root in a closed folder is refused without creating
    // it.
    if (int status = refusedUnreachable(root))
        return status;
    // Has to come before the installers, which put their parts into the tree made here. The status
    // variable lives only inside its if, so each step can reuse the name.
    if (auto status = platform::createFreshDeviceRoot(root); !status)
        return failed("restore", status.error());
    if (int status = refusedUnreachable(root)) // folders made with a narrow umask
        return status;
    if (auto status = platform::codesign::installPublicKey(root, WATCH_PLATFORM_PUBKEY); !status)
        return failed("restore of the platform public key", status.error());
    if (auto status = restoreSystemKeybag(root); !status)
        return failed("restore of the system keybag", status.error());
    if (auto status = crated::QRVInstallServiceDefinition(root); !status)
        return failed("restore of the container manager's service definition", status.error());
    if (auto status = lockvaultd::LVInstallServiceDefinition(root); !status)
        return failed("restore of the keybag daemon's service definition", status.error());
    if (auto status = lockvaultd::LVInstallEarlyBootDefinition(root); !status)
        return failed("restore of the keybag early-boot pass's definition", status.error());
    if (auto status = hopd::HOPInstallServiceDefinition(root); !status)
        return failed("restore of the phone link's service definition", status.error());
    if (auto status = installhelper::ZEHInstallServiceDefinition(root); !status)
        return failed("restore of the install helper's service definition", status.error());
    if (auto status = grantd::PRVInstallServiceDefinition(root); !status)
        return failed("restore of the consent daemon's service definition", status.error());
    if (auto status = workspaced::WSInstallServiceDefinition(root); !status)
        return failed("restore of the application registry's service definition", status.error());
    if (auto status = appinstall::FRYInstallServiceDefinition(root); !status)
        return failed("restore of the app install conduit's service definition", status.error());
    if (auto status = tetherd::TQDInstallServiceDefinition(root); !status)
        return failed("restore of the connectivity daemon's service definition", status.error());
    if (auto status = appregistry::RostersentryInstallServiceDefinition(root); !status)
        return failed("restore of the registry observer's service definition", status.error());
    if (auto status = agendamirrord::JAVInstallServiceDefinition(root); !status)
        return failed("restore of the calendar sync daemon's service definition", status.error());
    if (auto status = chorewheel::ChorewheelInstallServiceDefinition(root); !status)
        return failed("restore of the file-system statistics collector's service definition",
                      status.error());
    if (auto status = carryover::CarryoverInstallServiceDefinition(root); !status)
        return failed("restore of the data migrator's service definition", status.error());
    if (auto status = platform::pluginhost::installStandInHosts(root); !status)
        return failed("restore of the plug-in hosts' service definitions", status.error());
    if (auto status = songvaultd::SVDInstallServiceDefinition(root); !status)
        return failed("restore of the media library daemon's service definition", status.error());
    if (auto status = stillforge::STFInstallServiceDefinition(root); !status)
        return failed("restore of the photo derivative service's definition", status.error());
    if (auto status = hoardtrim::HTInstallServiceDefinition(root); !status)
        return failed("restore of the purge helper's service definition", status.error());
    if (auto status = platform::tube::installExtensionPoints(root); !status)
        return failed("restore of the extension points", status.error());
    if (auto status = platform::volumetools::installVolumeTools(root); !status)
        return failed("restore of the volume tools", status.error());
    if (auto status = platform::activityscheduler::installActivityScheduler(root); !status)
        return failed("restore of the activity scheduler", status.error());
    if (auto status = platform::crashreport::installFaultnote(root); !status)
        return failed("restore of the crash-report library", status.error());
    if (auto status = platform::migration::installMigrationPluginWrapper(root); !status)
        return failed("restore of the migration plug-in wrapper", status.error());
    if (auto status = platform::appstate::installAlternateSystemApps(root); !status)
        return failed("restore of the alternate system apps", status.error());
    if (auto status = platform::hearthcast::installHearthcast(root); !status)
        return failed("restore of the Hearthcast module", status.error());
    if (auto status = platform::purge::installHoardpurge(root); !status)
        return failed("restore of the purge service library", status.error());
    if (auto status = platform::kronlet::installCityDatabase(root); !status)
        return failed("restore of the city database", status.error());
    if (auto status = meridians::installMeridians(root); !status)
        return failed("restore of the world clock app", status.error());
    if (auto status = ringdial::installRingdial(root); !status)
        return failed("restore of the activity app", status.error());
    if (auto status = platform::jqv::installPlatformRootCertificate(root, VELBIN_JQV_PLATFORM_ROOT);
        !status)
        return failed("restore of the platform root certificate", status.error());
    // Printed after the last step has succeeded, so this line on stdout means the root is
    // complete.
    std::printf("restored a device root at %s, with its system keybag and the platform public "
                "key\n",
                root.c_str());
    return 0;
}

int boot(const std::string& root) {
    if (int status = refusedWhileUp("boot", root))
        return status;
    // The count and session id below are read after this call, so the printed line describes the
    // boot just made and not the one before.
    if (auto status = platform::simulateBoot(root); !status)
        return failed("boot", status.error());
    std::printf("boot %lld, session %s\n", static_cast<long long>(platform::bootCount(root)),
                platform::bootSessionUuid(root).c_str());
    return 0;
}

// "b100" -> "b101"; a version without a number at its end gets "1" added.
static std::string nextBuildVersion(const std::string& build) {
    // Walks back from the end to the first character of the trailing number: for "b100" digits
    // goes from 4 to 1, which leaves the prefix "b" and the number 100.
    size_t digits = build.size();
    // The cast is needed because isdigit takes an unsigned char value; a plain char above 127 may
    // be negative, which is undefined there.
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(build[digits - 1])))
        --digits;
    // Covers no trailing digits ("beta" gives "beta1", an empty string gives "1") and more than
    // nine of them ("b1234567890" gives "b12345678901"). At most nine digits reach stoll, so
    // neither the conversion nor the + 1 can overflow.
    if (digits == build.size() || build.size() - digits > 9)
        return build + "1";
    return build.substr(0, digits) + std::to_string(std::stoll(build.substr(digits)) + 1);
}

// Works in a fixed order: read the old build, store the new one, write the migration context,
// boot. The boot comes last so that it starts from a root that already holds the new build and the
// reason for it.
int update(const std::string& root) {
    if (int status = refusedWhileUp("update", root))
        return status;
    // copyAllAnswers() takes no root and works on the process's device root, while writeAnswers()
    // is given the root directly; both must mean the same folder.
    platform::setDeviceRoot(root);
    const platform::Dictionary answers = platform::devinfo::copyAllAnswers();
    // A root whose answers hold no BuildVersion counts as "b100" and is therefore updated to
    // "b101".
    const std::string from = platform::getOr<std::string>(answers, "BuildVersion", "b100");
    const std::string to = nextBuildVersion(from);
    if (auto status = platform::devinfo::writeAnswers(root, {{"BuildVersion", to}}); !status)
        return failed("update of the build version", status.error());
    const std::string reason = "Software update from " + from + " to " + to;
    // Joined without a separator, so the slash between the two has to come from the constant or
    // from the end of root.
    const std::string context = root + platform::migration::kKQMigrationContextPath;
    std::error_code ec;
    // The error code is not looked at; the status of the write that follows decides whether the
    // update goes on.
    std::filesystem::create_directories(std::filesystem::path(context).parent_path(), ec);
    if (auto status = platform::writePropertyListFile(
            context, platform::Dictionary{{"Reason", reason}}, platform::PropertyListFormat::Xml);
        !status)
        return failed("update's migration context", status.error());
    std::printf("updated the build from %s to %s; the migration context says \"%s\"\n",
                from.c_str(), to.c_str(), reason.c_str());
    // boot() asks again whether something runs on the root, so a watch brought up in the meantime
    // stops the update here, with the new build and the context already written.
    return boot(root);
}

int layout(const std::string& root) {
    // fputs prints the text as it stands; as a printf format, a percent sign in a path would be
    // read as a conversion.
    std::fputs(platform::describeDeviceRoot(root).c_str(), stdout);
    return 0;
}

// Prints one line for each submission, its fields as key=value with spaces between. A string
// "sync" under Name and an array of "a" and "b" under Tags give "Name=sync Tags=[a,b]".
int activities(const std::string& root) {
    platform::setDeviceRoot(root);
    auto submitted = platform::activityscheduler::TASSubmissionLog::submissions();
    if (submitted.empty())
        std::printf("no activity submitted\n");
    for (const auto& activity : submitted) {
        std::string text;
        for (const auto& [key, value] : activity) {
            std::string shown = value.isString() ? value.asString() : value.description();
            if (value.isArray()) {
                // Drops the description taken above, as an array is rebuilt from its items to show
                // strings in their bare form. An empty array ends as "[]", and an array inside an
                // array falls back to its description.
                shown.clear();
                for (const auto& item : value.asArray())
                    shown += (shown.empty() ? "" : ",") +
                             (item.isString() ? item.asString() : item.description());
                shown = "[" + shown + "]";
            }
            text += (text.empty() ? "" : " ") + key + "=" + shown;
        }
        std::printf("activity: %s\n", text.c_str());
    }
    return 0;
}

int answers(const std::string& root) {
    platform::setDeviceRoot(root);
    for (const auto& [key, value] : platform::devinfo::copyAllAnswers()) {
        std::printf("%s = %s\n", key.c_str(), answerText(value).c_str());
    }
    // Read by a call of its own and printed under the answers, as it does not come from
    // copyAllAnswers().
    std::printf("boot count = %lld\n", static_cast<long long>(platform::bootCount(root)));
    return 0;
}

// Bit 0 decides between locked and unlocked; the other two flags are independent and add their
// words in a fixed order. A word of 0 reads "unlocked", a word of 1 "locked".
static std::string lockStateText(uint32_t word) {
    std::string text = (word & 0x1) ? "locked" : "unlocked";
    if (word & lockvaultd::kJPKLockStateNoPasscode)
        text += ", no passcode";
    if (word & lockvaultd::kJPKLockStateUnlockedSinceBoot)
        text += ", unlocked since boot";
    return text;
}

// What a keybag file is: a secure wrapper (its locker and IV) or a plain property list.
static std::string keybagFileText(const std::string& hostPath) {
    auto plist = platform::readPropertyListFile(hostPath);
    if (!plist || !plist->isDictionary())
        return "not a property list";
    // The checks above come first because find() needs a dictionary. A wrapper must have both the
    // locker and an IV made of data; a dictionary without either one is reported as a plain bag.
    const platform::Value* locker = plist->find(lockvaultd::kLVWrapperWipeIdKey);
    const platform::Value* iv = plist->find(lockvaultd::kLVWrapperIVKey);
    if (!locker || !iv || !iv->isData())
        return "plain bag dictionary";
    const std::string hex = platform::hexString(iv->asData());
    // The fixed words and a locker of up to 16 hex digits take at most 46 characters, which leaves
    // 81 for the IV; snprintf cuts anything longer.
    char text[128];
    std::snprintf(text, sizeof(text), "secure wrapper, locker 0x%08llx, IV %s",
                  static_cast<unsigned long long>(locker->asUInt()), hex.c_str());
    return text;
}

// While the watch comes up the kernel may not answer yet: its socket is waited for on the
// platform clock, quietly, and only when something runs on the root at all.
static bool awaitKernel(const std::string& root) {
    // Without this test a root that is down would cost the whole wait before the answer false.
    if (whatRunsOn(root).empty())
        return false;
    const auto deadline = platform::Clock::deadline(kKernelPatience);
    // The kernel is asked before the deadline is looked at, so one that already serves gives true
    // without a sleep, and there is at least one attempt however late it is.
    while (!kernelServes(root)) {
        if (platform::Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Reports the live key store when a kernel serves the root, and the files in either case, since
// reading them needs no kernel. The kernel's absence is remembered and turned into status 1 after
// the listing.
int keybags(const std::string& root) {
    platform::setDeviceRoot(root);
    const bool kernel = awaitKernel(root);
    if (kernel) {
        int32_t handle = 0;
        DKReturn code = lockvaultd::jpk_get_bag_handle(lockvaultd::kJPKSystemBagHandle, &handle);
        uint32_t word = 0;
        // The lock state is asked for with the handle the first call filled in, so the order of
        // the two conditions matters: after a failed first call handle is still 0 and must not be
        // used.
        if (code == 0 && lockvaultd::jpk_get_lock_state(handle, &word) == 0)
            std::printf("key store: system bag loaded (handle %d), %s\n", handle,
                        lockStateText(word).c_str());
        else
            std::printf("key store: no system bag (0x%08x)\n", code);
    }
    // The path on the host, used to open and read. The lines printed below show the device's own
    // path, as the watch would name the file.
    std::string dir = platform::DevicePath(lockvaultd::kLVKeyBagDirectory);
    std::vector<std::string> names;
    // A directory that cannot be opened leaves names empty, and the listing is then simply absent.
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            // Leaves out "." and ".." along with other names that start with a dot.
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        }
        ::closedir(d);
    }
    // readdir gives names in no particular order; sorting keeps the output the same from run to
    // run.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        struct stat st {};
        std::string path = dir + "/" + name;
        ::stat(path.c_str(), &st);
        bool isFile = S_ISREG(st.st_mode);
        std::printf("%s/%s%s  %s\n", lockvaultd::kLVKeyBagDirectory, name.c_str(),
                    isFile ? "" : "/", isFile ? keybagFileText(path).c_str() : "directory");
    }
    // Goes to stderr, so the listing on stdout stays free of it.
    if (!kernel) {
        std::fprintf(stderr,
                     "watch: keybags: no kernel serves %s, so the key store could not be asked "
                     "(`watch up %s` starts one)\n",
                     root.c_str(), root.c_str());
        return 1;
    }
    return 0;
}

} // namespace watch
