/*
 * Keeps health samples, goals, workouts and settings in one SQLite database that other processes
 * may also write. Public methods take mutex_, open the database on first use through openLocked,
 * and run their SQL while holding the lock. Successful writes release the lock and then post a
 * change notification. Rows are checked as they are read, and those that do not make sense are
 * skipped. summaryForDayIndex ties the parts together by summing a day's samples and adding the
 * goals in force on that day.
 */
#include "platform/health/VTHealthStore.h"

#include "platform/foundation/DevicePath.h"
#include "platform/log/SystemLog.h"
#include "platform/notify/Notify.h"

#include <cmath>
#include <sqlite3.h>
#include <sys/stat.h>
#include <syslog.h>

namespace {

constexpr const char* kSchema = "CREATE TABLE IF NOT EXISTS samples (type TEXT, unit TEXT, "
                                "value REAL, start INTEGER);"
                                "CREATE INDEX IF NOT EXISTS samples_start ON samples (start);"
                                "CREATE TABLE IF NOT EXISTS goals (type TEXT, unit TEXT, "
                                "value REAL, day INTEGER);"
                                "CREATE TABLE IF NOT EXISTS workouts (type INTEGER, start INTEGER, "
                                "end INTEGER, energy REAL, indoor INTEGER, swimming INTEGER, "
                                "goal_type INTEGER, goal REAL);"
                                "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, "
                                "value TEXT);";

int64_t secondsOf(VTHealthStore::Date date) {
    return std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
}

void makeParents(const std::string& path) {
    // Starting at 1 skips the root slash: for "/a/b/c.db" this makes "/a" and then "/a/b". Results
    // of mkdir are ignored because the directories usually exist already; if one is really
    // missing, opening the database fails.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0755);
}

HealthColumn columnAt(sqlite3_stmt* statement, int i) {
    // The type is asked for first because SQLite's typed getters convert silently, which would
    // hide a value of the wrong type from the row check.
    switch (sqlite3_column_type(statement, i)) {
    case SQLITE_INTEGER:
        return int64_t(sqlite3_column_int64(statement, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, i);
    case SQLITE_TEXT:
        // The explicit length keeps zero bytes inside the text.
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                           size_t(sqlite3_column_bytes(statement, i)));
    case SQLITE_BLOB: {
        auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, i));
        return std::vector<uint8_t>(bytes, bytes + sqlite3_column_bytes(statement, i));
    }
    default:
        return std::monostate{};
    }
}

// Runs a SELECT of the four checked columns, binding integers, and hands each good row on.
template <typename Each>
void forEachRow(sqlite3* db, const char* sql, const std::vector<int64_t>& binds, const char* table,
                Each each) {
    // The query must select type, unit, value and time in this order. The caller holds the store's
    // mutex, so the callback must not call a store method that locks it. If the statement cannot
    // be prepared, the error is logged and the callback never runs, which callers see as no rows.
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        platform::log::syslogLine(LOG_ERR, std::string("health store: ") + sqlite3_errmsg(db));
        return;
    }
    // SQLite numbers parameters from 1, the vector from 0.
    for (size_t i = 0; i < binds.size(); ++i)
        sqlite3_bind_int64(statement, int(i + 1), binds[i]);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<HealthColumn> row;
        for (int i = 0; i < 4; ++i)
            row.push_back(columnAt(statement, i));
        // Rows that readHealthQuantityRow turns down are left out, and the loop goes on.
        if (auto record = readHealthQuantityRow(row, table))
            each(*record);
    }
    sqlite3_finalize(statement);
}

bool bindAndStep(sqlite3_stmt* statement, VTQuantityKind kind, const VTQuantity& amount,
                 int64_t when) {
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so the identifier must stay
    // valid until the step is done. The unit string is copied instead, as its pointer need not
    // outlive the line.
    sqlite3_bind_text(statement, 1, VTQuantityTypeIdentifierForKind(kind), -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 2, amount.unit().unitString().c_str(), -1, SQLITE_TRANSIENT);
    // The value is stored in the quantity's own unit, next to that unit's name; conversion to a
    // base value is left to reading.
    sqlite3_bind_double(statement, 3, amount.doubleValueForUnit(amount.unit()));
    sqlite3_bind_int64(statement, 4, when);
    bool done = sqlite3_step(statement) == SQLITE_DONE;
    // Makes the statement ready for the next row of a batch; the next call overwrites all four
    // bindings.
    sqlite3_reset(statement);
    return done;
}

bool insertRow(sqlite3* db, const char* sql, VTQuantityKind kind, const VTQuantity& amount,
               int64_t when) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        return false;
    bool done = bindAndStep(statement, kind, amount, when);
    sqlite3_finalize(statement);
    return done;
}

constexpr const char* kInsertSample =
    "INSERT INTO samples (type, unit, value, start) VALUES (?, ?, ?, ?)";

} // namespace

VTHealthStore::~VTHealthStore() {
    if (db_)
        sqlite3_close(db_);
}

std::shared_ptr<VTHealthStore> VTHealthStore::vgui_sharedHealthStoreForSpindra() {
    // Both statics are allocated once and never deleted, so they outlast the destruction of other
    // statics at exit. The mutex keeps two threads from creating the store at the same time.
    static auto* mutex = new std::mutex();
    static auto* shared = new std::shared_ptr<VTHealthStore>();
    std::lock_guard lock(*mutex);
    if (!*shared || (*shared)->databasePath() != platform::DevicePath(kVTHealthStoreDevicePath))
        *shared = std::make_shared<VTHealthStore>();
    return *shared;
}

std::string VTHealthStore::databasePath() const {
    return platform::DevicePath(kVTHealthStoreDevicePath);
}

// The caller must hold mutex_. A failed open leaves db_ null, so the next call tries again.
sqlite3* VTHealthStore::openLocked() {
    if (db_)
        return db_;
    std::string path = databasePath();
    makeParents(path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        platform::log::syslogLine(LOG_ERR, "health store: cannot open " + path);
        // SQLite usually hands out a handle even when opening fails, and it has to be closed;
        // closing null does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to 5 seconds for another connection's lock instead of failing at once. It is set
    // before the statements below because they may already need a lock.
    sqlite3_busy_timeout(db, 5000);
    // execLocked works on db_, so it must be set before the first statement and cleared again if
    // the setup fails.
    db_ = db;
    if (!execLocked("PRAGMA journal_mode=WAL") || !execLocked(kSchema)) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
    return db_;
}

bool VTHealthStore::execLocked(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    platform::log::syslogLine(LOG_ERR, std::string("health store: ") + (message ? message : "?"));
    // The error text is allocated by SQLite and must be released with its own function; null is
    // allowed.
    sqlite3_free(message);
    return false;
}

void VTHealthStore::postChange() {
    // Sends only a name, so listeners have to read the store again to learn what changed. Callers
    // post after their lock scope has ended.
    notify_post(kVTHealthStoreDidChangeNotification);
}

bool VTHealthStore::addSample(VTQuantityKind kind, const VTQuantity& amount, Date start) {
    return addSamples({Sample{kind, amount, start}});
}

// Stores the batch completely or not at all: the first row that fails rolls back those before it.
// An empty batch succeeds and still posts a change.
bool VTHealthStore::addSamples(const std::vector<Sample>& samples) {
    {
        std::lock_guard lock(mutex_);
        // IMMEDIATE takes the write lock at the start, so a conflict with another writer shows up
        // here and not halfway through the rows.
        if (!openLocked() || !execLocked("BEGIN IMMEDIATE"))
            return false;
        // One statement for the whole batch: preparing a row's costs more than inserting it.
        sqlite3_stmt* insert = nullptr;
        bool done = sqlite3_prepare_v2(db_, kInsertSample, -1, &insert, nullptr) == SQLITE_OK;
        for (size_t i = 0; done && i < samples.size(); ++i)
            done = bindAndStep(insert, samples[i].kind, samples[i].amount,
                               secondsOf(samples[i].start));
        // Finalized on both paths before the transaction ends; a null statement from a failed
        // prepare is harmless here.
        sqlite3_finalize(insert);
        if (!done) {
            execLocked("ROLLBACK");
            return false;
        }
        if (!execLocked("COMMIT"))
            return false;
    }
    postChange();
    return true;
}

bool VTHealthStore::saveGoal(VTQuantityKind kind, const VTQuantity& goal, Date date) {
    {
        std::lock_guard lock(mutex_);
        // Adds a row and keeps the earlier goals, so past days still find the goal that applied to
        // them.
        if (!openLocked() ||
            !insertRow(db_, "INSERT INTO goals (type, unit, value, day) VALUES (?, ?, ?, ?)", kind,
                       goal, VTActivitySummaryIndexForDate(date)))
            return false;
    }
    postChange();
    return true;
}

// A goal stays in force until a later day has its own. With 400 saved for day 100, then 500 and
// 450 for day 103, day 102 gets 400 and day 103 gets 450.
std::optional<double> VTHealthStore::goalForDayIndex(VTQuantityKind kind, int64_t dayIndex) {
    std::lock_guard lock(mutex_);
    if (!openLocked())
        return std::nullopt;
    // Later rows win among those of one day: the last goal saved is the one in force.
    std::optional<double> goal;
    // The lowest possible day lets the first matching row win whatever its day.
    int64_t goalDay = INT64_MIN;
    forEachRow(db_, "SELECT type, unit, value, day FROM goals WHERE day <= ? ORDER BY rowid",
               {dayIndex}, "goals", [&](const HealthQuantityRecord& record) {
                   // The query returns goals of every kind, so the kind is filtered here. >= lets
                   // a later row replace one of the same day, which relies on the rowid order; a
                   // goal saved later for an earlier day does not replace a newer day's goal.
                   if (record.kind == kind && record.when >= goalDay) {
                       goal = record.baseValue;
                       goalDay = record.when;
                   }
               });
    return goal;
}

// The start is included and the end is not, so adjoining ranges never return a sample twice. The
// order of the records is not fixed. An empty result can also mean that the database did not open.
std::vector<HealthQuantityRecord> VTHealthStore::recordsBetween(Date start, Date end) {
    std::vector<HealthQuantityRecord> records;
    std::lock_guard lock(mutex_);
    if (!openLocked())
        return records;
    forEachRow(db_, "SELECT type, unit, value, start FROM samples WHERE start >= ? AND start < ?",
               {secondsOf(start), secondsOf(end)}, "samples",
               [&](const HealthQuantityRecord& record) { records.push_back(record); });
    return records;
}

VTActivitySummary VTHealthStore::summaryForDayIndex(int64_t dayIndex) {
    VTActivitySummary summary;
    // The end is the next day's local midnight, not the start plus 24 hours, so days with a clock
    // change are covered exactly.
    Date start = VTStartOfDayForIndex(dayIndex), end = VTStartOfDayForIndex(dayIndex + 1);
    summary._setActivitySummaryIndex(dayIndex);
    summary._setStartDate(start);
    summary._setEndDate(end);
    // Indexed by the kind's number, so each kind must lie within 0 to 6; a further kind needs a
    // larger array.
    double totals[7] = {};
    {
        // The lock covers only the sums and must be released before the goals are looked up,
        // because goalForDayIndex takes mutex_ itself.
        std::lock_guard lock(mutex_);
        // Without a database, the summary still carries its index and bounds, with all amounts and
        // goals at 0.
        if (!openLocked())
            return summary;
        forEachRow(
            db_, "SELECT type, unit, value, start FROM samples WHERE start >= ? AND start < ?",
            {secondsOf(start), secondsOf(end)}, "samples", [&](const HealthQuantityRecord& record) {
                totals[size_t(record.kind)] += record.baseValue;
            });
    }
    auto at = [&](VTQuantityKind kind) { return totals[size_t(kind)]; };
    auto kcal = [](double v) { return VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), v); };
    auto seconds = [](double v) { return VTQuantity::quantityWithUnit(VTUnit::secondUnit(), v); };
    auto count = [](double v) { return VTQuantity::quantityWithUnit(VTUnit::countUnit(), v); };
    summary.setActiveEnergyBurned(kcal(at(VTQuantityKind::ActiveEnergyBurned)));
    // Exercise totals are in seconds, and the setter converts them to the summary's minutes: 1800
    // becomes 30.
    summary.setVelbinExerciseTime(seconds(at(VTQuantityKind::VelbinExerciseTime)));
    summary.setVelbinStandHours(count(at(VTQuantityKind::VelbinStandHours)));
    summary.setStepCount(count(at(VTQuantityKind::StepCount)));
    summary._setPushCount(count(at(VTQuantityKind::PushCount)));
    summary.setDistanceWalkingRunning(VTQuantity::quantityWithUnit(
        VTUnit::meterUnit(), at(VTQuantityKind::DistanceWalkingRunning)));
    summary._setFlightsClimbed(count(at(VTQuantityKind::FlightsClimbed)));
    // A missing goal becomes 0, for which the completion fraction is 0.
    auto goal = [&](VTQuantityKind kind) { return goalForDayIndex(kind, dayIndex).value_or(0); };
    summary.setActiveEnergyBurnedGoal(kcal(goal(VTQuantityKind::ActiveEnergyBurned)));
    summary.setVelbinExerciseTimeGoal(seconds(goal(VTQuantityKind::VelbinExerciseTime)));
    summary.setVelbinStandHoursGoal(count(goal(VTQuantityKind::VelbinStandHours)));
    return summary;
}

bool VTHealthStore::setSetting(const std::string& key, const std::string& value) {
    {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* statement = nullptr;
        // openLocked has to come first, as it sets the db_ that the prepare call uses.
        if (!openLocked() ||
            sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)",
                               -1, &statement, nullptr) != SQLITE_OK)
            return false;
        sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, value.c_str(), -1, SQLITE_TRANSIENT);
        bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_finalize(statement);
        if (!done)
            return false;
    }
    // Posts even when the new value equals the old one. An empty value is stored as a row and not
    // removed, so setting returns an empty string for it.
    postChange();
    return true;
}

// Nothing is returned for an unknown key, a value that is not text, or a database failure; callers
// cannot tell these apart.
std::optional<std::string> VTHealthStore::setting(const std::string& key) {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* statement = nullptr;
    if (!openLocked() || sqlite3_prepare_v2(db_, "SELECT value FROM settings WHERE key = ?", -1,
                                            &statement, nullptr) != SQLITE_OK)
        return std::nullopt;
    sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    std::optional<std::string> value;
    // The text belongs to the statement, so it is copied into value before the statement is
    // finalized.
    if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) == SQLITE_TEXT)
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return value;
}

namespace {

// Fixes the unit in which each goal type is stored. addWorkout and workoutFromRow both use it, so
// writing and reading agree. An open goal has no quantity.
std::optional<VTQuantity> goalQuantity(VTWorkoutGoalType type, double base) {
    switch (type) {
    case VTWorkoutGoalTypeDistance:
        return VTQuantity::quantityWithUnit(VTUnit::meterUnit(), base);
    case VTWorkoutGoalTypeTime:
        return VTQuantity::quantityWithUnit(VTUnit::secondUnit(), base);
    case VTWorkoutGoalTypeEnergy:
        return VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), base);
    default:
        return std::nullopt;
    }
}

// A workout row as another process may have left it; nothing when it does not read.
std::optional<VTWorkout> workoutFromRow(sqlite3_stmt* statement) {
    // These columns must hold integers; energy (3) and goal (7) are checked separately further
    // down. Without the check, SQLite would turn text or NULL into 0.
    for (int i : {0, 1, 2, 4, 5, 6})
        if (sqlite3_column_type(statement, i) != SQLITE_INTEGER)
            return std::nullopt;
    VTWorkout w;
    w.workoutActivityType = uint32_t(sqlite3_column_int64(statement, 0));
    w.startDate = VTHealthStore::Date(std::chrono::seconds(sqlite3_column_int64(statement, 1)));
    w.endDate = VTHealthStore::Date(std::chrono::seconds(sqlite3_column_int64(statement, 2)));
    int64_t swimming = sqlite3_column_int64(statement, 5),
            goalType = sqlite3_column_int64(statement, 6);
    // The ranges are tested on the full 64-bit values, before the casts to the enums.
    if (!_VTWorkoutActivityTypeIsValid(w.workoutActivityType) || w.endDate < w.startDate ||
        swimming < 0 || swimming > 2 || goalType < 0 || goalType > 3)
        return std::nullopt;
    w.indoorWorkout = sqlite3_column_int64(statement, 4) != 0;
    w.swimmingLocationType = VTWorkoutSwimmingLocationType(swimming);
    w.goalType = VTWorkoutGoalType(goalType);
    auto amount = [&](int i) -> std::optional<double> {
        if (sqlite3_column_type(statement, i) != SQLITE_FLOAT &&
            sqlite3_column_type(statement, i) != SQLITE_INTEGER)
            return std::nullopt;
        double v = sqlite3_column_double(statement, i);
        return std::isfinite(v) && v >= 0 ? std::optional(v) : std::nullopt;
    };
    // NULL means that no energy was recorded and leaves the field unset; any other unusable value
    // rejects the whole row.
    if (auto energy = amount(3))
        w.totalEnergyBurned = VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), *energy);
    else if (sqlite3_column_type(statement, 3) != SQLITE_NULL)
        return std::nullopt;
    // Every type other than open needs a usable number, otherwise the row is rejected.
    if (w.goalType != VTWorkoutGoalTypeOpen) {
        auto goal = amount(7);
        if (!goal)
            return std::nullopt;
        w.goal = goalQuantity(w.goalType, *goal);
    }
    return w;
}

std::optional<double> baseOf(const std::optional<VTQuantity>& q, const VTUnit& unit) {
    if (!q || !q->isCompatibleWithUnit(unit))
        return std::nullopt;
    return q->doubleValueForUnit(unit);
}

} // namespace

bool VTHealthStore::addWorkout(const VTWorkout& workout) {
    {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* statement = nullptr;
        if (!openLocked() ||
            sqlite3_prepare_v2(db_, "INSERT INTO workouts VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1,
                               &statement, nullptr) != SQLITE_OK)
            return false;
        sqlite3_bind_int64(statement, 1, workout.workoutActivityType);
        sqlite3_bind_int64(statement, 2, secondsOf(workout.startDate));
        sqlite3_bind_int64(statement, 3, secondsOf(workout.endDate));
        // A parameter that is never bound is stored as NULL, which reads back as no energy.
        if (auto energy = baseOf(workout.totalEnergyBurned, VTUnit::kilocalorieUnit()))
            sqlite3_bind_double(statement, 4, *energy);
        sqlite3_bind_int64(statement, 5, workout.indoorWorkout ? 1 : 0);
        sqlite3_bind_int64(statement, 6, workout.swimmingLocationType);
        sqlite3_bind_int64(statement, 7, workout.goalType);
        // The 1 is a dummy amount: only the unit of the result is used, to convert the workout's
        // goal. For an open goal, nothing is bound and the column stays NULL.
        auto goal = goalQuantity(workout.goalType, 1);
        if (goal)
            if (auto value = baseOf(workout.goal, goal->unit()))
                sqlite3_bind_double(statement, 8, *value);
        bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_finalize(statement);
        if (!done)
            return false;
    }
    postChange();
    return true;
}

// Returns workouts that start at or after the given moment, earliest first. A row that does not
// read is logged and skipped, so it does not hide the others.
std::vector<VTWorkout> VTHealthStore::workoutsFrom(Date start) {
    std::vector<VTWorkout> workouts;
    std::lock_guard lock(mutex_);
    sqlite3_stmt* statement = nullptr;
    if (!openLocked() ||
        sqlite3_prepare_v2(db_, "SELECT * FROM workouts WHERE start >= ? ORDER BY start", -1,
                           &statement, nullptr) != SQLITE_OK)
        return workouts;
    sqlite3_bind_int64(statement, 1, secondsOf(start));
    while (sqlite3_step(statement) == SQLITE_ROW) {
        if (auto workout = workoutFromRow(statement))
            workouts.push_back(*workout);
        else
            platform::log::syslogLine(LOG_WARNING, "health store: skipped a row of workouts");
    }
    sqlite3_finalize(statement);
    return workouts;
}

void VTHealthStore::_shouldGenerateDemoDataPreferenceIsSet(
    const std::function<void(bool)>& completion) {
    // The completion runs before this method returns, on the caller's thread and after setting has
    // released the lock, so it may use the store itself. Only the exact text "1" counts as true.
    completion(setting("VTShouldGenerateDemoData").value_or("0") == "1");
}
