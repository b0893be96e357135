#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"
#include "workspace/WSStore.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::dispatch {
class Queue;
}
namespace platform::tube {
class Connection;
}

namespace workspaced {

// The registry's state and who hears of its changes. Every method runs on the registry
// queue (queue()); the install queue reaches it with sync.
class WSRegistry {
public:
    WSRegistry(std::shared_ptr<platform::dispatch::Queue> queue, std::string storePath);

    const std::shared_ptr<platform::dispatch::Queue>& queue() const { return queue_; }
    void load();

    std::optional<platform::Dictionary> record(const std::string& id, bool placeholderOnly) const;
    std::optional<platform::Dictionary> recordForCompanion(const std::string& id) const;
    // The app that holds the plug-in, and the plug-in's record.
    std::pair<std::optional<platform::Dictionary>, std::optional<platform::Dictionary>>
    plugInRecord(const std::string& id) const;
    // The same for the innermost plug-in whose bundle folder holds the path.
    std::pair<std::optional<platform::Dictionary>, std::optional<platform::Dictionary>>
    plugInRecordHolding(const std::string& path) const;
    platform::Array records(int64_t type) const;
    // Names the records as they stand: another with every record change, load and rebuild, so
    // a look-up whose caller holds the answer of the same stamp needs no record sent again.
    std::string changeStamp() const;
    platform::Uuid knowledgeUUID() const { return store_.knowledgeUUID(); }
    uint64_t sequenceNumber() const { return store_.sequenceNumber(); }
    platform::Uuid rebuild() {
        loadedAs_ = platform::Uuid::random();
        return store_.rebuild();
    }
    WSStore& store() { return store_; }

    void observe(const std::shared_ptr<platform::tube::Connection>& connection);
    void stopObserving(const std::shared_ptr<platform::tube::Connection>& connection);

    std::optional<platform::Dictionary> progress(const std::string& id, int64_t phase);
    bool setProgress(const std::string& id, const platform::Dictionary& state);
    bool phaseFinished(const std::string& id, int64_t phase);
    // Anyone may call it: a URL and options that are bounded and a property list can hold
    // are kept, once saved; false with why otherwise.
    bool recordOpenedURL(const std::string& url, const platform::Value& options,
                         platform::Error* error);

    // Record changes: saved, then observers told and the notifications posted.
    bool registerApplication(const std::string& id, platform::Dictionary record);
    // The same in two steps: the record saved without a word (an update records its new paths
    // before its bundle is in place, where observers would look for it), then announced.
    bool saveApplication(const std::string& id, platform::Dictionary record);
    void announceApplication(const std::string& id);
    bool registerPlaceholder(const std::string& id, platform::Dictionary record);
    bool unregisterPlaceholder(const std::string& id);
    bool unregisterApplication(const std::string& id);

private:
    enum class Change { Installed, Uninstalled };
    // The apps by companion identifier and by plug-in identifier, made again when the store
    // has changed since (every record change moves its sequence number): a look-up per message
    // must not walk every app.
    void indexIfChanged() const;
    // A plug-in folder as a running executable's path names it: resolved, kept per folder.
    std::string folderKey(const std::string& bundlePath) const;
    std::pair<std::optional<platform::Dictionary>, std::optional<platform::Dictionary>>
    plugInAt(const std::pair<std::string, size_t>& where) const;
    void tell(Change change, const platform::Array& records);
    static void post(Change change, bool placeholder, const std::string& id);

    std::shared_ptr<platform::dispatch::Queue> queue_;
    WSStore store_;
    platform::Uuid loadedAs_ = platform::Uuid::random(); // new at each load and rebuild
    std::vector<std::weak_ptr<platform::tube::Connection>> observers_;
    mutable std::optional<std::pair<platform::Uuid, uint64_t>> indexedAt_;
    mutable std::map<std::string, std::string> appByCompanion_;
    mutable std::map<std::string, std::pair<std::string, size_t>>
        appByPlugIn_; // app, plug-in index
    mutable std::map<std::string, std::pair<std::string, size_t>> appByPlugInFolder_;
    mutable std::map<std::string, std::string> resolvedFolders_;
};

} // namespace workspaced
