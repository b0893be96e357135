#pragma once

#include "platform/foundation/Value.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace platform::workspace {

// The records this process last had from the registry, each with the registry's stamp of
// when it was sent. A look-up names the stamp, and the registry sends the record again only
// when it has changed since. Any thread.
class RNRecordCache {
public:
    struct Entry {
        std::string stamp;
        std::shared_ptr<const Dictionary> record; // none: the registry had no such record
    };

    // Beyond this many, every entry is dropped: each is only a stamp and a record to fetch again.
    static constexpr size_t kMostEntries = 64;

    std::optional<Entry> find(const std::string& id, bool placeholder) const;
    void keep(const std::string& id, bool placeholder, Entry entry);

private:
    using Key = std::pair<std::string, bool>;
    mutable std::mutex mutex_;
    std::map<Key, Entry> entries_;
};

} // namespace platform::workspace
