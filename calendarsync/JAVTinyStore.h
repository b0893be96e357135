#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class JAVDatabaseFileManager;

// The pairing's small store: named numbers and strings in one binary property list,
// "tinyStore.plist", written whole after every change. It loads the file once; from then on
// its dictionary is the truth. Every access runs on its serial queue: setters and saves are
// queued, getters wait, so a getter sees every value set before it.
class JAVTinyStore : public std::enable_shared_from_this<JAVTinyStore> {
public:
    static constexpr const char* kFileName = "tinyStore.plist";

    static std::shared_ptr<JAVTinyStore>
    initWithDatabaseManager(const std::shared_ptr<JAVDatabaseFileManager>& manager);
    // On a file of the caller's choosing; none keeps the store in memory.
    static std::shared_ptr<JAVTinyStore> initWithPath(const std::optional<std::string>& path);

    // A null value removes the key.
    void setStringValue(const std::optional<std::string>& value, const std::string& key);
    void setIntegerValue(int32_t value, const std::string& key);
    void setDoubleValue(double value, const std::string& key);

    // The stored object itself, whatever its type; `fallback` when absent.
    platform::Value getStringValueForKey(const std::string& key,
                                         const platform::Value& fallback) const;
    int32_t getIntegerValueForKey(const std::string& key, int32_t fallback) const;
    double getDoubleValueForKey(const std::string& key, double fallback) const;

    // Waits until every change queued before the call is written out.
    void flush() const;

    const std::optional<std::string>& path() const { return path_; }

private:
    explicit JAVTinyStore(std::optional<std::string> path);
    void storeValue(std::optional<platform::Value> value, const std::string& key);
    std::optional<platform::Value> valueForKey(const std::string& key) const;
    void _loadPlist();
    void _savePlist();

    std::shared_ptr<platform::dispatch::Queue> queue_;
    platform::Dictionary plistContents_; // on queue_
    std::optional<std::string> path_;
};
