#include "platform/workspace/RNRecordCache.h"

namespace platform::workspace {

std::optional<RNRecordCache::Entry> RNRecordCache::find(const std::string& id, bool placeholder) const {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(Key(id, placeholder));
    if (found == entries_.end())
        return std::nullopt;
    return found->second;
}

void RNRecordCache::keep(const std::string& id, bool placeholder, Entry entry) {
    std::lock_guard lock(mutex_);
    Key key(id, placeholder);
    if (entries_.size() >= kMostEntries && !entries_.count(key))
        entries_.clear();
    entries_[std::move(key)] = std::move(entry);
}

} // namespace platform::workspace
