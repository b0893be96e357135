#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform::notify {

// Notifications inside one process. A post reaches every observer of its name at once, on
// the posting thread, before post() returns.
class NotificationCenter {
public:
    using Observer = std::function<void(const Dictionary& userInfo)>;
    using Token = uint64_t; // 0 is never a token

    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    Token addObserver(const std::string& name, Observer observer);
    // Once it returns, the observer is not called again (a call already running on another
    // thread finishes). Unknown tokens are ignored.
    void removeObserver(Token token);
    void post(const std::string& name, const Dictionary& userInfo = {});

private:
    struct Entry;

    std::mutex mutex_;
    Token nextToken_ = 1;
    std::map<Token, std::shared_ptr<Entry>> byToken_;
    std::multimap<std::string, std::shared_ptr<Entry>> byName_;
};

} // namespace platform::notify
