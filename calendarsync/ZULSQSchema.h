#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZULSQFile;
class ZULSQStatement;

// A table set of a ZULSQFile. Inert until added to a file, which creates its tables and
// migrates it from its stored version.
class ZULSQSchema {
public:
    using RunBlock = std::function<int(ZULSQStatement&)>;
    using MultipleRunBlock = std::function<int(const std::vector<ZULSQStatement*>&)>;

    virtual ~ZULSQSchema() = default;

    virtual void createTables() = 0;
    virtual int32_t currentVersion() { return 1; }
    virtual void migrateFrom(int32_t /*storedVersion*/) {}
    virtual std::string instanceName() = 0;

    void executeSql(const std::string& sql);
    void parseSqlAndRun(const std::string& sql, const RunBlock& run);
    void parseMultipleSqlAndRun(const std::vector<std::string>& sql, const MultipleRunBlock& run);
    void begin();
    void commit();
    void rollback();
    uint64_t lastInsertedRowId();

    ZULSQFile* db() const { return file_; }

private:
    friend class ZULSQFile;
    // Holds the file alive, except for the file's own versions store, which the file owns.
    void attach(ZULSQFile* file, std::shared_ptr<ZULSQFile> owner);

    ZULSQFile* file_ = nullptr;
    std::shared_ptr<ZULSQFile> owner_;
};
