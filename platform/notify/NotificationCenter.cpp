#include "platform/notify/NotificationCenter.h"

#include <atomic>
#include <vector>

namespace platform::notify {

struct NotificationCenter::Entry {
    Token token;
    std::string name;
    Observer observer;
    std::atomic<bool> removed{false};
};

NotificationCenter& NotificationCenter::defaultCenter() {
    static auto* center = new NotificationCenter;
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name,
                                                          Observer observer) {
    std::lock_guard lock(mutex_);
    auto entry = std::make_shared<Entry>();
    entry->token = nextToken_++;
    entry->name = name;
    entry->observer = std::move(observer);
    byToken_[entry->token] = entry;
    byName_.emplace(name, entry);
    return entry->token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    auto it = byToken_.find(token);
    if (it == byToken_.end())
        return;
    it->second->removed = true;
    auto [first, last] = byName_.equal_range(it->second->name);
    for (auto n = first; n != last; ++n) {
        if (n->second == it->second) {
            byName_.erase(n);
            break;
        }
    }
    byToken_.erase(it);
}

void NotificationCenter::post(const std::string& name, const Dictionary& userInfo) {
    // Observers run without the lock, so they may post, add and remove themselves.
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(mutex_);
        auto [first, last] = byName_.equal_range(name);
        for (auto it = first; it != last; ++it)
            targets.push_back(it->second);
    }
    for (const auto& entry : targets) {
        if (!entry->removed.load())
            entry->observer(userInfo);
    }
}

} // namespace platform::notify
