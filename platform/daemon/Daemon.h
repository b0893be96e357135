#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/tube/Event.h"
#include "platform/tube/Service.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct QLLogHandle;

namespace platform::tube {
class Connection;
class Listener;
} // namespace platform::tube

namespace platform::daemon {

// The rotating disk log a daemon writes ("crated.log" rotated to "crated.1" ...).
struct DiskLog {
    std::string name; // what its lines carry
    std::string path; // a host path
    int level = 5;
    int fileCount = 1;
    uint64_t sizeLimit = 0;
};

// How every daemon starts. main() is its start-up order in named steps:
//
//   int main() {
//       daemon::Daemon d("crated");
//       d.openLog({...});
//       auto queues = makeQueues();                       // the daemon's …Queues.h
//       Environment env = makeEnvironment(d, queues);     // collaborators, passed down
//       runStartupPasses(env);
//       d.serveMessages(kServiceName, handler, queues.listener);
//       d.serve(kOtherService, makeOtherService(env));
//       return d.run();
//   }
//
// Each served name takes the listening socket the service manager handed over, or binds its
// own when the daemon was started by hand. A listener that cannot start ends the daemon at
// once: the failure is reported (the log line) and the process exits non-zero, so the service
// manager sees the failure and restarts it; there is no half-running daemon.
class Daemon {
public:
    // What a start-up failure says before the daemon exits: the step and why.
    using FailureReport = std::function<void(const std::string& what, const Error& why)>;
    using Accept = std::function<bool(const std::shared_ptr<tube::Connection>&)>;
    using MessageHandler =
        std::function<void(const std::shared_ptr<tube::Connection>&, const tube::Event&)>;

    static constexpr int kStartupFailureExit = 70;

    explicit Daemon(std::string name);
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    const std::string& name() const { return name_; }

    // Opens the rotating disk log; null when it cannot (the daemon says so its own way).
    QLLogHandle* openLog(const DiskLog& log);
    QLLogHandle* log() const { return log_; }

    // The daemon's own words for a start-up failure, and its exit code. The unified log always
    // gets "<what>: <why>"; by default that line goes to the disk log (when open) too, and the
    // exit code is kStartupFailureExit.
    void onStartupFailure(FailureReport report, int exitCode = kStartupFailureExit);
    // Reports and exits.
    [[noreturn]] void fail(const std::string& what, const Error& why) const;

    // Takes the listening sockets of these names now, before the daemon touches what it
    // shares with another instance of itself (its files, its tables): one started by hand on a
    // root where a name is served already ends here with that state untouched. Any listener
    // made later for a name (serve(), or the daemon's own) takes its socket. Sockets the
    // service manager handed over are the daemon's already.
    void claim(const std::vector<std::string>& serviceNames);

    // An exported-interface service: every connection gets the service's object.
    void serve(const std::string& serviceName, const tube::Service& service,
               std::shared_ptr<dispatch::Queue> queue = nullptr);
    // Per-connection set-up (handlers, an exported object made for that connection, a remote
    // interface); answering false refuses the connection. The skeleton resumes it.
    void serve(const std::string& serviceName, Accept accept,
               std::shared_ptr<dispatch::Queue> queue = nullptr);
    // A dictionary service: the handler gets every event of every connection, on that
    // connection's queue.
    void serveMessages(const std::string& serviceName, MessageHandler handler,
                       std::shared_ptr<dispatch::Queue> queue = nullptr);

    const std::vector<std::shared_ptr<tube::Listener>>& listeners() const { return listeners_; }

    // Ends the process with status 0 once no transaction is open and no request is being
    // answered (a handler running, or a reply still owed): a shutdown lets the requests in
    // flight finish, and those that come meanwhile are served as usual. Once asked, it stays
    // asked.
    static void exitWhenClean();

    // Runs the main queue; never returns. Sockets the service manager handed over that no
    // listener took yet are noted first: a name served by mistake shows. From here on the
    // daemon publishes what holds it busy (ActivityPublisher.h).
    [[noreturn]] int run();

private:
    class Delegate;

    std::string name_;
    QLLogHandle* log_ = nullptr;
    std::string diskLogPath_;
    FailureReport report_;
    int failureExit_ = kStartupFailureExit;
    std::vector<std::shared_ptr<tube::Listener>> listeners_;
    std::vector<std::shared_ptr<Delegate>> delegates_;
};

} // namespace platform::daemon
