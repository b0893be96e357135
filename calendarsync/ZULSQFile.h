#pragma once

#include "calendarsync/ZULSQSchema.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
class ZULSQFile;
class ZULSQKeyValueStore;
class ZULSQStatement;

namespace platform::dispatch {
class Queue;
}

class ZULSQFileDelegate {
public:
    virtual ~ZULSQFileDelegate() = default;
    // A new path template for the next open, or nullopt to keep the current one.
    virtual std::optional<std::string> newFileName(ZULSQFile& /*file*/) { return std::nullopt; }
};

// A versioned SQLite file: one connection, one serial queue for all its SQL, a cache of
// prepared statements and the schemas added to it. Re-opens itself (possibly at a new path)
// after failures that a fresh connection may cure.
class ZULSQFile : public std::enable_shared_from_this<ZULSQFile> {
public:
    using RunBlock = ZULSQSchema::RunBlock;
    using MultipleRunBlock = ZULSQSchema::MultipleRunBlock;

    static std::shared_ptr<ZULSQFile> create();
    static std::shared_ptr<ZULSQFile> createWithPath(const std::string& pathTemplate);
    // Takes the path of a "file://" URL.
    static std::shared_ptr<ZULSQFile> createWithURL(const std::string& url);
    static std::shared_ptr<ZULSQFile>
    createWithPath(const std::string& pathTemplate, std::weak_ptr<ZULSQFileDelegate> delegate);

    ~ZULSQFile();
    ZULSQFile(const ZULSQFile&) = delete;
    ZULSQFile& operator=(const ZULSQFile&) = delete;

    void addSchema(const std::shared_ptr<ZULSQSchema>& schema);
    void executeSql(const std::string& sql);
    void parseSqlAndRun(const std::string& sql, const RunBlock& run);
    void parseMultipleSqlAndRun(const std::vector<std::string>& sql, const MultipleRunBlock& run);
    // Only from work on the file's queue, that is from inside a run block.
    void begin();
    void commit();
    void rollback();

    sqlite3* db() const { return db_; }
    const std::string& path() const { return path_; }
    const std::string& pathTemplate() const { return pathTemplate_; }
    std::shared_ptr<ZULSQFileDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ZULSQFileDelegate> delegate) { delegate_ = std::move(delegate); }

    // How many statements the file has prepared into its cache since it was made.
    uint64_t statementsPrepared() const { return statementsPrepared_; }

private:
    struct Attempt;
    static constexpr size_t kStatementCacheLimit = 50;

    ZULSQFile(std::string pathTemplate, std::weak_ptr<ZULSQFileDelegate> delegate);

    void _bootstrap();
    void _recreatePath();
    void _newPath();
    void _createParentDirectory();
    void _openDatabase();
    void _prepDatabase();
    void _addSchemas();
    platform::Dictionary _makeErrorDictionary() const;
    int32_t _instanceVersion(const std::string& instanceName);
    void _setInstanceVersion(const std::string& instanceName, int32_t version);

    void attachSchema(ZULSQSchema& schema);
    int executeOnce(const std::string& sql, bool& statementFailed,
                    std::optional<platform::Dictionary>& error);
    std::shared_ptr<ZULSQStatement> cachedStatement(const std::string& sql, int& code);
    void runTransaction(const char* sql, const char* reason);
    template <class Work>
    void runWithRetry(Work work, const char* name, const char* reason);

    std::shared_ptr<platform::dispatch::Queue> q_;
    std::atomic<int32_t> bootstrapDepth_{0};
    std::map<std::string, std::shared_ptr<ZULSQStatement>> statementCache_;
    std::deque<std::string> statementOrder_; // oldest first; the oldest goes at the limit
    std::unique_ptr<ZULSQKeyValueStore> instanceVersions_;
    std::vector<std::weak_ptr<ZULSQSchema>> memberSchemas_;
    sqlite3* db_ = nullptr;
    std::string path_;
    std::string pathTemplate_;
    std::weak_ptr<ZULSQFileDelegate> delegate_;
    uint64_t statementsPrepared_ = 0;
};
