#include "migrator/KQMigratorProxyList.h"

#include "platform/migration/KQLog.h"

namespace carryover {

KQMigratorProxyList& KQMigratorProxyList::shared() {
    static auto* list = new KQMigratorProxyList();
    return *list;
}

std::shared_ptr<KQMigratorProxy>
KQMigratorProxyList::proxyFor(const std::shared_ptr<platform::tube::Connection>& connection) {
    std::lock_guard lock(mutex_);
    auto& proxy = proxies_[connection.get()];
    if (!proxy)
        proxy = std::make_shared<KQMigratorProxy>(connection);
    return proxy;
}

void KQMigratorProxyList::remove(const platform::tube::Connection* connection) {
    std::shared_ptr<KQMigratorProxy> gone;
    std::lock_guard lock(mutex_);
    auto it = proxies_.find(connection);
    if (it == proxies_.end())
        return;
    gone = std::move(it->second); // released after the lock, like its driver
    proxies_.erase(it);
    if (proxies_.empty())
        _KQLogFunc(7, "CarryOver connections count went to zero.");
}

} // namespace carryover
