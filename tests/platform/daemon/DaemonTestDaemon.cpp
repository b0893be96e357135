// daemon_test_daemon <service>...: claims its names, then serves the ping protocol on each,
// through the daemon skeleton. A name it cannot serve ends it, as every daemon ends.
#include "platform/daemon/Daemon.h"

#include "platform/tube/Listener.h"
#include "tests/platform/daemon/PingProtocol.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <vector>

namespace tube = platform::tube;
using daemontest::PingProtocol;

using Reply = tube::OnceReply<int64_t, bool>;

// The one reply Hold keeps.
struct Held {
    // Guards reply: handlers run on their connection's queue, so a Hold and a Release from
    // different clients can run at the same time.
    std::mutex mutex;
    std::optional<Reply> reply;
};

// Builds the service for one name. activated belongs to that name's listener, while held is shared
// by all names, so a Release on one name can answer a Hold made on another.
static tube::Service serviceFor(const std::shared_ptr<std::atomic<bool>>& activated,
                                const std::shared_ptr<Held>& held) {
    return tube::service<PingProtocol>(
        tube::row<PingProtocol::Ping>(nullptr, tube::onConnectionQueue(),
                                      [activated](const tube::Caller&, Reply reply) {
                                          // The flag is read at each call and not when the row is
                                          // built, because main sets it only after serve has
                                          // returned.
                                          reply(int64_t(::getpid()), *activated);
                                      }),
        tube::row<PingProtocol::Hold>(nullptr, tube::onConnectionQueue(),
                                      [held](const tube::Caller&, Reply reply) {
                                          {
                                              std::lock_guard lock(held->mutex);
                                              held->reply = std::move(reply);
                                          }
                                          // Asked only after the reply is stored, so the answer
                                          // still owed is already in place when the daemon is told
                                          // to end.
                                          platform::daemon::Daemon::exitWhenClean();
                                      }),
        tube::row<PingProtocol::Release>(nullptr, tube::onConnectionQueue(),
                                         [held](const tube::Caller&, Reply reply) {
                                             std::optional<Reply> waiting;
                                             {
                                                 std::lock_guard lock(held->mutex);
                                                 // The swap empties the slot under the lock, so two
                                                 // Releases cannot both take one reply; the reply is
                                                 // then sent with the lock released.
                                                 waiting.swap(held->reply);
                                             }
                                             if (waiting)
                                                 (*waiting)(int64_t(::getpid()), true);
                                             // Calling the held reply does not empty the optional,
                                             // so has_value still tells whether one was waiting.
                                             reply(int64_t(::getpid()), waiting.has_value());
                                         }));
}

// What a daemon shares with another instance of itself: one line a start, once it owns its
// names (DAEMON_TEST_STARTS names the file).
static void noteStart() {
    if (const char* file = std::getenv("DAEMON_TEST_STARTS"))
        std::ofstream(file, std::ios::app) << ::getpid() << "\n";
}

int main(int argc, char** argv) {
    platform::daemon::Daemon d("daemon_test_daemon");
    // All names are claimed before any is served. A failed claim ends the process here, so
    // noteStart runs only in an instance that owns its names.
    d.claim(std::vector<std::string>(argv + 1, argv + argc));
    noteStart();
    auto held = std::make_shared<Held>();
    for (int i = 1; i < argc; ++i) {
        auto activated = std::make_shared<std::atomic<bool>>(false);
        // serve puts the new listener at the back of listeners, which is where its flag is read
        // from.
        d.serve(argv[i], serviceFor(activated, held));
        *activated = d.listeners().back()->isActivated();
    }
    return d.run();
}
