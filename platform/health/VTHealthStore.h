#pragma once

#include "platform/health/HealthRecordReader.h"
#include "platform/health/VTActivitySummary.h"
#include "platform/health/VTQuantity.h"
#include "platform/health/VTWorkout.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct sqlite3;

// The process's view of the one health database every process of the device shares:
// kVTHealthStoreDevicePath, SQLite in WAL mode. Each change posts
// kVTHealthStoreDidChangeNotification through the hub so that running queries in every process read
// again.
//
// Tables: samples (type, unit, value, start) and goals (type, unit, value, day), rows as
// readHealthQuantityRow checks them; settings (key, value), texts.
class VTHealthStore {
public:
    using Date = VTActivitySummary::Date;

    // One store per process; the database is opened (and made) on first use.
    VTHealthStore() = default;
    // The store the fitness framework's own objects share in this process (made on first use,
    // again when the device root changed).
    static std::shared_ptr<VTHealthStore> vgui_sharedHealthStoreForSpindra();
    ~VTHealthStore();
    VTHealthStore(const VTHealthStore&) = delete;
    VTHealthStore& operator=(const VTHealthStore&) = delete;

    // Each false when the database cannot be opened or written (logged).
    bool addSample(VTQuantityKind kind, const VTQuantity& amount, Date start);
    // The goal for `kind` from `date`'s day on, until a later one.
    bool saveGoal(VTQuantityKind kind, const VTQuantity& goal, Date date);
    // Many samples in one transaction (the fixtures); one change notification.
    struct Sample {
        VTQuantityKind kind;
        VTQuantity amount;
        Date start;
    };
    bool addSamples(const std::vector<Sample>& samples);

    // The day's totals and the goals in force that day. Rows that do not read are skipped.
    VTActivitySummary summaryForDayIndex(int64_t dayIndex);
    // Every sample that reads, started in [start, end).
    std::vector<HealthQuantityRecord> recordsBetween(Date start, Date end);
    // The most recent goal for `kind` saved for a day up to `dayIndex`, in the base unit.
    std::optional<double> goalForDayIndex(VTQuantityKind kind, int64_t dayIndex);

    // Workouts: (type, start, end, energy kcal or NULL, indoor, swimming location, goal type,
    // goal value in the goal's base unit or NULL). A row that does not read is skipped.
    bool addWorkout(const VTWorkout& workout);
    std::vector<VTWorkout> workoutsFrom(Date start);

    // The wearer's settings (units, switches): a text by key, shared like the rest.
    bool setSetting(const std::string& key, const std::string& value);
    std::optional<std::string> setting(const std::string& key);

    std::string databasePath() const;

    // The demo flag (setting "VTShouldGenerateDemoData"), handed to `completion` on the
    // caller's thread.
    void _shouldGenerateDemoDataPreferenceIsSet(const std::function<void(bool)>& completion);
    // What wheelchair-specific localization keys append: "_WHEELCHAIR", or nothing.
    static std::string vgui_localizationStringSuffixForWheelchairUser(bool wheelchairUser) {
        return wheelchairUser ? "_WHEELCHAIR" : "";
    }

private:
    sqlite3* openLocked();
    bool execLocked(const char* sql);
    void postChange();

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

// The quantity types by identifier ("VTQuantityTypeIdentifierStepCount", …).
struct VTObjectType {
    static std::optional<VTQuantityKind> quantityTypeForIdentifier(const std::string& identifier) {
        return VTQuantityKindForIdentifier(identifier);
    }
};

inline constexpr const char* kVTHealthStoreDevicePath =
    "/private/var/mobile/Library/Health/vitalstore.sqlite";
inline constexpr const char* kVTHealthStoreDidChangeNotification =
    "com.velbin.vitalstore.didChange";
