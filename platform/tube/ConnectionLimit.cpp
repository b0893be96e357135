/*
 * Counts the connections each user holds on one service and refuses those past the limit. admit()
 * raises the count under the table's mutex and hands back a slot, and the count falls when the
 * last reference to that slot goes. Refusals pass through refusedLocked(), which either logs them
 * or adds them to a tally for the next report.
 */
#include "platform/tube/ConnectionLimit.h"

#include "platform/log/Logger.h"
#include "platform/tube/CountSetting.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform::tube {

static const log::Logger& logger() {
    static const log::Logger* l = new log::Logger("com.velbin.tube", "listener");
    return *l;
}

class ConnectionLimit::Slot {
public:
    Slot(std::shared_ptr<Table> table, uid_t uid, std::size_t perUser)
        : table_(std::move(table)), uid_(uid), perUser_(perUser) {}
    ~Slot() {
        // Takes the table's mutex itself, so a slot must not be let go by a thread that already
        // holds it.
        std::lock_guard<std::mutex> lock(table_->mutex);
        auto it = table_->users.find(uid_);
        if (it == table_->users.end())
            return;
        User& user = it->second;
        --user.held;
        // With a limit of 256, dropping from 256 to 255 ends the burst.
        if (user.held < perUser_)
            user.refusing = false;
        // A user once reported is remembered, so that its next burst keeps to the interval.
        if (user.held == 0 && !user.reported)
            table_->users.erase(it);
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

private:
    std::shared_ptr<Table> table_;
    uid_t uid_;
    std::size_t perUser_;
};

std::optional<std::size_t> ConnectionLimit::parsePerUser(const char* text) {
    return countSetting(text);
}

std::size_t ConnectionLimit::perUserFromEnvironment() {
    return parsePerUser(std::getenv(kPerUserEnvironment)).value_or(kDefaultPerUser);
}

ConnectionLimit::ConnectionLimit(std::string serviceName, std::size_t perUser)
    : serviceName_(std::move(serviceName)), perUser_(perUser), table_(std::make_shared<Table>()) {}

bool ConnectionLimit::isExempt(uid_t uid) {
    return uid == 0 || uid == ::geteuid();
}

ConnectionLimit::Admission ConnectionLimit::admit(uid_t uid, pid_t pid) {
    // Exempt users never enter the table, so held() reads 0 for them.
    if (isExempt(uid))
        return {true, nullptr};
    std::lock_guard<std::mutex> lock(table_->mutex);
    User& user = table_->users[uid];
    if (user.held >= perUser_) {
        refusedLocked(user, uid, pid);
        return {};
    }
    ++user.held;
    return {true, std::make_shared<Slot>(table_, uid, perUser_)};
}

void ConnectionLimit::refusedLocked(User& user, uid_t uid, pid_t pid) {
    Clock::TimePoint now = Clock::now();
    // After a report at 10.0 s, a burst starting at 10.4 s is only tallied. That also sets
    // refusing, so the burst stays unlogged past 11.0 s, until a slot's release brings the user
    // under the limit.
    bool quiet = user.reported && now - *user.reported < kReportInterval;
    if (user.refusing || quiet) {
        user.refusing = true;
        ++user.unreported;
        return;
    }
    user.refusing = true;
    if (user.unreported == 0)
        logger().error("connection to %{public}s from pid %d refused: uid %u holds %zu "
                       "connections, the most one user may",
                       serviceName_, int(pid), unsigned(uid), user.held);
    else
        logger().error("connection to %{public}s from pid %d refused: uid %u holds %zu "
                       "connections, the most one user may (%llu refused since the last report)",
                       serviceName_, int(pid), unsigned(uid), user.held,
                       (unsigned long long)user.unreported);
    user.reported = now;
    user.unreported = 0;
}

std::size_t ConnectionLimit::held(uid_t uid) const {
    std::lock_guard<std::mutex> lock(table_->mutex);
    auto it = table_->users.find(uid);
    // Looked up with find, since operator[] would add an entry for a user who holds nothing.
    return it == table_->users.end() ? 0 : it->second.held;
}

} // namespace platform::tube
