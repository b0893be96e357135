#pragma once

#include "calendarsync/ZULLogging.h"
#include "calendarsync/ZULSQSchema.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>

// The SQLite log: one row a message in log_messages, with the subsystem, category, source
// file (base name) and function interned in tables of their own. Bounded by row count: every
// trimProbabilityDenominator-th message (the first included) deletes all but the newest
// trimAmount rows, in the background.
class ZULSQLogging : public ZULSQSchema, public ZULLogging {
public:
    struct InternedFile {
        std::string basename;
        uint64_t index = 0;
    };

    ZULSQLogging() : ZULSQLogging(std::nullopt, std::nullopt) {}
    ZULSQLogging(std::optional<std::string> subsystem, std::optional<std::string> category);

    void createTables() override;
    int32_t currentVersion() override { return 1; }
    void migrateFrom(int32_t /*storedVersion*/) override {}
    std::string instanceName() override { return "ZULSQLogging"; }

    void logLevelV(int32_t level, const char* file, int32_t line, const char* function,
                   double monoTime, std::string_view format,
                   std::span<const platform::log::FormatArg> args) override;
    uint32_t level() const override;
    void setLevel(uint32_t level) override;

    uint32_t trimProbabilityDenominator() const;
    void setTrimProbabilityDenominator(uint32_t denominator);
    uint64_t trimAmount() const;
    void setTrimAmount(uint64_t amount);

    // What the caches hold, for tests.
    std::optional<std::string> cachedFormat(const std::string& format) const;
    std::optional<InternedFile> cachedFile(const std::string& path) const;

private:
    // A thread-safe cache that forgets everything it holds once it reaches its limit.
    template <class V> class Cache {
    public:
        std::optional<V> get(const std::string& key) const;
        void set(const std::string& key, V value);
        void clear();

    private:
        static constexpr size_t kCountLimit = 100;
        mutable std::mutex mutex_;
        std::map<std::string, V> entries_;
    };

    void _resetCaches();
    std::string cleanFormat(std::string_view format);
    InternedFile internFile(const std::string& path);
    uint64_t internFunction(const std::string& function);
    uint64_t intern(const char* insert, const char* select, const std::string& name);
    void trimAfter(uint64_t insertedRowId);

    const std::string _insert = "INSERT INTO log_messages VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ? )";
    const std::string _trim = "DELETE FROM log_messages WHERE rowid < ?";
    const std::optional<std::string> _subsystem;
    const std::optional<std::string> _category;
    Cache<InternedFile> _filenames;
    Cache<uint64_t> _functions;
    Cache<std::string> _formats;
    const std::regex _debraceRe{R"(([^%]?)%\{(:?public|private)\})"};

    mutable std::mutex mutex_; // the counters and settings below
    uint64_t _categoryIndex = UINT64_MAX;
    uint64_t _subsystemIndex = UINT64_MAX;
    int32_t _rowCount = 1;
    uint32_t level_ = 4;
    uint32_t trimProbabilityDenominator_ = 500;
    uint64_t trimAmount_ = 1000;
};
