#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace connectivity {

// The messages an app has in flight: at most ten; once shut, the window opens again when six
// or fewer are left.
class TQDMessageWindow {
public:
    static constexpr size_t kMaximumOutstanding = 10;
    static constexpr size_t kReopenAt = 6;

    // False (and the window shut) when ten or more are outstanding: the message is refused.
    bool hasRoom();
    void add(const std::string& identifier) { outstanding_.push_back(identifier); }
    // After a send was handed on: whether the app may send the next one.
    bool updateAllowed();
    // Removes every equal entry; true when this opened the shut window (tell the app).
    bool remove(const std::string& identifier);
    // Empties the window; true when it was shut (tell the app).
    bool clear();

    bool allowMessageSending() const { return allowMessageSending_; }
    void setAllowMessageSending(bool allow) { allowMessageSending_ = allow; }
    size_t count() const { return outstanding_.size(); }
    const std::vector<std::string>& outstanding() const { return outstanding_; }

private:
    std::vector<std::string> outstanding_;
    bool allowMessageSending_ = true;
};

} // namespace connectivity
