/*
 * Holds the scenario as one ordered table and runs a single step of it by name. runDemoStep()
 * finds the row, opens a DemoRun on the root and log it was given, prints the heading and calls
 * the row's function, then turns the returned bool into an exit status. Each call builds its own
 * DemoRun, so a step inherits no counters, failure text or open processes from an earlier one
 * through it; what lasts between steps is what they leave under the root and in the log.
 */
#include "tools/watch/demo/DemoSteps.h"

#include "tools/watch/demo/ActivitySteps.h"
#include "tools/watch/demo/BootSteps.h"
#include "tools/watch/demo/CalendarSteps.h"
#include "tools/watch/demo/ConsentSteps.h"
#include "tools/watch/demo/ContainerSteps.h"
#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/HelperSteps.h"
#include "tools/watch/demo/HostPluginSteps.h"
#include "tools/watch/demo/HousekeepingSteps.h"
#include "tools/watch/demo/InstallSteps.h"
#include "tools/watch/demo/MigrationSteps.h"
#include "tools/watch/demo/ObserverSteps.h"
#include "tools/watch/demo/PhoneLinkSteps.h"
#include "tools/watch/demo/PhotoSteps.h"
#include "tools/watch/demo/PurgeSteps.h"
#include "tools/watch/demo/RoadSteps.h"
#include "tools/watch/demo/SongvaultBackupSteps.h"
#include "tools/watch/demo/SongvaultDesktopSyncSteps.h"
#include "tools/watch/demo/SongvaultOperationSteps.h"
#include "tools/watch/demo/SongvaultPurchaseSteps.h"
#include "tools/watch/demo/SongvaultPurgeSteps.h"
#include "tools/watch/demo/SongvaultSteps.h"
#include "tools/watch/demo/SongvaultSyncSteps.h"
#include "tools/watch/demo/TetherSteps.h"
#include "tools/watch/demo/WorldClockSteps.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace watch::demo {

namespace {

// Each row gives the name typed on the command line, the heading printed above the step's output,
// and the function to call. The order matters because demoSteps() hands the rows out as they
// stand, and some steps build on earlier ones: "observer-delta" is a session after the install, so
// it comes behind "install", and "pulsewell-setup" comes behind "ringdial-setup". A new step goes
// where the state it needs already exists, under a name no other row has.
constexpr DemoStep kSteps[] = {
    {"restore", "Restore a fresh watch", restoreStep},
    {"boot", "Boot it", bootStep},
    {"layout", "Device root layout", layoutStep},
    {"answers", "Device information answers", answersStep},
    {"up", "Kernel stand-in, notification hub and service manager", upStep},
    {"boot-tasks", "Service manager: boot tasks, then the daemons", bootTasksStep},
    {"keybags", "Lock state and keybag files", keybagsStep},
    {"container", "Container manager: the first app's data container, and the kernel's upcall",
     containerStep},
    {"sessions", "The user sessions of the booted watch", sessionsStep},
    {"phone-link", "The phone link: pairing, a message, a file and a delta session", phoneLinkStep},
    {"observer", "Registry observer: the plug-in host and a first, full session", observerStep},
    {"helper", "Install helper: staging an item and migrating the install daemon's old data",
     helperStep},
    {"install", "The phone installs the fixture watch app through wareferryd", installStep},
    {"sync", "The phone syncs with wareferryd: reunion sync, profile install and list", syncStep},
    {"app-list", "The installed-app list told to the phone, and the application-manager service",
     appListStep},
    {"observer-delta", "Registry observer: a delta session after the install", observerDeltaStep},
    {"mobile-helper", "Install helper: a watch-app snapshot and a safe harbor, as the mobile user",
     mobileHelperStep},
    {"tether-session",
     "Connectivity daemon: a watch app's session, the phone's request and the state dump",
     tetherSessionStep},
    {"tether-content",
     "Connectivity daemon: content kept for an app that is not running, its wake-up, then the "
     "app reads it",
     tetherContentStep},
    {"consent", "Consent: the first app asks for the camera, the phone overrules", consentStep},
    {"calendar", "Calendar: the phone's sessions reach the watch's calendar through agendamirrord",
     calendarStep},
    {"media-library", "Media library: songvaultd on demand, validation, a transaction and the lock",
     songvaultStep},
    {"media-operations",
     "Media library: a property update and a playlist removal, with the rows before and after",
     songvaultOperationStep},
    {"media-sync",
     "Media library: a sync stream of 50 tracks and 3 playlists through a pipe, its progress "
     "and revisions",
     songvaultSyncStep},
    {"media-purchases",
     "Media library: the purchase history's payload files, 20 tracks and a playlist, imported",
     songvaultPurchaseStep},
    {"desktop-sync",
     "Media library: a desktop sync's operation files and a cloud-id mapping for its tracks",
     songvaultDesktopSyncStep},
    {"media-backup", "Media library: a backup of the device's library and the archives then held",
     songvaultBackupStep},
    {"media-purge",
     "Media library: the purge service asks songvaultd what its library and Hearthcast caches "
     "could free",
     songvaultPurgeStep},
    {"first-unlock",
     "Connectivity daemon: the first-unlock exchange and the paired-sync announcement",
     firstUnlockStep},
    {"road", "One app's road: from the phone's transfer to the registry observer's delta session",
     roadStep},
    {"chorewheel",
     "Storage housekeeping: Chorewheel's daily activity sends the data volume's "
     "file-system statistics",
     chorewheelStep},
    {"hoardtrim", "Storage housekeeping: the purge service has Hoardtrim free app caches",
     hoardtrimStep},
    {"stillforge",
     "Photo derivatives: skyshot has Stillforge resize a 12 MP photo to 3 MP and make a "
     "clip's poster frame",
     photoDerivativeStep},
    {"datebook",
     "Accounts host: Datebook is asked about a CalDAV account while the local store holds events",
     datebookStep},
    {"cuecard", "Assistant host: Cuecard turns subtitles on", cuecardStep},
    {"speakslate", "Accessibility host: Speakslate reads a sample bulletin view's elements",
     speakslateStep},
    {"meridians",
     "World clock: Meridians shows four cities picked from outside, its snapshot and a city page",
     meridiansStep},
    {"pulsewell",
     "Health-daemon host: Pulsewell is loaded, and before set-up its gate drops a stand reminder",
     pulsewellStep},
    {"ringdial-setup",
     "Activity app: a new wearer goes through Ringdial's getting started to the rings",
     ringdialSetUpStep},
    {"pulsewell-setup",
     "Health-daemon host: after set-up a stand reminder reaches the notifier; the weekly-goal "
     "notification posts the weekly-summary first peekcard",
     pulsewellAfterSetUpStep},
    {"ringdial",
     "Activity app: Ringdial shows a walker's rings, opens to the steps tile, raises the move "
     "goal and shows the week",
     ringdialStep},
    {"ringfeed",
     "Bulletin host: Ringfeed posts a move-ring progress bulletin, cleared for its response",
     ringfeedStep},
    {"migration",
     "Data migration: a software update, then carryover runs the plug-ins for the new build",
     migrationStep},
};

} // namespace

// The span points straight into kSteps, which has static storage, so callers may keep it for as
// long as the program runs.
std::span<const DemoStep> demoSteps() {
    return kSteps;
}

int runDemoStep(const std::string& name, const std::string& root, const std::string& logPath,
                bool verbose) {
    const DemoStep* step = nullptr;
    // `name` is a std::string, so this compares characters, not pointers, and the match must be
    // exact, case included. The loop does not stop at a match: if two rows had the same name, the
    // later one would run and the earlier could not be reached.
    for (const auto& s : kSteps)
        if (name == s.name)
            step = &s;
    // An unknown name is turned away before a DemoRun exists, so a mistyped step creates no log
    // file or directory. Its status, 2, lets a caller tell it from a step that ran and failed,
    // which gives 1.
    if (!step) {
        std::fprintf(stderr, "watch: there is no step \"%s\" (see watch --help for the steps)\n",
                     name.c_str());
        return 2;
    }
    // Constructing the run opens the log, and its destructor closes it on each return below.
    DemoRun run(root, logPath, verbose);
    // Without a log the step is not started at all, because the details of a failure would have
    // nowhere to go.
    if (!run.logging()) {
        std::fprintf(stderr, "watch: the step \"%s\" cannot keep its output in %s: %s\n",
                     step->name, logPath.c_str(), std::strerror(errno));
        return 1;
    }
    run.heading(step->heading);
    // The step reports its outcome only through this bool. Before it returns false it should have
    // called fail() or failed(), since the message below takes its reason from failure(), which is
    // empty until then.
    if (step->run(run))
        return 0;
    // heading() leaves its text in the stdout buffer, and standard error is not held back in the
    // same way. Flushing first keeps the summary ahead of the failure message when both go to the
    // same place.
    std::fflush(stdout);
    // The format supplies the full stop after the reason, so sentences given to fail() should end
    // without one. A reason of "cannot boot: it exited with status 3" comes out as "failed: cannot
    // boot: it exited with status 3. Its full output is in" and the log's path.
    std::fprintf(stderr, "watch: the step \"%s\" failed: %s. Its full output is in %s.\n",
                 step->name, run.failure().c_str(), logPath.c_str());
    return 1;
}

} // namespace watch::demo
