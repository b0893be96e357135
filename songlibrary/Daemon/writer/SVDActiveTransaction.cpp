/*
 * Holds a library connection for the length of one transaction and records when it was last asked
 * for. The writer gets the connection through connection(), which refreshes the time its watchdog
 * looks at, and takes it away for good with relinquishConnection(). connectionMutex_ guards just
 * the pointer; the separate lock()/unlock() pair is what keeps a whole request to itself.
 */
#include "songlibrary/Daemon/writer/SVDActiveTransaction.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/log/Format.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "songlibrary/Daemon/service/SVDClient.h"

#include <cstdio>
#include <stdexcept>

namespace songvaultd {

// Runs inside the initializer list, so a null connection throws before identifierOf dereferences
// it. This relies on connection_ being declared ahead of identifier_, and identifier_ ahead of
// keepAlive_, whose name contains it.
static const std::shared_ptr<platform::medialib::SV3DatabaseConnection>&
required(const std::shared_ptr<platform::medialib::SV3DatabaseConnection>& connection) {
    if (!connection)
        throw std::invalid_argument("Tried to create a transaction object with a nil connection.");
    return connection;
}

static platform::Uuid identifierOf(const platform::medialib::SV3DatabaseConnection& connection) {
    return connection.currentTransactionID().value_or(platform::Uuid::random());
}

SVDActiveTransaction::SVDActiveTransaction(
    std::shared_ptr<platform::medialib::SV3Tunestack> library, ConnectionPtr connection,
    std::shared_ptr<SVDClient> client)
    : library_(std::move(library)), connection_(required(connection)), client_(std::move(client)),
      identifier_(identifierOf(*connection_)),
      keepAlive_(platform::log::format("Database transaction %@", identifier_)) {
    if (!library_)
        throw std::invalid_argument("Tried to create a transaction object without a library.");
    updateLastUsed();
}

SVDActiveTransaction::ConnectionPtr SVDActiveTransaction::connection() {
    updateLastUsed();
    std::lock_guard<std::mutex> lock(connectionMutex_);
    return connection_;
}

SVDActiveTransaction::ConnectionPtr SVDActiveTransaction::relinquishConnection() {
    std::lock_guard<std::mutex> lock(connectionMutex_);
    // The exchange under the mutex means that one caller at most receives the connection, and
    // later calls get null. A null from connection() is how the writer notices that a transaction
    // has ended.
    return std::exchange(connection_, nullptr);
}

void SVDActiveTransaction::updateLastUsed() {
    setLastUsedTime(
        platform::Date::fromSystemClock(platform::Clock::wallNow()).secondsSinceReference());
}

std::string SVDActiveTransaction::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    std::string connection;
    {
        // Reads the pointer directly, because connection() would stamp the last used time and a
        // mere log line would keep an idle transaction alive.
        std::lock_guard<std::mutex> lock(connectionMutex_);
        connection = connection_ ? connection_->description() : "(null)";
    }
    const std::string name = client_ ? client_->name() : "(null)";
    const int pid = client_ ? int(client_->processID()) : 0;
    char lastUsed[64];
    std::snprintf(lastUsed, sizeof lastUsed, "%f", lastUsedTime());
    return std::string("<SVDActiveTransaction ") + address +
           "\n\tidentifier:             " + identifier_.string() +
           "\n\treadonly:               " + (readOnly() ? "YES" : "NO") +
           "\n\toriginating process:    " + name + " [" + std::to_string(pid) + "]" +
           "\n\tconnection:             " + connection + "\n\tlast used time:         " + lastUsed;
}

} // namespace songvaultd
