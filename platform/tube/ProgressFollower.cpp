/*
 * Mirrors a remote progress in a local one, one poll at a time: each answer is copied to the proxy
 * and, unless it was the last, leads to the next poll. The callbacks hold proxy and connection
 * weakly, so following keeps neither alive.
 */
#include "platform/tube/ProgressFollower.h"

#include "platform/tube/Connection.h"
#include "platform/tube/ProgressEndpoint.h"
#include "platform/tube/Proxy.h"

#include <atomic>

namespace platform::tube {

int64_t ProgressFollower::nextToken() {
    static std::atomic<int64_t> next{1};
    return next++;
}

std::shared_ptr<JXProgress> ProgressFollower::follow(const std::shared_ptr<Connection>& connection,
                                                     int64_t token) {
    auto proxy = JXProgress::discreteProgressWithTotalUnitCount(0);
    std::weak_ptr<Connection> weak = connection;
    proxy->setCancellationHandler([weak, token] {
        if (auto c = weak.lock())
            ClientCall<ProgressCancel>::call(c, token);
    });
    // The publisher's first version is 1, so asking for one past 0 is answered as soon as the
    // service has published the progress.
    poll(connection, proxy, token, 0);
    return proxy;
}

void ProgressFollower::poll(std::weak_ptr<Connection> connection, std::weak_ptr<JXProgress> proxy,
                            int64_t token, int64_t afterVersion) {
    auto c = connection.lock();
    if (!c || proxy.expired())
        return;
    ClientCall<ProgressUpdate>::call(
        c, token, afterVersion,
        [connection, proxy, token](int64_t version, int64_t total, int64_t completed,
                                   bool cancelled) {
            auto p = proxy.lock();
            if (!p)
                return;
            p->setTotalUnitCount(total);
            p->setCompletedUnitCount(completed);
            if (cancelled)
                p->cancel();
            // A total of 0 does not count as finished, even at 0 of 0. 10 of 10 does; 4 of 10 at
            // version 2 polls again for a version past 2.
            bool done = cancelled || (total > 0 && completed >= total);
            if (!done)
                poll(connection, proxy, token, version);
        },
        [](const Error&) {});
}

} // namespace platform::tube
