#include "migrator/KQMigratorProxy.h"

#include "platform/daemon/Daemon.h"
#include "platform/dispatch/Queue.h"
#include "platform/migration/KQLog.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/tube/Message.h"
#include "platform/tube/Transaction.h"

#include <chrono>

namespace carryover {

using platform::Dictionary;
using platform::Value;
using platform::tube::Message;

namespace {

constexpr auto kExitDelay = std::chrono::nanoseconds(10'500'000'000);

const void* eventOf(const Message& message) {
    return &message.body();
}

// Requests of any shape: a key of another type reads as missing.
bool boolOf(const Message& message, const char* key) {
    const Value* v = message.find(key);
    return v && (v->isBool() || v->isInteger()) && v->asBool();
}

std::optional<std::string> stringOf(const Message& message, const char* key) {
    const Value* v = message.find(key);
    return v && v->isString() ? std::optional<std::string>(v->asString()) : std::nullopt;
}

void reply(const Message& message, const Dictionary& body) {
    auto answer = message.createReply();
    auto connection = message.remoteConnection();
    if (!answer || !connection)
        return;
    for (const auto& [key, value] : body)
        answer->body()[key] = value;
    connection->send(*answer);
}

} // namespace

// The end of one valid request: its transaction is closed at its exit time (10.5 s after it
// came), or at once when that has passed, and the process may then exit clean.
class KQMigratorProxy::RequestEnd {
public:
    RequestEnd(const Message& message, int64_t msgID, pid_t pid)
        : event_(eventOf(message)), msgID_(msgID), pid_(pid),
          exitTime_(platform::Clock::deadline(kExitDelay)),
          transaction_(platform::tube::Transaction::begin("com.velbin.carryover.request")) {}

    void operator()() const {
        _KQLogFunc(7, "KQMigratorProxy did complete for event %p msgID %@ from client pid %@.",
                   event_, Value(msgID_), Value(int64_t(pid_)));
        auto transaction = transaction_;
        const void* event = event_;
        int64_t msgID = msgID_;
        pid_t pid = pid_;
        auto left = exitTime_ - platform::Clock::now();
        if (left < platform::Clock::Duration::zero())
            left = platform::Clock::Duration::zero();
        // `after` scales what it is given; the exit time is scaled already.
        auto delay = std::chrono::duration_cast<platform::Clock::Duration>(
            std::chrono::duration<double, std::nano>(double(left.count()) /
                                                     platform::Clock::scale()));
        platform::dispatch::mainQueue()->after(delay, [transaction, event, msgID, pid] {
            transaction->end();
            _KQLogFunc(7,
                       "KQMigratorProxy did end transaction for event %p msgID %@ from client pid "
                       "%@. will attempt to exit clean.",
                       event, Value(msgID), Value(int64_t(pid)));
            platform::daemon::Daemon::exitWhenClean();
        });
    }

    const void* event() const { return event_; }
    int64_t msgID() const { return msgID_; }
    pid_t pid() const { return pid_; }

private:
    const void* event_;
    int64_t msgID_;
    pid_t pid_;
    platform::Clock::TimePoint exitTime_;
    std::shared_ptr<platform::tube::Transaction> transaction_;
};

KQMigratorProxy::KQMigratorProxy(std::shared_ptr<platform::tube::Connection> connection)
    : KQTUBEConnection(std::move(connection)) {}

bool KQMigratorProxy::requiresEntitlement(int64_t msgID) {
    switch (msgID) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 8:
        return true;
    default:
        return false;
    }
}

bool KQMigratorProxy::allowed(int64_t msgID, pid_t pid) const {
    if (!requiresEntitlement(msgID))
        return true;
    Value granted = connection()->copyEntitlementValue(kKQMigratorAllowedEntitlement);
    if (granted.isBool() && granted.asBool())
        return true;
    _KQLogFunc(3, "KQMigratorProxy refused msgID %@ from client pid %@: it lacks %@", Value(msgID),
               Value(int64_t(pid)), kKQMigratorAllowedEntitlement);
    return false;
}

void KQMigratorProxy::handleMessage(const Message& message) {
    int64_t msgID = platform::getOr<int64_t>(message.body(), "msgID", 0);
    pid_t pid = connection()->processIdentifier();
    _KQLogFunc(7, "KQMigratorProxy handling event %p msgID %@ from client pid %@", eventOf(message),
               Value(msgID), Value(int64_t(pid)));
    if (uint64_t(msgID) > 9) {
        _KQLogFunc(7, "KQMigratorProxy received invalid message ID (%lld)",
                   static_cast<long long>(msgID));
        return;
    }
    // The protocol has no error keys: a refused client only loses its connection.
    if (!allowed(msgID, pid)) {
        connection()->cancel();
        return;
    }
    dispatch(msgID, message, std::make_shared<RequestEnd>(message, msgID, pid));
}

void KQMigratorProxy::migrate(const Message& message, const std::shared_ptr<RequestEnd>& end) {
    auto plugin = stringOf(message, "lastRelevantPlugin");
    _KQLogFunc(6, "lastRelevantPlugin %@ %s", plugin.value_or(""), plugin.value_or(""));
    // Both callbacks may outlive this proxy (a joined request is answered by the run).
    auto request = std::make_shared<Message>(message);
    migrator_.migrate(
        boolOf(message, "checkNecessity"), plugin, connection(),
        [request, end](int64_t result) {
            _KQLogFunc(7, "KQMigratorProxy event %p will send migration result %@ to client pid %@",
                       end->event(), Value(result), Value(int64_t(end->pid())));
            // Each code is the request's last: once told 3, a client is not told again.
            reply(*request, Dictionary{{"migrationResult", result}});
        },
        [end] { (*end)(); });
}

void KQMigratorProxy::dispatch(int64_t msgID, const Message& message,
                               const std::shared_ptr<RequestEnd>& end) {
    auto event = Value(int64_t(msgID));
    auto pid = Value(int64_t(end->pid()));
    const void* address = end->event();
    const char* sent = "KQMigratorProxy did send response for event %p msgID %@ to client pid %@.";
    switch (msgID) {
    case 0:
        migrate(message, end);
        return;
    case 1:
        migrator_.orderedPluginIdentifiers([&](std::vector<std::string> descriptions) {
            platform::Array results;
            for (auto& description : descriptions)
                results.push_back(std::move(description));
            reply(message, Dictionary{{"results", std::move(results)}});
            (*end)();
        });
        return;
    case 2:
        migrator_.testMigrationUI(boolOf(message, "progress"), boolOf(message, "invert"),
                                  [end] { (*end)(); });
        return;
    case 3:
        platform::notify::NotificationCenter::defaultCenter().post(
            kKQMigratorChangeProgressWindowVisibilityNotification,
            Dictionary{{kKQMigratorProgressWindowVisibility, boolOf(message, "visible")}});
        reply(message, Dictionary{{"success", true}});
        _KQLogFunc(7,
                   "KQMigratorProxy did send response for event %p msgID %@ to client pid %@. "
                   "will attempt to exit clean.",
                   address, event, pid);
        break;
    case 4:
        migrator_.forceMigrationOnNextReboot([&] { reply(message, Dictionary{}); });
        break;
    case 5: {
        bool needed = migrator_.isMigrationNeeded(end->pid());
        reply(message, Dictionary{{"isMigrationNeeded", needed}});
        _KQLogFunc(7,
                   "KQMigratorProxy did send response for event %p msgID %@ to client pid %@. "
                   "Migration Needed? %@",
                   address, event, pid, Value(needed ? "YES" : "NO"));
        break;
    }
    case 6: {
        uint64_t disposition = migrator_.userDataDisposition();
        reply(message, Dictionary{{"disposition", Value(disposition)}});
        _KQLogFunc(7,
                   "KQMigratorProxy did send response for event %p msgID %@ to client pid %@. "
                   "User data disposition %x",
                   address, event, pid, disposition);
        break;
    }
    case 7: {
        auto previous = migrator_.previousBuildVersion();
        Dictionary body;
        if (previous)
            body["previousBuildVersion"] = *previous;
        reply(message, body);
        _KQLogFunc(7,
                   "KQMigratorProxy did send response for event %p msgID %@ to client pid %@. "
                   "Previous build version %@",
                   address, event, pid, previous ? Value(*previous) : Value());
        break;
    }
    case 8:
        migrator_.reportMigrationFailure();
        reply(message, Dictionary{});
        _KQLogFunc(7, sent, address, event, pid);
        break;
    case 9: {
        auto phase = migrator_.migrationPhaseDescription();
        Dictionary body;
        if (phase)
            body["description"] = *phase;
        reply(message, body);
        _KQLogFunc(7, sent, address, event, pid);
        break;
    }
    }
    (*end)();
}

} // namespace carryover
