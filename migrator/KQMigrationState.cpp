/*
 * Keeps the shared account of a migration behind one recursive mutex, which lets a locked method
 * call another that locks. A run passes through shouldStartMigration and willStartMigration, then
 * collects incidents, durations and early results, reports telemetry and ends in
 * sendMigrationResults, which answers and empties the queue of waiting clients. A queue that is
 * not empty is what marks a run as in progress. A failure alert asked for during a run is held
 * back until that queue is empty, and the user's answer turns the incidents still held into a
 * report URL.
 */
#include "migrator/KQMigrationState.h"

#include "migrator/KQCarryOverMigrationStatistics.h"
#include "platform/dispatch/Queue.h"
#include "platform/metrics/MetricPost.h"
#include "platform/migration/KQEnvironment.h"
#include "platform/migration/KQLastMigrationResults.h"
#include "platform/migration/KQLog.h"
#include "platform/prefs/Preferences.h"
#include "platform/tube/Transaction.h"
#include "platform/usernotification/BQUserNotification.h"
#include "platform/workspace/RNApplicationWorkspace.h"

#include <cmath>
#include <ctime>
#include <functional>
#include <limits>

namespace carryover {

using platform::Value;
using platform::migration::KQEnvironment;

namespace {

// Begin and end must name the same transaction; it spans the time from showing the alert to
// opening the report URL.
constexpr const char* kAlertTransaction = "com.velbin.carryover.migrationFailureAlert";

Value pidValue(pid_t pid) {
    return Value(int64_t(pid));
}

// Drops the fraction and clamps to what the metric's field can hold: 12.9 gives 12, -3 gives 0,
// and 1e12 gives 4294967295. Converting a double that is out of range to an unsigned integer would
// be undefined behaviour.
uint32_t truncatedSeconds(double seconds) {
    // Written as a negation so that NaN, which fails every comparison, also ends up as 0.
    if (!(seconds > 0))
        return 0;
    if (seconds >= double(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return uint32_t(seconds);
}

// A missing key, or a value that is not a number, counts as false.
bool dispositionFlag(const platform::Dictionary& d, const char* key) {
    const Value* v = platform::get<Value>(d, key);
    return v && v->isNumber() && v->asBool();
}

// Local time in a form without spaces or colons, such as 2024-03-05-140709. That is 17 characters
// and a terminator, well inside the buffer; a longer format would need the size checked again,
// since strftime leaves the contents unspecified when the text does not fit.
std::string formattedDate(const platform::Date& date) {
    std::time_t t = std::time_t(date.unixSeconds());
    std::tm local{};
    localtime_r(&t, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
    return text;
}

// What a URL query may hold as it is.
std::string percentEncodedQuery(const std::string& text) {
    // The separators & and = are in this set because the function is given a whole query, already
    // joined. The percent sign is not, so a literal one becomes %25.
    static const std::string allowed = "!$&'()*+,;=:@/?-._~";
    std::string out;
    // The bytes are taken as unsigned, since std::isalnum is undefined for negative values other
    // than EOF. Each byte is encoded by itself: a space becomes %20, a newline %0A, and a two-byte
    // UTF-8 letter two groups of three characters.
    for (unsigned char c : text) {
        if (std::isalnum(c) || allowed.find(char(c)) != std::string::npos) {
            out += char(c);
        } else {
            // Room for the percent sign, two hex digits and the terminator.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

} // namespace

KQMigrationState& KQMigrationState::sharedInstance() {
    // Allocated once and never deleted, so blocks still waiting on a queue cannot meet a destroyed
    // object at exit.
    static auto* instance = new KQMigrationState();
    return *instance;
}

// A phase set by a running migration comes first. Without one the answer is derived from the
// stored results of the last run, but just when they belong to the current build and hold a
// boolean success; otherwise there is no description.
std::optional<std::string> KQMigrationState::migrationPhaseDescription() const {
    std::lock_guard lock(mutex_);
    if (phase_)
        return phase_;
    auto& environment = KQEnvironment::sharedInstance();
    Value results = environment.lastMigrationResultsPref();
    const Value* success = results.find(kKQLastMigrationResultsSuccessKey);
    if (!KQEnvironment::isBuildVersionEqualToBuildVersion(environment.buildVersion(),
                                                          kqlmr_buildVersion(results)) ||
        !success || !success->isBool())
        return std::nullopt;
    return std::string(success->asBool() ? "kKQMigrationPhaseDescriptionDidFinishWithSuccess"
                                         : "kKQMigrationPhaseDescriptionDidFinishWithFailure");
}

void KQMigrationState::setMigrationPhaseDescription(const std::optional<std::string>& phase) {
    std::lock_guard lock(mutex_);
    phase_ = phase;
}

// Without a current build version there is nothing to compare, so the answer is no. Otherwise any
// difference from the recorded build asks for a migration, a downgrade as much as an upgrade,
// since the test is for equality and not for order.
bool KQMigrationState::buildVersionRequiresMigration(
    const std::optional<std::string>& buildVersion,
    const std::optional<std::string>& lastBuildVersion, pid_t clientPid) {
    if (!buildVersion) {
        _KQLogFunc(3, "Unable to get current build version! (Client pid %@)", pidValue(clientPid));
        return false;
    }
    if (!KQEnvironment::isBuildVersionEqualToBuildVersion(buildVersion, lastBuildVersion)) {
        _KQLogFunc(6,
                   "System build version changed from %@ to %@. Migration necessary. (Client pid "
                   "%@)",
                   lastBuildVersion ? Value(*lastBuildVersion) : Value(), Value(*buildVersion),
                   pidValue(clientPid));
        return true;
    }
    return false;
}

// Decides in a fixed order. A client that wants the necessity checked is told "unchanged" when the
// builds match; one that waits for a plug-in that has already finished is answered at once; the
// rest are queued. The first one queued gets true and must carry the run through to
// sendMigrationResults, because until then each later client that reaches the queue is told that a
// run is under way.
bool KQMigrationState::shouldStartMigration(const std::shared_ptr<KQClientInvocation>& invocation,
                                            const std::optional<std::string>& buildVersion,
                                            const std::optional<std::string>& lastBuildVersion) {
    // Filled under the lock and called after it is released, so the client's handler does not run
    // while other threads are kept from the state. The lambdas hold the invocation by shared
    // pointer.
    std::function<void()> immediate;
    bool start = false;
    {
        std::lock_guard lock(mutex_);
        const auto& plugin = invocation->earlyResultsPluginIdentifier;
        if (invocation->checkNecessity &&
            !buildVersionRequiresMigration(buildVersion, lastBuildVersion, invocation->pid())) {
            Value build = buildVersion ? Value(*buildVersion) : Value();
            immediate = [invocation, build] {
                _KQLogFunc(6,
                           "System build version unchanged from %@. Migration not necessary. "
                           "(Client pid %@)",
                           build, pidValue(invocation->pid()));
                invocation->resultsHandler(kKQMigrationResultUnchanged);
                if (invocation->completion)
                    invocation->completion();
            };
        } else if (plugin && completedPluginIdentifiers_.count(*plugin)) {
            immediate = [invocation] {
                _KQLogFunc(6, "Plugin %@ already completed. Client can unblock. (Client pid %@)",
                           *invocation->earlyResultsPluginIdentifier, pidValue(invocation->pid()));
                invocation->resultsHandler(kKQMigrationResultPluginFinished);
                if (invocation->completion)
                    invocation->completion();
            };
        } else {
            if (!waiting_.empty())
                _KQLogFunc(6,
                           "Migrator already running. Client will be called when done. (Client "
                           "pid %@)",
                           pidValue(invocation->pid()));
            // Read before the push, since afterwards the queue is never empty. The starting
            // invocation is queued too, so it gets its result in the same way as those that joined
            // later.
            start = waiting_.empty();
            waiting_.push_back(invocation);
        }
    }
    if (immediate)
        immediate();
    return start;
}

// Incidents are dropped here and not at the end of a run, because the failure report is put
// together after the run and still needs them.
void KQMigrationState::willStartMigration() {
    std::lock_guard lock(mutex_);
    incidents_.clear();
    fastPluginMigrationDuration_ = 0;
}

// The identifier is remembered as well as announced, so a client that arrives later in the same
// run is answered by shouldStartMigration without queueing.
void KQMigrationState::sendEarlyResultsForPluginIdentifier(const std::string& identifier) {
    std::lock_guard lock(mutex_);
    completedPluginIdentifiers_.insert(identifier);
    for (const auto& invocation : waiting_) {
        if (invocation->earlyResultsPluginIdentifier == identifier && invocation->resultsHandler) {
            invocation->resultsHandler(kKQMigrationResultPluginFinished);
            // Clearing the handler keeps sendMigrationResults from answering this client a second
            // time. The invocation stays queued, as its completion is still due at the end of the
            // run.
            invocation->resultsHandler = nullptr;
        }
    }
}

void KQMigrationState::sendMigrationResults(bool success,
                                            const std::optional<std::string>& buildVersion) {
    std::lock_guard lock(mutex_);
    // The outcome is stored before clients hear of it, so one that asks again on being answered
    // finds the new record. Without a build version there is nothing to file it under, and the old
    // record stays.
    if (buildVersion) {
        KQEnvironment::sharedInstance().setLastMigrationPrefs(
            buildVersion, kqlmr_lastMigrationResultsWithSuccess(success, buildVersion));
    }
    for (const auto& invocation : waiting_) {
        if (invocation->resultsHandler) {
            const auto& plugin = invocation->earlyResultsPluginIdentifier;
            if (plugin && !completedPluginIdentifiers_.count(*plugin))
                _KQLogFunc(6, "Client pid %@ was waiting for unknown plugin %@",
                           pidValue(invocation->pid()), *plugin);
            invocation->resultsHandler(success ? kKQMigrationResultSuccess
                                               : kKQMigrationResultProblem);
        }
        if (invocation->completion)
            invocation->completion();
    }
    // Both must be emptied before the call below: a queue with entries would hold the alert back,
    // and old identifiers would let a client of the next run be answered for a plug-in that has
    // not run yet.
    waiting_.clear();
    completedPluginIdentifiers_.clear();
    _reportMigrationFailureIfApplicable();
}

void KQMigrationState::addMigrationIncident(std::shared_ptr<KQIncident> incident) {
    std::lock_guard lock(mutex_);
    incidents_.push_back(std::move(incident));
}

void KQMigrationState::addFastPluginDuration(double seconds) {
    std::lock_guard lock(mutex_);
    fastPluginMigrationDuration_ += seconds;
}

// Belongs after the last plug-in and before the next willStartMigration, which clears the
// incidents and the fast duration counted here.
void KQMigrationState::reportTelemetry(double migrationDuration,
                                       const std::optional<platform::Dictionary>& disposition) {
    std::lock_guard lock(mutex_);
    _KQLogFunc(5, "Will report telemetry");
    KQCarryOverMigrationStatistics statistics;
    statistics.setDuration(truncatedSeconds(migrationDuration));
    // The sum is kept as a double and cut once: three plug-ins of 0.6 s add up to 1.8 and are
    // reported as 1, where cutting each first would give 0.
    statistics.setFastPluginDuration(truncatedSeconds(fastPluginMigrationDuration_));
    // Indexed by incident kind, so it needs a slot for each reported kind; the test below keeps
    // larger values from writing past its end. Kind 0 is counted but not sent.
    uint32_t byKind[4] = {};
    for (const auto& incident : incidents_)
        if (incident->kind() < 4)
            ++byKind[incident->kind()];
    statistics.setPluginReturnedFalseCount(byKind[kKQIncidentKindReturnedNo]);
    statistics.setPluginCrashCount(byKind[kKQIncidentKindCrashed]);
    statistics.setPluginWatchdogCount(byKind[kKQIncidentKindPluginWatchdog]);
    // With no disposition an empty dictionary stands in, which makes the four flags false and
    // leaves the previous build unset.
    platform::Dictionary d = disposition.value_or(platform::Dictionary());
    if (auto* previous = platform::get<std::string>(d, "previousBuildVersion"))
        statistics.setBuildMigratedFrom(std::make_shared<const std::string>(*previous));
    statistics.setMigratedAfterUpgrade(dispositionFlag(d, "SyntheticDidUpgrade"));
    statistics.setMigratedFromBackup(dispositionFlag(d, "DidRestoreFromBackup"));
    statistics.setMigratedFromBackupSourceDifferentDevice(
        dispositionFlag(d, "DidMigrateBackupFromDifferentDevice"));
    statistics.setMigratedFromBackupSourceSkelda(dispositionFlag(d, "DidRestoreFromCloudBackup"));
    std::string build =
        statistics.buildMigratedFrom() ? *statistics.buildMigratedFrom() : std::string("(null)");
    _KQLogFunc(5,
               "Telemetry: duration %d fastPluginDuration %d pluginCrashCount %d "
               "pluginWatchdogCount %d pluginReturnedFalseCount %d buildMigratedFrom %s "
               "migratedAfterUpgrade %d migratedFromBackup %d "
               "migratedFromBackupSourceDifferentDevice %d migratedFromBackupSourceSkelda %d",
               truncatedSeconds(migrationDuration), truncatedSeconds(fastPluginMigrationDuration_),
               byKind[kKQIncidentKindCrashed], byKind[kKQIncidentKindPluginWatchdog],
               byKind[kKQIncidentKindReturnedNo], build,
               int(dispositionFlag(d, "SyntheticDidUpgrade")),
               int(dispositionFlag(d, "DidRestoreFromBackup")),
               int(dispositionFlag(d, "DidMigrateBackupFromDifferentDevice")),
               int(dispositionFlag(d, "DidRestoreFromCloudBackup")));
    ZXQPostMetric(kKQMigrationStatisticsMetricId, statistics.data());
    _KQLogFunc(5, "Did report telemetry");
}

// The preference is read once for the life of the process, so a change to it takes effect after a
// restart. A missing key means that the alert is shown.
bool KQMigrationState::_shouldSuppressMigrationFailureAlert() {
    static const bool suppressed = [] {
        const std::string domain = platform::migration::kKQMigrationPreferencesDomain;
        // Root's domain, where the migration's own preferences are.
        platform::prefs::appSynchronize(domain, platform::prefs::kRootUser);
        bool exists = false;
        bool value = platform::prefs::getAppBooleanValue(
            kKQSuppressMigrationFailureAlertKey, domain, &exists, platform::prefs::kRootUser);
        return exists && value;
    }();
    return suppressed;
}

void KQMigrationState::setNeedsMigrationFailureReport() {
    std::lock_guard lock(mutex_);
    // Tested before the flag is set, so an ignored request leaves nothing behind that a later
    // sendMigrationResults could show.
    if (_shouldSuppressMigrationFailureAlert()) {
        _KQLogFunc(5, "Did receive request to report migration failure, but ignoring it.");
        return;
    }
    _KQLogFunc(5,
               "Did receive request to report migration failure. _needsMigrationFailureReport "
               "was previously %@",
               Value(needsMigrationFailureReport_ ? "YES" : "NO"));
    // A repeated request while one is pending changes nothing, so several failures lead to a
    // single alert.
    if (!needsMigrationFailureReport_) {
        needsMigrationFailureReport_ = true;
        _reportMigrationFailureIfApplicable();
    }
}

// Called both when a report is asked for and when a run ends, since either may come last. It goes
// on when a report is wanted, no alert is up and no client is waiting; a request made during a run
// is thus picked up by sendMigrationResults.
void KQMigrationState::_reportMigrationFailureIfApplicable() {
    std::lock_guard lock(mutex_);
    if (!needsMigrationFailureReport_ || migrationFailureNotification_ || !waiting_.empty())
        return;
    _KQLogFunc(5, "Will report migration failure");
    platform::Dictionary alert{{kBQUserNotificationAlertHeaderKey, "Data Migration Failed"},
                               {kBQUserNotificationDefaultButtonTitleKey, "Tap-to-Fennet"}};
    int32_t error = 0;
    migrationFailureNotification_ = BQUserNotificationCreate(0, 0, alert, &error);
    // The transaction has not begun yet at this point, so leaving here needs no matching end.
    if (!migrationFailureNotification_)
        return;
    platform::tube::transactionBegin(kAlertTransaction);
    // The response is waited for off the state's lock; any answer files the report.
    auto notification = migrationFailureNotification_;
    platform::dispatch::globalQueue()->async([notification] {
        uint32_t flags = 0;
        BQUserNotificationReceiveResponse(notification, 0, &flags);
        platform::dispatch::mainQueue()->async(
            [] { sharedInstance()._userDidRespondToMigrationFailureNotification(); });
    });
}

// The title names the build and, in brackets, the cause: the plug-in's identifier for one
// incident, "single reason" if that incident has no identifier, "multiple reasons" for two or
// more, and nothing for none. The description lists every incident with its date, one to a line.
std::string KQMigrationState::problemReportQuery() const {
    std::lock_guard lock(mutex_);
    auto build = KQEnvironment::sharedInstance().buildVersion();
    std::string title = "Data Migration failed on " + build.value_or("(null)");
    std::string suffix;
    if (incidents_.size() == 1) {
        const auto& rep = incidents_.front()->responsiblePluginRep();
        std::string identifier = rep ? rep->bundleIdentifier() : std::string();
        suffix = identifier.empty() ? " (single reason)" : " (" + identifier + ")";
    } else if (incidents_.size() > 1) {
        suffix = " (multiple reasons)";
    }
    std::string description = title;
    if (!incidents_.empty()) {
        std::string lines;
        for (const auto& incident : incidents_)
            lines += (lines.empty() ? "" : "\n") + incident->details() + " (" +
                     formattedDate(incident->date()) + ")";
        description = title + "\nReasons:\n" + lines;
    }
    std::string body = description +
                       "\n\nAdditional diagnostic info in stackshots with prefixes:\n"
                       "stacks+com.velbin.carryover\ncom.velbin.migrationpluginwrapper (for "
                       "plugin crashes, if any)";
    std::string query = "Title=" + title + suffix + "&Description=" + body +
                        "&Classification=Crash/Hang/Data Loss&Reproducibility=I Didn't Try" +
                        "&ComponentID=" + kKQProblemComponentID +
                        "&ComponentName=" + kKQProblemComponentName +
                        "&ComponentVersion=" + kKQProblemComponentVersion;
    // Encoded once, after joining; encoding a part earlier would turn its percent signs into %25
    // here.
    return percentEncodedQuery(query);
}

// Runs on the main queue once the alert has been answered. Dropping the notification and the flag
// lets a later failure raise a new alert.
void KQMigrationState::_userDidRespondToMigrationFailureNotification() {
    std::string url;
    {
        std::lock_guard lock(mutex_);
        _KQLogFunc(5, "Will generate migration failure report");
        migrationFailureNotification_.reset();
        needsMigrationFailureReport_ = false;
        // The text is built under the same lock, from the incidents held at the time of the
        // answer; the URL is opened after the lock is released, so that call does not block the
        // state.
        url = kKQProblemReportURLPrefix + problemReportQuery();
    }
    platform::Error error;
    bool opened = platform::workspace::RNApplicationWorkspace::defaultWorkspace().openURL(
        url, Value(), &error);
    _KQLogFunc(5, "Did open tap-to-fennet URL with success %@ error %@",
               Value(opened ? "YES" : "NO"),
               opened ? Value() : Value(error.localizedDescription()));
    // Ended whether or not the URL opened, to balance the begin made when the alert was shown.
    platform::tube::transactionEnd(kAlertTransaction);
}

} // namespace carryover
