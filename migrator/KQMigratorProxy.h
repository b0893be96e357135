#pragma once

#include "migrator/KQMigrator.h"
#include "platform/migration/KQTUBEConnection.h"

#include <cstdint>
#include <memory>

namespace carryover {

inline constexpr const char* kKQMigratorServiceName = "com.velbin.carryover";
// What a client needs for the requests that change anything (0, 2, 3, 4 and 8).
inline constexpr const char* kKQMigratorAllowedEntitlement = "com.velbin.private.carryover.allowed";

// One client connection of the service, with its own driver: each request holds a
// transaction until 10.5 s after it came and its work is over.
class KQMigratorProxy : public platform::migration::KQTUBEConnection {
public:
    explicit KQMigratorProxy(std::shared_ptr<platform::tube::Connection> connection);

    void handleMessage(const platform::tube::Message& message) override;

    // Whether the msgID needs the entitlement.
    static bool requiresEntitlement(int64_t msgID);

private:
    class RequestEnd;
    bool allowed(int64_t msgID, pid_t pid) const;
    void dispatch(int64_t msgID, const platform::tube::Message& message,
                  const std::shared_ptr<RequestEnd>& end);
    void migrate(const platform::tube::Message& message, const std::shared_ptr<RequestEnd>& end);

    KQMigrator migrator_;
};

} // namespace carryover
