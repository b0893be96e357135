/*
 * Writes log messages to a SQLite table, replacing repeated strings with rowids from lookup
 * tables. createTables makes the tables and looks up the schema's own subsystem and category;
 * after that logLevelV formats a message, interns its file and function, inserts the row and
 * counts down to a trim in the background. The file and function caches spare repeated lookups and
 * are emptied whenever the tables are created, because rowids belong to one file. mutex_ guards
 * the two indexes, the countdown and the settings, and is not held while SQL runs.
 */
#include "calendarsync/ZULSQLogging.h"

#include "calendarsync/ZULSQFile.h"
#include "calendarsync/ZULSQStatement.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/log/Logger.h"
#include "platform/tube/Transaction.h"

#include <sqlite3.h>

#include <chrono>
#include <exception>
#include <unistd.h>

// Each entry is a single statement, since executeSql runs only the first of a text, and must bear
// repeating on a file that has the tables. The view's inner joins show a message only when all
// four of its ids have a lookup row. Those ids are implicit rowids, which a VACUUM may renumber.
static constexpr const char* kCreateStatements[] = {
    "PRAGMA user_version=1;",
    "CREATE TABLE IF NOT EXISTS log_messages (walltime REAL, monotime REAL, pid INT, tid INT, "
    "subsystem INT, category INT, level INT, file INT, line INT, function INT, message TEXT)",
    "CREATE TABLE IF NOT EXISTS subsystems (subsystem TEXT UNIQUE)",
    "CREATE TABLE IF NOT EXISTS categories (category TEXT UNIQUE)",
    "CREATE TABLE IF NOT EXISTS filenames (filename TEXT UNIQUE)",
    "CREATE TABLE IF NOT EXISTS functions (function TEXT UNIQUE)",
    "CREATE VIEW IF NOT EXISTS log_messages_ex AS SELECT log_messages.rowid AS rowid, "
    "datetime(walltime, 'unixepoch', 'localtime') AS localtime, walltime AS unixepoch, monotime, "
    "pid, subsystems.subsystem AS subsystem, categories.category AS category, level, "
    "filenames.filename AS file, line, functions.function AS function, message "
    "FROM log_messages "
    "INNER JOIN subsystems ON log_messages.subsystem = subsystems.rowid "
    "INNER JOIN categories ON log_messages.category = categories.rowid "
    "INNER JOIN filenames ON log_messages.file = filenames.rowid "
    "INNER JOIN functions ON log_messages.function = functions.rowid",
};

// A failed bind ends the insert with this result, which the file reports as a parse failure.
static constexpr int kBindFailed = 3;

template <class V> std::optional<V> ZULSQLogging::Cache<V>::get(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(key);
    if (found == entries_.end())
        return std::nullopt;
    return found->second;
}

template <class V> void ZULSQLogging::Cache<V>::set(const std::string& key, V value) {
    std::lock_guard lock(mutex_);
    // A full cache is emptied whole, and the dropped entries are worked out again when next
    // needed. Overwriting a key already present does not empty it.
    if (entries_.size() >= kCountLimit && !entries_.count(key))
        entries_.clear();
    entries_[key] = std::move(value);
}

template <class V> void ZULSQLogging::Cache<V>::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

ZULSQLogging::ZULSQLogging(std::optional<std::string> subsystem,
                           std::optional<std::string> category)
    : _subsystem(std::move(subsystem)), _category(std::move(category)) {
    _resetCaches();
}

void ZULSQLogging::_resetCaches() {
    _filenames.clear();
    _functions.clear();
}

// The insert is ignored when the name exists, and the select finds the rowid either way; the last
// inserted rowid would not serve, as an ignored insert leaves it unchanged.
uint64_t ZULSQLogging::intern(const char* insert, const char* select, const std::string& name) {
    uint64_t rowId = UINT64_MAX;
    parseMultipleSqlAndRun({insert, select}, [&](const std::vector<ZULSQStatement*>& s) {
        if (!s[0]->bindString(name) || !s[1]->bindString(name))
            return kBindFailed;
        int code = s[0]->step();
        if (code != SQLITE_DONE)
            return code;
        code = s[1]->step();
        // SQLITE_DONE would pass as success and return UINT64_MAX, so a select without a row
        // becomes a failure that throws.
        if (code != SQLITE_ROW)
            return code == SQLITE_DONE ? SQLITE_NOTFOUND : code;
        rowId = s[1]->fetchUint64();
        return SQLITE_OK;
    });
    return rowId;
}

void ZULSQLogging::createTables() {
    for (const char* sql : kCreateStatements)
        executeSql(sql);
    uint64_t category = UINT64_MAX, subsystem = UINT64_MAX;
    if (_category)
        category = intern("INSERT OR IGNORE INTO categories (category) VALUES (?)",
                          "SELECT rowid FROM categories WHERE category = ?", *_category);
    if (_subsystem)
        subsystem = intern("INSERT OR IGNORE INTO subsystems (subsystem) VALUES (?)",
                           "SELECT rowid FROM subsystems WHERE subsystem = ?", *_subsystem);
    {
        // Both rowids are fetched before the lock, so readers of the indexes do not wait for SQL
        // and see the two change together.
        std::lock_guard lock(mutex_);
        _categoryIndex = category;
        _subsystemIndex = subsystem;
    }
    // A newly made file has none of the names the caches hold.
    _resetCaches();
}

// The raw format is the key, so a format skips the regex for as long as it stays cached.
std::string ZULSQLogging::cleanFormat(std::string_view format) {
    std::string key(format);
    if (auto cached = _formats.get(key))
        return *cached;
    std::string cleaned = std::regex_replace(key, _debraceRe, "$1%");
    _formats.set(key, cleaned);
    return cleaned;
}

static std::string baseName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cached by full path but stored by last component: "/a/x.cpp" and "/b/x.cpp" make two cache
// entries and one row. Two threads that both miss get the same rowid from intern, so the second
// set does no harm.
ZULSQLogging::InternedFile ZULSQLogging::internFile(const std::string& path) {
    if (auto cached = _filenames.get(path))
        return *cached;
    InternedFile interned{baseName(path), 0};
    interned.index = intern("INSERT OR IGNORE INTO filenames (filename) VALUES (?)",
                            "SELECT rowid FROM filenames WHERE filename = ?", interned.basename);
    _filenames.set(path, interned);
    return interned;
}

uint64_t ZULSQLogging::internFunction(const std::string& function) {
    if (auto cached = _functions.get(function))
        return *cached;
    uint64_t index = intern("INSERT OR IGNORE INTO functions (function) VALUES (?)",
                            "SELECT rowid FROM functions WHERE function = ?", function);
    _functions.set(function, index);
    return index;
}

// Seconds with a fraction, the unit that the view's 'unixepoch' modifier expects.
static double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(platform::Clock::wallNow().time_since_epoch()).count();
}

void ZULSQLogging::logLevelV(int32_t level, const char* file, int32_t line, const char* function,
                             double monoTime, std::string_view format,
                             std::span<const platform::log::FormatArg> args) {
    // Nothing is written until the schema belongs to an open file.
    if (!db())
        return;
    std::string message = platform::log::formatV(cleanFormat(format), args);
    // Null pointers are replaced first, because a std::string cannot be built from one.
    InternedFile interned = internFile(file ? file : "");
    uint64_t functionIndex = internFunction(function ? function : "");
    uint64_t subsystem, category;
    {
        std::lock_guard lock(mutex_);
        subsystem = _subsystemIndex;
        category = _categoryIndex;
    }
    uint64_t inserted = 0;
    parseSqlAndRun(_insert, [&](ZULSQStatement& s) {
        // The values follow the column order of log_messages, so a new column needs its bind at
        // the matching place. The chain stops at the first failed bind.
        bool bound = s.bindDouble(wallSeconds()) && s.bindDouble(monoTime) &&
                     s.bindInteger(int32_t(getpid())) && s.bindUint64(uint64_t(gettid())) &&
                     s.bindUint64(subsystem) && s.bindUint64(category) && s.bindInteger(level) &&
                     s.bindUint64(interned.index) && s.bindInteger(line) &&
                     s.bindUint64(functionIndex) && s.bindString(message);
        if (!bound)
            return kBindFailed;
        int code = s.step();
        // Read inside the run block, before other work on the queue can insert a row. If the step
        // failed, parseSqlAndRun throws and trimAfter is not reached.
        inserted = lastInsertedRowId();
        return code;
    });
    trimAfter(inserted);
}

void ZULSQLogging::trimAfter(uint64_t insertedRowId) {
    int64_t cutoff;
    {
        std::lock_guard lock(mutex_);
        // A plain countdown, not a random draw: a denominator of 1000 gives one trim per 1000
        // inserts, and 1 trims after each.
        if (--_rowCount != 0)
            return;
        _rowCount = int32_t(trimProbabilityDenominator_);
        // Row 12000 with an amount of 5000 gives 7000. Row 100 wraps below zero in unsigned
        // arithmetic and becomes -4900 as int64_t.
        cutoff = int64_t(insertedRowId - trimAmount_);
    }
    // The trim holds the file, not this schema, which may go first.
    auto file = db()->shared_from_this();
    auto transaction = platform::tube::Transaction::begin("ZULSQLogging trim");
    // Built here and copied into the block, which must not touch this schema's members once it
    // runs.
    platform::log::Logger log(_subsystem.value_or(""), _category.value_or(""));
    platform::dispatch::globalQueue(platform::dispatch::QoS::Default)
        ->async([file, transaction, log, cutoff, sql = _trim] {
            try {
                file->parseSqlAndRun(sql, [&](ZULSQStatement& s) {
                    if (!s.bindUint64(uint64_t(cutoff)))
                        return kBindFailed;
                    return s.step();
                });
            } catch (const std::exception& e) {
                // Reported through the platform's logger, not this table, so a failing file does
                // not cause more writes to itself.
                log.error("Trimming the log failed: %{public}s", e.what());
            }
            // Placed after the catch, so a trim that failed with a standard exception still ends
            // the transaction.
            transaction->end();
        });
}

uint32_t ZULSQLogging::level() const {
    std::lock_guard lock(mutex_);
    return level_;
}

// logLevelV does not consult this value and writes a message of any level.
void ZULSQLogging::setLevel(uint32_t level) {
    std::lock_guard lock(mutex_);
    level_ = level;
}

uint32_t ZULSQLogging::trimProbabilityDenominator() const {
    std::lock_guard lock(mutex_);
    return trimProbabilityDenominator_;
}

// Takes effect when the current countdown runs out, since trimAfter reads it only then.
void ZULSQLogging::setTrimProbabilityDenominator(uint32_t denominator) {
    std::lock_guard lock(mutex_);
    trimProbabilityDenominator_ = denominator;
}

uint64_t ZULSQLogging::trimAmount() const {
    std::lock_guard lock(mutex_);
    return trimAmount_;
}

void ZULSQLogging::setTrimAmount(uint64_t amount) {
    std::lock_guard lock(mutex_);
    trimAmount_ = amount;
}

std::optional<std::string> ZULSQLogging::cachedFormat(const std::string& format) const {
    return _formats.get(format);
}

// Takes the full path, not the basename, and does not intern on a miss.
std::optional<ZULSQLogging::InternedFile> ZULSQLogging::cachedFile(const std::string& path) const {
    return _filenames.get(path);
}
