#pragma once

#include "migrator/KQMigratorProxy.h"

#include <map>
#include <memory>
#include <mutex>

namespace carryover {

// The live proxies of the process, one per connection: what keeps each alive between its
// requests.
class KQMigratorProxyList {
public:
    static KQMigratorProxyList& shared();

    // The connection's proxy, made on its first message.
    std::shared_ptr<KQMigratorProxy>
    proxyFor(const std::shared_ptr<platform::tube::Connection>& connection);
    // The connection went; logs once the list is empty.
    void remove(const platform::tube::Connection* connection);

private:
    std::mutex mutex_;
    std::map<const platform::tube::Connection*, std::shared_ptr<KQMigratorProxy>> proxies_;
};

} // namespace carryover
