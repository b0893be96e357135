/*
 * Runs a data migration from start to finish and answers questions about whether one is needed.
 * migrate() asks KQMigrationState if a run is due and then splits the work: a worker on the global
 * queue lists and runs the plug-ins, while the calling thread looks after the progress window and
 * waits. The two keep step through the numbered states of a Run, which also carries the result
 * back to the caller. Window changes are made on the main queue, so the calling thread must be
 * another one. Phase text, incidents and telemetry go to KQMigrationState, which also answers the
 * waiting clients.
 */
#include "migrator/KQMigrator.h"

#include "migrator/KQMigrationState.h"
#include "migrator/KQMigrationWatchdog.h"
#include "migrator/KQPluginSpecifier.h"
#include "migrator/KQPluginWhitelist.h"
#include "migrator/KQUserDataDisposition.h"
#include "migrator/MigratorAlternateAppDelegate.h"
#include "migrator/MonitorApp.h"
#include "platform/appstate/AlternateSystemAppsInstall.h"
#include "platform/cpumon/CpuMonitor.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/TimerSource.h"
#include "platform/keybagclient/KeybagClient.h"
#include "platform/keybagclient/KeybagSessionClient.h"
#include "platform/migration/KQEnvironmentCarryOver.h"
#include "platform/migration/KQLog.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/notify/Notify.h"
#include "platform/progresswindow/ZUIProgressWindow.h"

#include <atomic>
#include <chrono>
#include <map>
#include <string_view>
#include <unistd.h>

namespace carryover {

using platform::migration::KQPluginFileSystemRep;
using RepIndex = std::map<std::string, std::shared_ptr<const KQPluginFileSystemRep>>;

namespace {

constexpr std::string_view kBundleSuffix = ".migrator";

bool endsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The valid bundles by identifier; a later one of the same identifier wins.
RepIndex indexDirectory(const std::vector<std::shared_ptr<KQPluginFileSystemRep>>& reps) {
    RepIndex index;
    for (const auto& rep : reps) {
        const std::string& name = rep->name();
        bool ignored = true;
        // "Foo.migrator" gets through, while ".Foo.migrator" and "Foo.bundle" are just logged as
        // ignored. A bundle that has the right name but is invalid or lacks an identifier is
        // logged as an error as well.
        if (!name.starts_with(".") && endsWith(name, kBundleSuffix)) {
            if (rep->isBundleValid() && !rep->bundleIdentifier().empty()) {
                index[rep->bundleIdentifier()] = rep;
                ignored = false;
            } else {
                _KQLogFunc(3, "Error instantiating bundle for migration plugin %@", name);
            }
        }
        if (ignored)
            _KQLogFunc(7, "Ignoring plugin directory item: %@", name);
    }
    return index;
}

// Adds one plug-in for each specifier, in the order of the list, even when no bundle is found for
// it. With withRecords false the whole list is added without bundles, so its identifiers keep
// their place in the run.
void appendPlugins(std::vector<std::shared_ptr<RelocatekitPlugin>>& plugins,
                   const platform::Array& specifiers, const RepIndex& index, bool withRecords,
                   bool userAgnostic) {
    for (const platform::Value& value : specifiers) {
        const platform::Dictionary& specifier = value.asDictionary();
        std::string identifier = kqps_identifier(specifier);
        auto found = withRecords ? index.find(identifier) : index.end();
        auto plugin = std::make_shared<RelocatekitPlugin>(
            identifier, found != index.end() ? found->second : nullptr, userAgnostic);
        plugin->setTimeEstimate(kqps_estimate(specifier));
        plugin->setTimeout(kqps_timeout(specifier));
        plugins.push_back(std::move(plugin));
    }
}

} // namespace

KQMigratorEnvironment KQMigratorEnvironment::system() {
    using platform::migration::KQEnvironment;
    // The closures ask the environment at each call instead of keeping an answer, so a change of
    // session is noticed by the next listing.
    return {
        [] { return platform::migration::deviceModeIsMultiUser(KQEnvironment::sharedInstance()); },
        [] {
            return platform::migration::userSessionIsSigninPane(KQEnvironment::sharedInstance());
        }};
}

KQMigrator::KQMigrator(KQMigratorEnvironment environment) : environment_(std::move(environment)) {}

// Every run and test drops its window before it returns.
KQMigrator::~KQMigrator() = default;

// On a multi-user device the user agnostic plug-ins run just at the sign-in pane; on any other
// device they run every time, and the session is not asked about.
bool KQMigrator::shouldRunUserAgnosticPlugins(const KQMigratorEnvironment& environment) {
    if (!environment.deviceModeIsMultiUser())
        return true;
    return environment.userSessionIsSigninPane();
}

bool KQMigrator::hasPlugins() const {
    std::lock_guard lock(mutex_);
    return hasPlugins_;
}

// Blocks until _loadPlugins has published a listing, and returns at once if that has already
// happened. The predicate also covers spurious wake-ups.
void KQMigrator::waitUntilPluginsListed() {
    std::unique_lock lock(mutex_);
    listed_.wait(lock, [this] { return listingCondition_ == 1; });
}

std::vector<std::shared_ptr<RelocatekitPlugin>> KQMigrator::_loadPlugins() {
    auto reps = KQPluginFileSystemRep::allReps();
    {
        // A later listing only refreshes the flag: waiting for condition 0 again would wait
        // forever.
        std::lock_guard lock(mutex_);
        // Counts raw directory items, before names and bundles are checked, so the flag can be
        // true although no plug-in will run. It decides whether migrate() shows the window.
        hasPlugins_ = !reps.empty();
        listingCondition_ = 1;
    }
    listed_.notify_all();
    _KQLogFunc(7, "Found %@ items in migration plugin directory.",
               platform::Value(int64_t(reps.size())));

    const platform::Array& userAgnostic = KQPluginWhitelist::orderedUserAgnosticPluginSpecifiers();
    const platform::Array& userSpecific = KQPluginWhitelist::orderedUserSpecificPluginSpecifiers();
    bool runUserAgnostic = shouldRunUserAgnosticPlugins(environment_);
    if (runUserAgnostic)
        _KQLogFunc(6, "Will run user agnostic migration plugins");

    RepIndex index = indexDirectory(reps);
    std::vector<std::shared_ptr<RelocatekitPlugin>> plugins;
    plugins.reserve(userAgnostic.size() + userSpecific.size());
    // The order of these two calls is the order of the run: user agnostic plug-ins come before
    // user specific ones.
    appendPlugins(plugins, userAgnostic, index, runUserAgnostic, true);
    appendPlugins(plugins, userSpecific, index, true, false);

    int64_t gathered = 0;
    for (const auto& plugin : plugins) {
        if (plugin->existsAndShouldRun())
            ++gathered;
        else
            plugin->setTimeEstimate(0);
    }
    _KQLogFunc(7, "Gathered %@ migration plugins", platform::Value(gathered));
    return plugins;
}

} // namespace carryover

namespace carryover {

using platform::Value;
using platform::dispatch::mainQueue;
using platform::migration::KQEnvironment;
using namespace std::chrono_literals;

namespace {

// Wall-clock seconds with their fraction, so the difference of two readings is a duration: 250 ms
// apart gives 0.25.
double absoluteNow() {
    return std::chrono::duration<double>(platform::Clock::wallNow().time_since_epoch()).count();
}

void setPhase(const std::optional<std::string>& phase) {
    KQMigrationState::sharedInstance().setMigrationPhaseDescription(phase);
}

} // namespace

// The handshake and the end of one run: made afresh for every run, so a second run or a
// listing on the same connection never meets an old state. Only the worker writes the result.
struct KQMigrator::Run {
    std::mutex mutex;
    std::condition_variable changed;
    // Goes up from 0. The worker sets 1 when the plug-ins are listed, the caller sets 2 when the
    // window question is settled, and the worker sets 3 when the progress estimate is ready and
    // plug-ins may start.
    int state = 0;
    bool hasPlugins = false;
    bool done = false;
    bool result = false;

    void advance(int to) {
        {
            std::lock_guard lock(mutex);
            state = to;
        }
        changed.notify_all();
    }
    void waitFor(int wanted) {
        std::unique_lock lock(mutex);
        // Compares with >= so that a side that arrives late is not stuck when the state has
        // already moved past the one it wants.
        changed.wait(lock, [&] { return state >= wanted; });
    }
    // Result and flag are set under one lock, so a waiter that sees done also sees the result that
    // goes with it.
    void finish(bool success) {
        {
            std::lock_guard lock(mutex);
            result = success;
            done = true;
        }
        changed.notify_all();
    }
    bool isDone() {
        std::lock_guard lock(mutex);
        return done;
    }
    bool waitDone() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done; });
        return result;
    }
};

// Blocks the caller for the whole run and the pause after it, but returns early when the client
// was answered at once or joined a run in progress. In that case its handler and completion are
// left to KQMigrationState.
void KQMigrator::migrate(bool checkNecessity, const std::optional<std::string>& lastRelevantPlugin,
                         std::shared_ptr<platform::tube::Connection> connection,
                         KQClientInvocation::ResultsHandler resultsHandler, Completion completion) {
    auto invocation = std::make_shared<KQClientInvocation>();
    invocation->checkNecessity = checkNecessity;
    invocation->connection = std::move(connection);
    invocation->earlyResultsPluginIdentifier = lastRelevantPlugin;
    invocation->resultsHandler = std::move(resultsHandler);
    invocation->completion = completion;

    auto& environment = KQEnvironment::sharedInstance();
    auto& state = KQMigrationState::sharedInstance();
    // Read once and handed to the worker, so the decision to migrate and the run itself work from
    // the same pair of versions.
    std::optional<std::string> buildVersion = environment.buildVersion();
    std::optional<std::string> lastBuildVersion = environment.lastBuildVersionPref();
    if (!state.shouldStartMigration(invocation, buildVersion, lastBuildVersion))
        return;

    state.willStartMigration();
    setPhase("Preparing to migrate");
    _KQLogFunc(6, "Starting data migration...");
    // sendMigrationResults calls the completions of queued clients, and this invocation is among
    // them. Clearing it here leaves the starter's completion to the end of this method, after the
    // window is gone.
    invocation->completion = nullptr;
    // Comes before the worker is started, so no plug-in runs until the keybag is loaded or the
    // device has been unlocked.
    _unlockKeyBagUseOfForceIsAuthorized();
    setPhase("Gathering plugins");

    auto run = std::make_shared<Run>();
    // The worker uses this object through a plain pointer. That holds because migrate() does not
    // return before waitDone(), and finish() is the last thing the worker does.
    platform::dispatch::globalQueue()->async([this, run, buildVersion, lastBuildVersion] {
        auto plugins = _loadPlugins();
        {
            std::lock_guard lock(run->mutex);
            run->hasPlugins = hasPlugins();
        }
        run->advance(1);
        bool success = _performMigrationUsingPlugins(plugins, buildVersion, lastBuildVersion, *run);
        KQEnvironment::sharedInstance().clearContext();
        run->finish(success);
    });

    run->waitFor(1);
    bool withWindow;
    {
        std::lock_guard lock(run->mutex);
        withWindow = run->hasPlugins;
    }
    if (!withWindow) {
        _KQLogFunc(6, "No plugins. Not showing the migration progress window.");
    } else {
        _KQLogFunc(6, "Showing migration progress window");
        showProgressWindow();
    }
    // The worker holds back its first plug-in until this step, so the window is already up when
    // the work begins.
    run->advance(2);
    // State 3 comes after the worker has reset progress_ with the total, so the timer below does
    // not read progress against an estimate left from an earlier run.
    run->waitFor(3);

    bool success;
    // A short run may be over by now, and then there is no need for the timer and the monitor app.
    if (withWindow && !run->isDone()) {
        waitWithProgressWindow(*run);
        success = run->waitDone();
    } else {
        success = run->waitDone();
    }
    if (withWindow)
        setProgressOnMainQueue(1.0f);

    setPhase("Notifying clients of completion");
    // Clients hear the result here, before the pause; the caller's own completion follows after
    // it.
    state.sendMigrationResults(success, environment.buildVersion());
    notify_post(kKQMigrationDidFinishNotification);
    _KQLogFunc(6, "Data migration complete; waiting 3 seconds.");
    platform::Clock::sleepFor(3s);
    if (progressWindow_ || withWindow)
        dropProgressWindow();
    if (completion)
        completion();
    // Cleared last, after which migrationPhaseDescription() falls back on the results just stored.
    setPhase(std::nullopt);
}

void KQMigrator::showProgressWindow() {
    // Synchronous, so the window exists by the time the caller goes on. Creating, changing and
    // releasing it on the main queue alone is what lets the blocks use it without a lock.
    mainQueue()->sync([this] {
        progressWindow_ = std::make_unique<ZUIProgressWindow>(5, kZUIDefaultContextLevel, 0);
        progressWindow_->setVisible(true);
        progressWindow_->setProgressValue(0.0f);
    });
}

void KQMigrator::setProgressOnMainQueue(float value) {
    mainQueue()->sync([this, value] {
        if (progressWindow_)
            progressWindow_->setProgressValue(value);
    });
}

void KQMigrator::dropProgressWindow() {
    mainQueue()->sync([this] {
        if (progressWindow_)
            progressWindow_->setVisible(false);
        progressWindow_.reset();
    });
}

void KQMigrator::_changeProgressWindowVisibility(bool visible) {
    // Does not wait, unlike its neighbours, so it can be called from a notification handler on any
    // thread. A request that arrives when the window is gone does nothing.
    mainQueue()->async([this, visible] {
        if (progressWindow_)
            progressWindow_->setVisible(visible);
    });
}

// The caller's wait for the worker: the window fed every 0.1 s, the visibility requests
// followed, the monitor app up.
void KQMigrator::waitWithProgressWindow(Run& run) {
    platform::dispatch::Semaphore finished;
    auto timer = platform::dispatch::TimerSource::create(mainQueue());
    auto remembered = std::make_shared<float>(0.0f);
    // Makes sure that the semaphore is signalled once, even if the handler is entered again after
    // the run is done.
    std::atomic<bool> signalled = false;
    // The timer is captured as a raw pointer, since a shared one would make the timer and its own
    // handler keep each other alive. The other references point into this frame, which must
    // therefore outlast the handler.
    timer->setEventHandler([this, &run, &finished, &signalled, timer_ = timer.get(), remembered] {
        if (run.isDone()) {
            if (!signalled.exchange(true)) {
                _KQLogFunc(6, "Migration progress complete! Signaling...");
                timer_->cancel();
                finished.signal();
            }
            return;
        }
        float value = currentProgress();
        // The window is touched just when the value has changed, not on every tick.
        if (value != *remembered) {
            if (progressWindow_)
                progressWindow_->setProgressValue(value);
            *remembered = value;
        }
    });
    timer->setTimer(0ns, 100ms, 100ms);

    auto& center = platform::notify::NotificationCenter::defaultCenter();
    auto token = center.addObserver(kKQMigratorChangeProgressWindowVisibilityNotification,
                                    [this](const platform::Dictionary& userInfo) {
                                        auto* visible = platform::get<Value>(
                                            userInfo, kKQMigratorProgressWindowVisibility);
                                        if (visible)
                                            _changeProgressWindowVisibility(visible->asBool());
                                    });
    auto monitor = std::make_shared<MonitorApp>();
    monitor->activate();

    timer->resume();
    _KQLogFunc(6, "Waiting for migration completion signal");
    // The signal comes from a handler on the main queue, so waiting here on that queue would never
    // end.
    finished.wait();
    _KQLogFunc(6, "Received migration completion signal");

    // The observer goes before the window is hidden, so no new visibility request is accepted from
    // it after this.
    center.removeObserver(token);
    // The handler refers to this frame: make sure it is not left running.
    mainQueue()->sync([timer] { timer->cancel(); });
    mainQueue()->sync([this] {
        if (progressWindow_)
            progressWindow_->setVisible(false);
    });
    monitor->terminate();
}

// Returns in one of three ways: the keybag loads, it does not load but the device has been
// unlocked since boot, or the user unlocks it on the screen brought up here. The last one blocks
// the migration until the delegate reports the unlock.
void KQMigrator::_unlockKeyBagUseOfForceIsAuthorized() {
    int loaded = QLVKeyBagKeyStashLoad();
    if (loaded == 0) {
        _KQLogFunc(6, "Keybag loaded successfully");
        return;
    }
    _KQLogFunc(6, "Unable to load keybag. Load result %d", loaded);
    if (QLVDeviceUnlockedSinceBoot() == 1)
        return;
    setPhase("Waiting for user unlock");
    _KQLogFunc(7, "We need to unlock the device. Bringing up the unlock screen...");
    platform::appstate::TRXAlternateSystemApp app(platform::appstate::kGatescreenBundleId);
    // Kept in a local shared pointer through the wait and detached from the app before it goes out
    // of scope.
    auto delegate = std::make_shared<MigratorAlternateAppDelegate>();
    app.setDelegate(delegate);
    app.activate();
    delegate->waitUntilGatescreenDidFinishUnlock();
    app.terminate();
    app.setDelegate(nullptr);
    _KQLogFunc(7, "Unlocked. Continuing...");
}

// The worker's part of a run. A plug-in that fails makes the result false but does not stop those
// after it, and an empty list counts as success.
bool KQMigrator::_performMigrationUsingPlugins(
    const std::vector<std::shared_ptr<RelocatekitPlugin>>& plugins,
    const std::optional<std::string>& buildVersion,
    const std::optional<std::string>& lastBuildVersion, Run& run) {
    if (plugins.empty()) {
        // The handshake has to be completed even with nothing to run, otherwise migrate() would
        // wait for state 3 for ever.
        run.waitFor(2);
        _KQLogFunc(6, "No plugins to run. Unlocking _conditionLock so the caller can carry on.");
        run.advance(3);
        return true;
    }
    auto disposition =
        KQUserDataDisposition::dictionaryWithBuildVersion(buildVersion, lastBuildVersion);
    // The plug-ins get a dictionary in any case, empty if there is no disposition; the optional
    // itself goes to the telemetry.
    platform::Dictionary context = disposition.value_or(platform::Dictionary());
    const std::string* reason = platform::get<std::string>(context, "Reason");
    if (reason)
        _KQLogFunc(6, "%@", *reason);
    else
        _KQLogFunc(6, "%@", "Migrating for unknown reason with " + buildVersion.value_or("(null)"));

    _KQLogFunc(6, "Plugins to be run:");
    for (const auto& plugin : plugins)
        if (plugin->existsAndShouldRun())
            _KQLogFunc(6, "\t%@", plugin->description());
    // Adds up the plug-ins that will run. The total is the base for the progress, the watchdog and
    // the CPU monitor.
    float total = 0;
    for (const auto& plugin : plugins) {
        if (!plugin->existsAndShouldRun())
            continue;
        _KQLogFunc(6, "%@ estimates a migration time of %g seconds", plugin->description(),
                   double(plugin->timeEstimate()));
        total += plugin->timeEstimate();
    }
    // One and a half times the estimate, cut to a whole number: a total of 40.5 gives 60.75 and so
    // 60. The defaults are put back after the last plug-in.
    platform::cpumon::proc_set_cpumon_params(::getpid(), 100, int(1.5 * double(total)));
    _KQLogFunc(6, "Total migration estimate is %g seconds", double(total));
    progress_.reset(total);
    run.waitFor(2);
    run.advance(3);

    // Lives in this frame, so its destructor cancels the timer even if the loop is left by an
    // exception.
    KQMigrationWatchdog watchdog(total);
    watchdog.resume();
    bool success = true;
    auto& state = KQMigrationState::sharedInstance();
    for (const auto& plugin : plugins) {
        if (plugin->existsAndShouldRun()) {
            setPhase("Running plugin " + plugin->description());
            // Set before the plug-in starts, so a stackshot taken while it hangs names the right
            // one.
            watchdog.setCurrentMigrationPluginDescription(plugin->description());
            double now = absoluteNow();
            progress_.noteStart(now);
            _KQLogFunc(5,
                       "migration start %f; estimate remaining %f; total %f; estimate for next "
                       "migrator %f",
                       now, double(progress_.estimatedTotalRemainingDuration()), double(total),
                       double(plugin->timeEstimate()));
            double started = absoluteNow();
            _KQLogFunc(5, "Beginning migration for %@; estimate is %g seconds",
                       plugin->description(), double(plugin->timeEstimate()));
            // A null incident means success; anything else describes the failure and is kept for
            // the report and the statistics.
            auto incident = plugin->performMigrationWithContext(Value(context));
            double elapsed = absoluteNow() - started;
            _KQLogFunc(5, "... completed migration for %@ (%g s) with success %d",
                       plugin->description(), elapsed, int(incident == nullptr));
            // A plug-in with a time-out counts as a fast one; the others are left out of that sum.
            if (plugin->timeout() > 0)
                state.addFastPluginDuration(elapsed);
            if (incident) {
                success = false;
                state.addMigrationIncident(incident);
            }
            // Takes off the estimate and not the time used, so what remains matches the plug-ins
            // still to come. With 40 s in total, a plug-in estimated at 10 s leaves 30 s even if
            // it took 25 s.
            progress_.subtractFromRemaining(plugin->timeEstimate());
            setPhase("Finished plugin " + plugin->description());
        }
        // Outside the condition above on purpose of order: a client waiting for a plug-in that is
        // skipped is released when its turn comes, instead of at the end of the run.
        state.sendEarlyResultsForPluginIdentifier(plugin->identifier());
    }
    // Stopped before the telemetry, so the time spent reporting cannot set off a stackshot.
    watchdog.cancel();
    platform::cpumon::proc_set_cpumon_defaults(::getpid());
    // No plug-in started: the run took no time.
    double start = progress_.migrationStartTime();
    state.reportTelemetry(start == 0 ? 0 : absoluteNow() - start, disposition);
    return success;
}

float KQMigrator::currentProgress() {
    return progress_.currentProgress(absoluteNow());
}

// Makes a fresh listing and hands over the descriptions of the plug-ins that would run, in running
// order. It calls the completion before returning, starts no migration, and also wakes
// waitUntilPluginsListed().
void KQMigrator::orderedPluginIdentifiers(
    const std::function<void(std::vector<std::string>)>& completion) {
    std::vector<std::string> descriptions;
    for (const auto& plugin : _loadPlugins())
        if (plugin->existsAndShouldRun())
            descriptions.push_back(plugin->description());
    completion(std::move(descriptions));
}

// Plays the progress window without migrating anything: the bar fills over a scaled 15 s, stays
// full for 3 s and is then taken down. It blocks its caller throughout, and the completion comes
// last.
void KQMigrator::testMigrationUI(bool progress, bool forceInvert, const Completion& completion) {
    _KQLogFunc(6, "Testing migration UI...");
    mainQueue()->sync([this, progress, forceInvert] {
        progressWindow_ = std::make_unique<ZUIProgressWindow>(progress, 3000.0, forceInvert);
        progressWindow_->setVisible(true);
        progressWindow_->setProgressValue(0.0f);
    });
    const auto length = platform::Clock::scaled(15s);
    const auto start = platform::Clock::now();
    float last = 0.0f;
    while (platform::Clock::now() - start < length) {
        platform::Clock::sleepFor(100ms);
        // The elapsed share of the length: with an unscaled 15 s, 3 s in gives 0.2. The last sleep
        // can overshoot the end, hence the cap at 1.
        float fraction = float(std::chrono::duration<double>(platform::Clock::now() - start) /
                               std::chrono::duration<double>(length));
        if (fraction > 1)
            fraction = 1;
        if (fraction != last) {
            setProgressOnMainQueue(fraction);
            last = fraction;
        }
    }
    setProgressOnMainQueue(1.0f);
    platform::Clock::sleepFor(3s);
    dropProgressWindow();
    completion();
}

void KQMigrator::forceMigrationOnNextReboot(const Completion& completion) {
    _KQLogFunc(6, "Forcing migration on next reboot...");
    auto& environment = KQEnvironment::sharedInstance();
    // Overwrites the recorded build and results with nothing. The recorded build is what
    // buildVersionRequiresMigration compares with the current one, so this is how the next check
    // is made to find a difference.
    environment.setLastMigrationPrefs(std::nullopt, Value());
    completion();
}

void KQMigrator::reportMigrationFailure() {
    // The presence of the marker is enough; a stored value of false also skips the report.
    if (!KQEnvironment::sharedInstance().continuousIntegrationMarkerPref().isNull()) {
        _KQLogFunc(6, "Skipping report of migration failure due to continuous integration "
                      "configuration");
        return;
    }
    KQMigrationState::sharedInstance().setNeedsMigrationFailureReport();
}

std::optional<std::string> KQMigrator::migrationPhaseDescription() const {
    return KQMigrationState::sharedInstance().migrationPhaseDescription();
}

// Applies the same rule as a run started with checkNecessity, but queues nobody and starts
// nothing.
bool KQMigrator::isMigrationNeeded(pid_t clientPid) const {
    auto& environment = KQEnvironment::sharedInstance();
    return KQMigrationState::buildVersionRequiresMigration(
        environment.buildVersion(), environment.lastBuildVersionPref(), clientPid);
}

uint64_t KQMigrator::userDataDisposition() const {
    auto& environment = KQEnvironment::sharedInstance();
    return KQUserDataDisposition::bitsOf(KQUserDataDisposition::dictionaryWithBuildVersion(
        environment.buildVersion(), environment.lastBuildVersionPref()));
}

// Empty both when there is no disposition and when the disposition does not name an earlier build.
std::optional<std::string> KQMigrator::previousBuildVersion() const {
    auto& environment = KQEnvironment::sharedInstance();
    auto disposition = KQUserDataDisposition::dictionaryWithBuildVersion(
        environment.buildVersion(), environment.lastBuildVersionPref());
    const std::string* previous =
        disposition ? platform::get<std::string>(*disposition, "previousBuildVersion") : nullptr;
    return previous ? std::optional<std::string>(*previous) : std::nullopt;
}

} // namespace carryover
