#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/svcmgr/LocalSocket.h"
#include "platform/svcmgr/Protocol.h"
#include "platform/svcmgr/daemon/ActivityBook.h"
#include "platform/svcmgr/daemon/EventLoop.h"
#include "platform/svcmgr/daemon/Job.h"
#include "platform/svcmgr/daemon/ServiceDefinition.h"
#include "platform/svcmgr/daemon/Session.h"

#include "platform/tube/PidTable.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::svcmgr {

// The service manager: it holds every service's listening sockets, starts a daemon when a
// client connects, a launch event comes or an activity is due, restarts keep-alive daemons,
// reaps them, and serves its socket (daemons checking in, and the control requests of tools
// and tests). Everything runs on the event loop's thread.
class ServiceManager {
public:
    // On-demand daemons end after this long idle unless their definition says otherwise.
    static constexpr int kDefaultIdleExitSeconds = 30;
    // Between SIGTERM and SIGKILL at shutdown.
    static constexpr auto kStopGrace = std::chrono::seconds(5);

    // `environment` is what every daemon starts from ("NAME=value").
    ServiceManager(EventLoop& loop, std::vector<ServiceDefinition> definitions,
                   std::vector<std::string> environment);
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    // Binds the sockets, registers the launch events and runs the boot tasks one after
    // another; once they have ended, starts what runs at boot and what work waits for.
    Status start();
    // Stops every daemon and, once all are gone, removes svcmgr's files and stops the loop.
    void shutdown();
    // Whether the loop stopped for a userspace reboot (the exit status says so).
    bool userspaceRebootRequested() const { return userspaceReboot_; }
    // After SIGCHLD.
    void reapChildren();

private:
    using Handler = int64_t (ServiceManager::*)(Session&, const Dictionary&, Dictionary&);
    struct Command {
        protocol::Op op;
        Handler handler;
    };
    static const Command kCommands[];

    struct LaunchTarget {
        std::string label;
        std::string stream;
        std::string name;
    };

    Job* jobOfLabel(const std::string& label);
    Job* jobOfPid(pid_t pid);

    // Jobs.
    void bindSockets(Job& job);
    void updateWatch(Job& job);
    bool launch(Job& job, const std::string& reason);
    std::function<void(pid_t)> personaRecorder(const Job& job);
    void jobExited(Job& job, int waitStatus);
    void scheduleRestart(Job& job);
    std::vector<std::string> environmentFor(const Job& job) const;
    void finishShutdownIfDone();
    void removeFiles();

    // Boot tasks, then the rest of the boot.
    void runNextBootTask();
    void bootTaskEnded(Job& job, int waitStatus);
    void finishBoot();

    // The device state activities' criteria read.
    void watchDeviceState();
    std::shared_ptr<dispatch::Queue> notifyQueue();

    // Launch events.
    void registerLaunchEvents();
    void onNotification(const std::string& name, const Dictionary& userInfo);
    void deliverEvents(Job& job, const std::string& stream);

    // Sessions.
    void acceptSessions();
    void onSessionEvent(uint64_t id, uint32_t events);
    void handle(Session& session, const Dictionary& message);
    void sendTo(Session& session, const Dictionary& message);
    bool sendToOwner(const std::string& owner, const Dictionary& message);
    void closeSession(uint64_t id);
    void closeDroppedSessions();
    void updateSessionWatch(Session& session);

    // Requests, one handler per op; each answers a status (0, or an errno value).
    int64_t checkInStream(Session&, const Dictionary&, Dictionary&);
    int64_t registerActivity(Session&, const Dictionary&, Dictionary&);
    int64_t checkedIn(Session&, const Dictionary&, Dictionary&);
    int64_t setCriteria(Session&, const Dictionary&, Dictionary&);
    int64_t setState(Session&, const Dictionary&, Dictionary&);
    int64_t createPersona(Session&, const Dictionary&, Dictionary&);
    int64_t destroyPersona(Session&, const Dictionary&, Dictionary&);
    int64_t reboot(Session&, const Dictionary&, Dictionary&);
    int64_t list(Session&, const Dictionary&, Dictionary&);
    int64_t listActivities(Session&, const Dictionary&, Dictionary&);
    int64_t fire(Session&, const Dictionary&, Dictionary&);
    int64_t scriptDefer(Session&, const Dictionary&, Dictionary&);
    int64_t records(Session&, const Dictionary&, Dictionary&);
    int64_t stop(Session&, const Dictionary&, Dictionary&);
    int64_t shutdownRequest(Session&, const Dictionary&, Dictionary&);
    int64_t removeExternalService(Session&, const Dictionary&, Dictionary&);

    EventLoop& loop_;
    std::vector<std::string> environment_;
    std::map<std::string, std::unique_ptr<Job>> jobs_;
    ActivityBook activities_;

    FileDescriptor listener_;
    SocketFileId listenerFile_;
    uint64_t nextSession_ = 1;
    std::map<uint64_t, std::unique_ptr<Session>> sessions_;
    std::map<std::string, uint64_t> ownerSessions_;
    std::set<uint64_t> dropped_;

    std::shared_ptr<dispatch::Queue> notifyQueue_;
    std::map<std::string, std::vector<LaunchTarget>> launchTargets_;

    Array personas_;
    // The persona each job was started in, by pid and start time, for tube to read.
    std::shared_ptr<tube::PidTable> personaTable_;
    Array reboots_;
    Array externalRemovals_;
    bool shuttingDown_ = false;
    bool userspaceReboot_ = false;
    // Until the boot tasks have ended nothing else starts; these are still to run.
    bool booting_ = true;
    std::deque<std::string> bootTasks_;
};

} // namespace platform::svcmgr
