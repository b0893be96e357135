#pragma once

#include "migrator/KQClientInvocation.h"
#include "migrator/KQIncident.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct BQUserNotification;

namespace carryover {

inline constexpr uint32_t kKQMigrationStatisticsMetricId = 0x680001;
inline constexpr const char* kKQSuppressMigrationFailureAlertKey =
    "KQSuppressMigrationFailureAlert";
// Our problem tracker: where a failure report is filed. Settings of ours.
inline constexpr const char* kKQProblemReportURLPrefix = "tap-to-fennet://new?";
inline constexpr const char* kKQProblemComponentID = "1067";
inline constexpr const char* kKQProblemComponentName = "Carryover";
inline constexpr const char* kKQProblemComponentVersion = "All";

// The one record of the migration in the process: who starts a run and who waits for it,
// which plug-ins have finished, the run's incidents and statistics, the phase text, and the
// failure alert.
class KQMigrationState {
public:
    static KQMigrationState& sharedInstance();
    KQMigrationState() = default;
    KQMigrationState(const KQMigrationState&) = delete;
    KQMigrationState& operator=(const KQMigrationState&) = delete;

    std::optional<std::string> migrationPhaseDescription() const;
    void setMigrationPhaseDescription(const std::optional<std::string>& phase);

    static bool buildVersionRequiresMigration(const std::optional<std::string>& buildVersion,
                                              const std::optional<std::string>& lastBuildVersion,
                                              pid_t clientPid);

    // True when this invocation starts a run; otherwise it was answered or queued.
    bool shouldStartMigration(const std::shared_ptr<KQClientInvocation>& invocation,
                              const std::optional<std::string>& buildVersion,
                              const std::optional<std::string>& lastBuildVersion);
    void willStartMigration();
    void sendEarlyResultsForPluginIdentifier(const std::string& identifier);
    void sendMigrationResults(bool success, const std::optional<std::string>& buildVersion);

    void addMigrationIncident(std::shared_ptr<KQIncident> incident);
    void addFastPluginDuration(double seconds);
    void reportTelemetry(double migrationDuration,
                         const std::optional<platform::Dictionary>& userDataDisposition);

    void setNeedsMigrationFailureReport();
    static bool _shouldSuppressMigrationFailureAlert();

    // The query a failure report is filed with, from the incidents held now.
    std::string problemReportQuery() const;

private:
    void _reportMigrationFailureIfApplicable();
    void _userDidRespondToMigrationFailureNotification();

    mutable std::recursive_mutex mutex_;
    std::optional<std::string> phase_;
    std::vector<std::shared_ptr<KQClientInvocation>> waiting_;
    std::set<std::string> completedPluginIdentifiers_;
    std::vector<std::shared_ptr<KQIncident>> incidents_;
    double fastPluginMigrationDuration_ = 0;
    bool needsMigrationFailureReport_ = false;
    std::shared_ptr<BQUserNotification> migrationFailureNotification_;
};

} // namespace carryover
