/*
 * Runs the daemons: binds their sockets, starts them when something asks for them, reaps them and
 * answers requests on the control socket. start() binds everything first, then boot tasks run one
 * by one, and finishBoot() opens the way for the other jobs. Connections, notifications,
 * activities, boot and timers all go through launch(); exits come in through reapChildren() and
 * lead to a back-off, a renewed watch or the end of a shutdown. State belongs to the loop's
 * thread, so notification callbacks only post to it. The flags booting_ and shuttingDown_ decide
 * what launch() and updateWatch() may do.
 */
#include "platform/svcmgr/daemon/ServiceManager.h"

#include "platform/crashreport/CrashReport.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/log/Logger.h"
#include "platform/notify/Notify.h"
#include "platform/simkernel/DeviceState.h"
#include "platform/simkernel/UpcallPort.h"
#include "platform/svcmgr/EventStream.h"
#include "platform/svcmgr/daemon/ProcessLauncher.h"
#include "platform/tube/ServiceSocket.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::svcmgr {

using protocol::Op;

// Variables svcmgr sets for each daemon itself, never passed on from its own environment.
static const std::vector<std::string> kManagedVariables = {
    "VELBIN_IDLE_EXIT_SECONDS", "VELBIN_USER", "VELBIN_PERSONA", "VELBIN_SERVICE_LABEL"};

// handle() searches this table for the request's operation. An operation known to the protocol but
// not listed here, such as Op::Event, which svcmgr itself sends, is answered with EINVAL.
const ServiceManager::Command ServiceManager::kCommands[] = {
    {Op::CheckInStream, &ServiceManager::checkInStream},
    {Op::RegisterActivity, &ServiceManager::registerActivity},
    {Op::CheckedIn, &ServiceManager::checkedIn},
    {Op::SetCriteria, &ServiceManager::setCriteria},
    {Op::SetState, &ServiceManager::setState},
    {Op::CreatePersona, &ServiceManager::createPersona},
    {Op::DestroyPersona, &ServiceManager::destroyPersona},
    {Op::Reboot, &ServiceManager::reboot},
    {Op::List, &ServiceManager::list},
    {Op::ListActivities, &ServiceManager::listActivities},
    {Op::Fire, &ServiceManager::fire},
    {Op::ScriptDefer, &ServiceManager::scriptDefer},
    {Op::Records, &ServiceManager::records},
    {Op::Stop, &ServiceManager::stop},
    {Op::Shutdown, &ServiceManager::shutdownRequest},
    {Op::RemoveExternalService, &ServiceManager::removeExternalService},
};

// The logger is allocated once and never destroyed, so it can still be used while other static
// objects are being torn down.
static const log::Logger& svcLog() {
    static const auto* logger = new log::Logger("com.velbin.svcmgr", "jobs");
    return *logger;
}

// The request's typed fields; another type counts as absent.
static const std::string* stringOf(const Dictionary& m, const char* key) {
    return get<std::string>(m, key);
}

static Dictionary dictionaryOf(const Dictionary& m, const char* key) {
    return getOr<Dictionary>(m, key, {});
}

static bool boolOf(const Dictionary& m, const char* key) {
    return getOr(m, key, false);
}

static std::optional<int64_t> intOf(const Dictionary& m, const char* key) {
    return get<int64_t>(m, key);
}

// Signal 11 reads "signal 11 (SIGSEGV)" and exit code 3 reads "status 3". A signal without an
// abbreviation has a null name and is given by number alone.
static std::string describeStatus(int waitStatus) {
    if (WIFSIGNALED(waitStatus)) {
        const int signo = WTERMSIG(waitStatus);
        const char* name = ::sigabbrev_np(signo);
        return "signal " + std::to_string(signo) + (name ? " (SIG" + std::string(name) + ")" : "");
    }
    return "status " + std::to_string(WEXITSTATUS(waitStatus));
}

// A failure of the daemon's own, not an exit or a stop someone asked for.
static bool crashed(int waitStatus) {
    if (WIFSIGNALED(waitStatus))
        return WTERMSIG(waitStatus) != SIGTERM && WTERMSIG(waitStatus) != SIGKILL;
    return WEXITSTATUS(waitStatus) != 0;
}

// One line under the root's crash-report folder, for whoever looks for what crashed.
static void recordSignalEnd(const std::string& label, pid_t pid, const std::string& how) {
    const std::string directory = DevicePath(crashreport::kCrashReportDirectory);
    // The error code is ignored here because a directory that could not be made shows up as a
    // failed write below, which is logged.
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
    const std::string line =
        std::string(when) + " " + label + " pid " + std::to_string(pid) + " ended by " + how + "\n";
    // Label and pid together name the file, so several crashes of one daemon normally leave one
    // file each.
    const std::string path = directory + "/" + label + "-" + std::to_string(pid) + ".crash";
    if (auto written = writeFileAtomically(path, line); !written)
        svcLog().error("%{public}s: %{public}s", label.c_str(),
                       written.error().localizedDescription().c_str());
}

// A stop (SIGTERM, SIGKILL) was asked for; any other signal is the daemon's own failure, a
// fault when it crashed outright (SIGSEGV, SIGABRT), and is recorded as a crash.
static void logExit(const std::string& label, pid_t pid, int waitStatus) {
    const std::string how = describeStatus(waitStatus);
    // An exit with a nonzero code stops here too: crashed() is true for it, but without a signal
    // it is logged as a notice and leaves no crash file.
    if (!WIFSIGNALED(waitStatus) || !crashed(waitStatus)) {
        svcLog().notice("%{public}s: pid %d exited with %{public}s", label.c_str(), int(pid),
                        how.c_str());
        return;
    }
    const int signo = WTERMSIG(waitStatus);
    if (signo == SIGSEGV || signo == SIGABRT)
        svcLog().fault("%{public}s: pid %d exited with %{public}s, a crash", label.c_str(),
                       int(pid), how.c_str());
    else
        svcLog().error("%{public}s: pid %d exited with %{public}s", label.c_str(), int(pid),
                       how.c_str());
    recordSignalEnd(label, pid, how);
}

// The scheduler gets two callbacks into this object: one sends a message to an owner's session,
// the other starts the owner's job. The launch result is not passed on; a start refused during
// boot or back-off is made up for later through hasPendingRun().
ServiceManager::ServiceManager(EventLoop& loop, std::vector<ServiceDefinition> definitions,
                               std::vector<std::string> environment)
    : loop_(loop), environment_(std::move(environment)),
      activities_(loop, {[this](const std::string& owner, const Dictionary& m) {
                             return sendToOwner(owner, m);
                         },
                         [this](const std::string& owner) {
                             if (Job* job = jobOfLabel(owner))
                                 launch(*job, "activity");
                         }}) {
    for (auto& d : definitions) {
        // The label is copied out because the definition is moved into its Job below, and the key
        // is needed after that.
        auto label = d.label;
        for (const auto& [name, criteria] : d.activities)
            activities_.define(label, name, criteria);
        jobs_[label] = std::make_unique<Job>(std::move(d));
    }
}

Job* ServiceManager::jobOfLabel(const std::string& label) {
    auto it = jobs_.find(label);
    return it == jobs_.end() ? nullptr : it->second.get();
}

// Jobs that are not running hold pid 0, so a real pid can match only a running one.
Job* ServiceManager::jobOfPid(pid_t pid) {
    for (auto& [label, job] : jobs_)
        if (job->pid() == pid)
            return job.get();
    return nullptr;
}

Status ServiceManager::start() {
    // Its own user's alone, whatever the umask: whoever connects may fire activities and
    // stop daemons that run as root.
    auto listener = LocalSocket::listen(protocol::svcmgrSocketPath(), 128, 0600);
    if (!listener)
        return listener.error();
    listener_ = std::move(*listener);
    // Accepted until EAGAIN; the service sockets stay blocking, as the daemons expect.
    ::fcntl(listener_.get(), F_SETFL, ::fcntl(listener_.get(), F_GETFL) | O_NONBLOCK);
    // The identity of the socket file is noted right after binding, for removeFiles() to hand to
    // unlinkIfSame() at shutdown.
    listenerFile_ = SocketFileId::of(protocol::svcmgrSocketPath());
    loop_.watch(listener_.get(), EPOLLIN, [this](uint32_t) { acceptSessions(); });

    // Bound now, so that early clients wait in the backlog rather than find no socket.
    for (auto& [label, job] : jobs_)
        bindSockets(*job);
    watchDeviceState();
    // Registered now: an event posted while the boot tasks run waits in its job.
    registerLaunchEvents();
    // jobs_ is a map keyed by label, so this walk puts the boot tasks into the queue in label
    // order.
    for (auto& [label, job] : jobs_)
        if (job->definition().bootTask)
            bootTasks_.push_back(label);
    runNextBootTask();
    // The pid file is written last, after the control socket is listening and the services have
    // been bound. Its result is the result of start().
    return writeFileAtomically(protocol::pidFilePath(), std::to_string(::getpid()) + "\n");
}

// ---- boot ----

// In label order, each to its end; one that ran this boot already (svcmgr started again) is
// not run again.
void ServiceManager::runNextBootTask() {
    while (!bootTasks_.empty() && !shuttingDown_) {
        Job* job = jobOfLabel(bootTasks_.front());
        bootTasks_.pop_front();
        // The done file is what remembers a finished task across a restart of svcmgr, as jobs_ and
        // bootTasks_ start afresh with the process.
        if (!job || ::access(protocol::bootTaskDonePathOf(job->label()).c_str(), F_OK) == 0)
            continue;
        // True means the task is running, so the loop stops and bootTaskEnded() comes back here
        // for the next one. False means it could not be started; no done file is written for it,
        // and the next task gets its turn at once.
        if (launch(*job, "boot task"))
            return;
    }
    finishBoot();
}

// A failed boot task is the device's problem to log, not a reason to stop booting.
void ServiceManager::bootTaskEnded(Job& job, int waitStatus) {
    const bool succeeded = WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0;
    if (succeeded)
        svcLog().notice("%{public}s: boot task done", job.label().c_str());
    else
        svcLog().error("%{public}s: boot task failed with %{public}s", job.label().c_str(),
                       describeStatus(waitStatus).c_str());
    std::error_code ec;
    std::filesystem::create_directories(DevicePath(protocol::kBootTasksDoneDevicePath), ec);
    // The file is written for a failed task as well, with its status as the content, so a svcmgr
    // started again does not repeat the failure.
    if (auto written = writeFileAtomically(protocol::bootTaskDonePathOf(job.label()),
                                           describeStatus(waitStatus) + "\n");
        !written)
        svcLog().error("%{public}s: %{public}s", job.label().c_str(),
                       written.error().localizedDescription().c_str());
    if (booting_)
        runNextBootTask();
}

void ServiceManager::finishBoot() {
    if (!booting_ || shuttingDown_)
        return;
    // Must be cleared before the loops below: both updateWatch() and launch() test it and would
    // still hold back every ordinary job.
    booting_ = false;
    for (auto& [label, job] : jobs_)
        updateWatch(*job);
    // Events and due activities that came in during the boot tasks could not start anything, as
    // launch() refused them. They are looked for here, while connections made meanwhile still wait
    // in the backlog and are found by the watches just set.
    for (auto& [label, job] : jobs_) {
        const auto& d = job->definition();
        if (d.keepAlive || d.runAtLoad)
            launch(*job, "boot");
        else if (job->hasQueuedEvents() || activities_.hasPendingRun(label))
            launch(*job, "work waiting since the boot tasks");
    }
}

// ---- device state ----

std::shared_ptr<dispatch::Queue> ServiceManager::notifyQueue() {
    // Created at first use and shared by all notification registrations. Its callbacks run away
    // from the loop's thread, which is why each of them does no more than post.
    if (!notifyQueue_)
        notifyQueue_ = dispatch::Queue::serial("com.velbin.svcmgr.notify");
    return notifyQueue_;
}

// The file is read again at each announcement, on the loop, so the last change always wins.
void ServiceManager::watchDeviceState() {
    activities_.setDeviceState(simkernel::readDeviceState());
    int token = 0;
    auto status = notify_register_dispatch(
        simkernel::kDeviceStateChangedNotification, &token, notifyQueue(), [this](int) {
            loop_.post([this] { activities_.setDeviceState(simkernel::readDeviceState()); });
        });
    if (status != NOTIFY_STATUS_OK)
        svcLog().error("cannot register for %{public}s: status %u",
                       simkernel::kDeviceStateChangedNotification, status);
}

// ---- jobs ----

void ServiceManager::bindSockets(Job& job) {
    for (const auto& name : job.definition().services) {
        const auto path = protocol::serviceSocketPath(name);
        // Bound as the daemon would bind it itself, so its clients find the same socket.
        auto fd = tube::ServiceSocket::listen(name);
        if (!fd) {
            // A daemon started by hand may hold it; its socket stays.
            svcLog().error("%{public}s: cannot listen for %{public}s: %{public}s",
                           job.label().c_str(), name.c_str(),
                           fd.error().localizedDescription().c_str());
            // One name that cannot be bound does not stop the others: the job goes on without that
            // socket, and only the sockets in job.sockets() are handed to the daemon.
            continue;
        }
        job.sockets().push_back({name, path, std::move(*fd), SocketFileId::of(path)});
    }
    // Each kernel upcall port has the kernel's path (root-only) and the public one.
    for (const auto& port : job.definition().upcallPorts) {
        // Two sockets per port, each with its own activation name, so the daemon can tell from
        // LISTEN_FDNAMES which path a descriptor belongs to.
        for (const bool kernel : {true, false}) {
            const auto path = simkernel::upcallSocketPath(port, kernel);
            auto fd = simkernel::listenUpcallPort(port, kernel);
            if (!fd) {
                svcLog().error("%{public}s: cannot listen for %{public}s: %{public}s",
                               job.label().c_str(), path.c_str(),
                               fd.error().localizedDescription().c_str());
                continue;
            }
            job.sockets().push_back({simkernel::upcallActivationName(port, kernel), path,
                                     std::move(*fd), SocketFileId::of(path)});
        }
    }
}

// Works out from the job's state whether svcmgr should listen on its behalf, and applies that to
// all its sockets. It can be called at any time, and must be called after a change to the pid, the
// restart timer, booting_ or shuttingDown_, because nothing else refreshes the watches.
void ServiceManager::updateWatch(Job& job) {
    const auto& d = job.definition();
    // A running daemon accepts from these same sockets itself, so svcmgr has to look away then.
    // During a back-off a waiting client would otherwise wake the loop again and again for a
    // launch that is refused.
    const bool want = d.onDemand && !d.keepAlive && !job.isRunning() && !job.restartTimer &&
                      !shuttingDown_ && !booting_ && !job.sockets().empty();
    job.watching = want;
    const std::string label = job.label();
    for (auto& socket : job.sockets()) {
        if (!want) {
            loop_.unwatch(socket.fd.get());
            continue;
        }
        // The handler keeps the label and looks the job up when it fires, so it holds no pointer
        // to a Job. It does not accept the connection: that stays in the backlog for the daemon.
        loop_.watch(socket.fd.get(), EPOLLIN, [this, label, name = socket.name](uint32_t) {
            if (Job* j = jobOfLabel(label))
                launch(*j, "connection to " + name);
        });
    }
}

std::vector<std::string> ServiceManager::environmentFor(const Job& job) const {
    const auto& d = job.definition();
    std::vector<std::string> overrides = {"VELBIN_ROOT=" + deviceRoot(),
                                          "VELBIN_SERVICE_LABEL=" + d.label};
    // Only a daemon that a later connection can bring back is told to exit when idle; a keep-alive
    // one would just be started again.
    if (d.onDemand && !d.keepAlive && d.idleExit)
        overrides.push_back("VELBIN_IDLE_EXIT_SECONDS=" + std::to_string(kDefaultIdleExitSeconds));
    if (d.user) {
        overrides.push_back("VELBIN_USER=" + std::to_string(*d.user));
        if (d.persona)
            overrides.push_back("VELBIN_PERSONA=" + std::to_string(*d.user));
    }
    // Added last, and in composeEnvironment() the last entry of a name wins, so a definition's own
    // Environment can replace the values set above. A definition that sets
    // VELBIN_IDLE_EXIT_SECONDS to 5 gets 5, not the default.
    for (const auto& [name, value] : d.environment)
        overrides.push_back(name + "=" + value);
    // The managed names are dropped from the inherited environment because some are set only under
    // a condition: without this, a daemon with no user would see a VELBIN_USER that svcmgr itself
    // was started with.
    return composeEnvironment(environment_, kManagedVariables, overrides);
}

// The one way a job gets started. True means a process is running, whether new or from before;
// false means the start was refused or failed. A refusal loses no queued event, since events stay
// in the job until they are taken.
bool ServiceManager::launch(Job& job, const std::string& reason) {
    if (job.isRunning())
        return true;
    if (shuttingDown_ || job.restartTimer || (booting_ && !job.definition().bootTask))
        return false;
    LaunchRequest request;
    request.program = job.definition().program;
    request.arguments = job.definition().arguments;
    request.environment = environmentFor(job);
    for (const auto& socket : job.sockets()) {
        // Descriptors and names are added in pairs, as launchProcess() matches them by position
        // and refuses lists of different length.
        request.listenFds.push_back(socket.fd.get());
        request.listenNames.push_back(socket.name);
    }
    request.logPath = protocol::logPathOf(job.label());
    request.beforeExec = personaRecorder(job);
    auto pid = launchProcess(request);
    if (!pid) {
        svcLog().error("%{public}s: cannot start: %{public}s", job.label().c_str(),
                       pid.error().localizedDescription().c_str());
        // A program that cannot be started is treated like a failed run and goes into back-off.
        // For a boot task this does nothing, and the false result lets runNextBootTask() move on.
        scheduleRestart(job);
        return false;
    }
    job.started(*pid);
    // Comes after started(), so that isRunning() is true and the watches are taken off before the
    // daemon's clients connect.
    updateWatch(job);
    svcLog().notice("%{public}s: started, pid %d (%{public}s)", job.label().c_str(), int(*pid),
                    reason.c_str());
    return true;
}

void ServiceManager::reapChildren() {
    int status;
    pid_t pid;
    // Several exits can arrive as a single SIGCHLD, so this collects until none is left. A pid
    // without a job, such as a child whose exec failed and was never recorded by started(), is
    // reaped and otherwise ignored.
    while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) {
        if (Job* job = jobOfPid(pid))
            jobExited(*job, status);
    }
}

// Only svcmgr (root) writes the table; tube believes a row only for the same pid and start
// time, so neither an exec nor a reused pid carries a persona to another process.
std::function<void(pid_t)> ServiceManager::personaRecorder(const Job& job) {
    const auto& d = job.definition();
    // An empty function makes launchProcess() skip the step; a persona is recorded only for a job
    // that has both the flag and a user.
    if (!d.persona || !d.user)
        return nullptr;
    // The table is made when the first persona daemon needs it. If that fails, the daemon still
    // starts, unrecorded, and the next such launch tries again.
    if (!personaTable_) {
        auto table = tube::PidTable::create(tube::PidTable::personasPath());
        if (!table) {
            svcLog().error("personas cannot be recorded: %{public}s",
                           table.error().localizedDescription().c_str());
            return nullptr;
        }
        personaTable_ = *table;
    }
    // Runs while the child is held before its exec, so the row is in place by the time the
    // daemon's own code begins. The table is captured by value and does not depend on the
    // manager's member.
    return [table = personaTable_, persona = int64_t(*d.user)](pid_t pid) {
        table->write(pid, {tube::PidTable::processStartTime(pid), uint64_t(persona)});
    };
}

void ServiceManager::jobExited(Job& job, int waitStatus) {
    // The pid is needed here and for the log line, and Job::exited() sets it to 0, so both have to
    // come first.
    if (personaTable_)
        personaTable_->clear(job.pid());
    logExit(job.label(), job.pid(), waitStatus);
    job.exited(waitStatus);
    // Checked before anything that could start a process. A boot task ended by the shutdown
    // therefore gets no done file and will run again at the next start.
    if (shuttingDown_) {
        finishShutdownIfDone();
        return;
    }
    if (job.definition().bootTask) {
        bootTaskEnded(job, waitStatus);
        return;
    }
    // For an on-demand daemon, status 0 or a SIGTERM goes straight back to watching, while status
    // 1 or SIGSEGV waits out the back-off. A keep-alive daemon goes through the back-off however
    // it ended.
    if (job.definition().keepAlive || crashed(waitStatus)) {
        scheduleRestart(job);
        return;
    }
    updateWatch(job);
}

// Keep-alive daemons come back after the back-off; an on-demand daemon that failed is not
// started again until then, so that a crash at start does not spin.
void ServiceManager::scheduleRestart(Job& job) {
    const auto& d = job.definition();
    // A job that is neither keep-alive nor on-demand, such as one only run at load, is left
    // stopped after a failure.
    if (shuttingDown_ || (!d.keepAlive && !d.onDemand))
        return;
    const auto delay = job.takeRestartDelay();
    const std::string label = job.label();
    job.restartTimer = loop_.at(Clock::deadline(delay), [this, label] {
        Job* j = jobOfLabel(label);
        if (!j)
            return;
        // Cleared first, because launch() refuses and updateWatch() stays off while a restart
        // timer is set.
        j->restartTimer = 0;
        // What asked for the daemon during the back-off still wants it.
        if (j->definition().keepAlive)
            launch(*j, "keep-alive");
        else if (j->hasQueuedEvents() || activities_.hasPendingRun(label))
            launch(*j, "waiting work");
        else
            updateWatch(*j);
    });
    // With the timer now set this takes the watches off, so connections wait in the backlog until
    // the timer fires.
    updateWatch(job);
}

// Asks the running daemons to end, then waits for them through jobExited(); those still there
// after kStopGrace are killed. A second call returns at once, so a reboot request followed by a
// shutdown request signals the daemons once.
void ServiceManager::shutdown() {
    if (shuttingDown_)
        return;
    // Set before the loop, so that updateWatch() takes the watches off and no launch can slip in
    // between the signals.
    shuttingDown_ = true;
    svcLog().notice("shutting down");
    for (auto& [label, job] : jobs_) {
        if (job->restartTimer)
            loop_.cancel(job->restartTimer);
        job->restartTimer = 0;
        updateWatch(*job);
        if (job->isRunning())
            ::kill(job->pid(), SIGTERM);
    }
    loop_.at(Clock::deadline(kStopGrace), [this] {
        for (auto& [label, job] : jobs_)
            if (job->isRunning())
                ::kill(job->pid(), SIGKILL);
    });
    // Covers the case where nothing was running: no exit would follow to finish the shutdown.
    finishShutdownIfDone();
}

void ServiceManager::finishShutdownIfDone() {
    for (auto& [label, job] : jobs_)
        if (job->isRunning())
            return;
    // Reached only when no job has a process any more, so the sockets disappear after the last
    // daemon that used them.
    removeFiles();
    loop_.stop();
}

void ServiceManager::removeFiles() {
    // Each path is passed with the file identity noted when it was bound, rather than unlinked by
    // name alone.
    for (auto& [label, job] : jobs_)
        for (auto& socket : job->sockets())
            unlinkIfSame(socket.path, socket.file);
    unlinkIfSame(protocol::svcmgrSocketPath(), listenerFile_);
    ::unlink(protocol::pidFilePath().c_str());
}

// ---- launch events ----

void ServiceManager::registerLaunchEvents() {
    // The targets are collected completely before the first registration. Two jobs naming the same
    // notification share one registration with two targets, and onNotification() serves both.
    for (auto& [label, job] : jobs_)
        for (const auto& e : job->definition().launchEvents)
            launchTargets_[e.notification].push_back({label, e.stream, e.name});
    if (launchTargets_.empty())
        return;
    for (const auto& [notification, targets] : launchTargets_) {
        int token = 0;
        auto status = notify::registerWithUserInfo(
            notification, notifyQueue(),
            [this](const std::string& name, const Dictionary& userInfo) {
                // The name and user info are captured by value, as the task runs later on the
                // loop's thread, after this callback has returned.
                loop_.post([this, name, userInfo] { onNotification(name, userInfo); });
            },
            &token);
        if (status != NOTIFY_STATUS_OK)
            svcLog().error("cannot register for %{public}s: status %u", notification.c_str(),
                           status);
    }
}

void ServiceManager::onNotification(const std::string& name, const Dictionary& userInfo) {
    auto it = launchTargets_.find(name);
    if (it == launchTargets_.end() || shuttingDown_)
        return;
    for (const auto& target : it->second) {
        Job* job = jobOfLabel(target.label);
        if (!job)
            continue;
        Dictionary event{{kEventNotificationKey, name}, {kEventNameKey, target.name}};
        if (!userInfo.empty())
            event[kEventUserInfoKey] = userInfo;
        // Queue first, then deliver, then launch. If the daemon has checked in for the stream, the
        // event goes out at once and launch() finds it running; if not, the event waits in the
        // queue even when the launch is refused.
        job->queueEvent(target.stream, std::move(event));
        deliverEvents(*job, target.stream);
        launch(*job, "launch event " + target.name);
    }
}

void ServiceManager::deliverEvents(Job& job, const std::string& stream) {
    auto owner = ownerSessions_.find(job.label());
    if (owner == ownerSessions_.end())
        return;
    auto session = sessions_.find(owner->second);
    // Events are taken only after both checks, because takeEvents() empties the queue: a daemon
    // that is connected but has not checked in for this stream would otherwise lose them.
    if (session == sessions_.end() || !session->second->streams().count(stream))
        return;
    for (auto& event : job.takeEvents(stream))
        sendTo(*session->second, {{protocol::kOpKey, protocol::opName(Op::Event)},
                                  {protocol::kStreamKey, stream},
                                  {protocol::kEventKey, std::move(event)}});
}

// ---- sessions ----

void ServiceManager::acceptSessions() {
    for (;;) {
        int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Owns the descriptor from here on, so the early continue below closes it.
        FileDescriptor owned(fd);
        ucred cred{};
        socklen_t length = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) < 0)
            continue;
        // Only the job's own process is matched. A connection from any other process, including a
        // child of a daemon, gets an empty label.
        Job* job = jobOfPid(cred.pid);
        const uint64_t id = nextSession_++;
        auto session = std::make_unique<Session>(std::move(owned), id, cred.pid,
                                                 job ? job->label() : std::string());
        // The handler holds the session's id, not a pointer, so an event that arrives after the
        // session is closed finds nothing and returns. Ids count upwards and are not reused the
        // way descriptors are.
        loop_.watch(session->fd(), EPOLLIN,
                    [this, id](uint32_t events) { onSessionEvent(id, events); });
        sessions_[id] = std::move(session);
    }
}

// Flushes pending output, reads and handles requests, and only then closes what failed. Failures
// on the way just add the id to dropped_, so the session reference stays valid for the whole call.
void ServiceManager::onSessionEvent(uint64_t id, uint32_t events) {
    auto it = sessions_.find(id);
    if (it == sessions_.end())
        return;
    Session& session = *it->second;
    if ((events & EPOLLOUT) && !session.flush())
        dropped_.insert(id);
    if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
        std::vector<Dictionary> messages;
        // A failed receive, for instance when the peer has hung up, marks the session for closing,
        // but the messages already put into the list are still handled.
        if (!session.receive(messages))
            dropped_.insert(id);
        for (const auto& message : messages) {
            if (!sessions_.count(id))
                break;
            handle(session, message);
        }
    }
    if (sessions_.count(id) && !dropped_.count(id))
        updateSessionWatch(session);
    closeDroppedSessions();
}

void ServiceManager::updateSessionWatch(Session& session) {
    const uint64_t id = session.id();
    // EPOLLOUT is asked for only while output is pending; an idle socket is nearly always writable
    // and would keep waking the loop.
    const uint32_t events = session.wantsWrite() ? EPOLLIN | EPOLLOUT : EPOLLIN;
    loop_.watch(session.fd(), events, [this, id](uint32_t events) { onSessionEvent(id, events); });
}

void ServiceManager::handle(Session& session, const Dictionary& message) {
    const std::string* opName = stringOf(message, protocol::kOpKey);
    auto op = opName ? protocol::opFromName(*opName) : std::nullopt;
    Dictionary reply;
    // Stays in place when the operation is missing, unknown or not in the table; only the first
    // two also get the error text.
    int64_t status = EINVAL;
    for (const auto& command : kCommands) {
        if (op && command.op == *op) {
            status = (this->*command.handler)(session, message, reply);
            break;
        }
    }
    auto seq = intOf(message, protocol::kSeqKey);
    // A request without a sequence number, or with 0, wants no answer: it is still carried out,
    // but its status is discarded.
    if (!seq || *seq == 0 || !sessions_.count(session.id()))
        return;
    reply[protocol::kOpKey] = protocol::opName(Op::Reply);
    reply[protocol::kSeqKey] = message.at(protocol::kSeqKey);
    reply[protocol::kStatusKey] = status;
    if (status == EINVAL && !op)
        reply[protocol::kErrorKey] = "unknown request";
    sendTo(session, reply);
}

void ServiceManager::sendTo(Session& session, const Dictionary& message) {
    // A failed send only marks the session, because callers up the stack may still be using it.
    // Output that did not fit is sent later, when onSessionEvent() sees EPOLLOUT.
    if (!session.send(message))
        dropped_.insert(session.id());
    else if (session.wantsWrite())
        updateSessionWatch(session);
}

// The result tells the activity scheduler whether there was a live session to send to. A session
// already marked for closing counts as gone.
bool ServiceManager::sendToOwner(const std::string& owner, const Dictionary& message) {
    auto it = ownerSessions_.find(owner);
    if (it == ownerSessions_.end())
        return false;
    auto session = sessions_.find(it->second);
    if (session == sessions_.end() || dropped_.count(it->second))
        return false;
    sendTo(*session->second, message);
    return true;
}

void ServiceManager::closeDroppedSessions() {
    // The set is moved out first: closing a session calls into the scheduler, and if that marks
    // further sessions they go into a fresh set, not the one being walked.
    auto dropped = std::move(dropped_);
    dropped_.clear();
    for (uint64_t id : dropped)
        closeSession(id);
}

void ServiceManager::closeSession(uint64_t id) {
    auto it = sessions_.find(id);
    if (it == sessions_.end())
        return;
    std::unique_ptr<Session> session = std::move(it->second);
    sessions_.erase(it);
    // The watch is removed while the descriptor is still open; the session object, and with it the
    // descriptor, goes at the end of this function.
    loop_.unwatch(session->fd());
    auto owner = ownerSessions_.find(session->owner());
    // Another session may have claimed the same owner since. Then the entry belongs to that one
    // and must stay, and the scheduler is not told that the owner is gone.
    if (owner != ownerSessions_.end() && owner->second == id) {
        ownerSessions_.erase(owner);
        activities_.ownerGone(session->owner(), session->label().empty());
    }
}

// ---- requests from daemons ----

// The session that speaks for its process's activities and streams.
static void claimOwner(std::map<std::string, uint64_t>& owners, Session& session) {
    // The last claim wins: a process that opens a second connection and checks in there gets its
    // events and activities on the second.
    owners[session.owner()] = session.id();
}

int64_t ServiceManager::checkInStream(Session& session, const Dictionary& m, Dictionary&) {
    const std::string* stream = stringOf(m, protocol::kStreamKey);
    if (!stream)
        return EINVAL;
    claimOwner(ownerSessions_, session);
    // The stream is noted before the delivery, since deliverEvents() sends only streams that the
    // owner's session has listed. This is how events queued before the daemon started reach it.
    session.streams().insert(*stream);
    if (Job* job = jobOfLabel(session.label()))
        deliverEvents(*job, *stream);
    return 0;
}

int64_t ServiceManager::registerActivity(Session& session, const Dictionary& m, Dictionary&) {
    const std::string* name = stringOf(m, protocol::kNameKey);
    if (!name)
        return EINVAL;
    // Claimed before the call, so that a message the scheduler sends at once already finds this
    // session.
    claimOwner(ownerSessions_, session);
    activities_.registerActivity(session.owner(), *name, boolOf(m, protocol::kCheckInKey),
                                 dictionaryOf(m, protocol::kCriteriaKey));
    return 0;
}

int64_t ServiceManager::checkedIn(Session& session, const Dictionary& m, Dictionary&) {
    const std::string* name = stringOf(m, protocol::kNameKey);
    if (!name)
        return EINVAL;
    claimOwner(ownerSessions_, session);
    activities_.checkedIn(session.owner(), *name, dictionaryOf(m, protocol::kCriteriaKey));
    return 0;
}

int64_t ServiceManager::setCriteria(Session& session, const Dictionary& m, Dictionary&) {
    const std::string* name = stringOf(m, protocol::kNameKey);
    if (!name)
        return EINVAL;
    // Unlike a registration or check-in, changing criteria does not make this session the owner's
    // speaker.
    activities_.setCriteria(session.owner(), *name, dictionaryOf(m, protocol::kCriteriaKey));
    return 0;
}

int64_t ServiceManager::setState(Session& session, const Dictionary& m, Dictionary&) {
    const std::string* name = stringOf(m, protocol::kNameKey);
    auto state = intOf(m, protocol::kStateKey);
    if (!name || !state)
        return EINVAL;
    // A change that the scheduler turns down is reported as EPERM, to tell it from a malformed
    // request.
    return activities_.setState(session.owner(), *name, ActivityState(*state)) ? 0 : EPERM;
}

int64_t ServiceManager::createPersona(Session& session, const Dictionary& m, Dictionary&) {
    auto uid = intOf(m, protocol::kUidKey);
    if (!uid)
        return EINVAL;
    personas_.push_back(Dictionary{{protocol::kOpKey, "create"}, {protocol::kUidKey, *uid}});
    svcLog().notice("persona %lld created for pid %d", (long long)*uid, int(session.pid()));
    return 0;
}

int64_t ServiceManager::destroyPersona(Session& session, const Dictionary& m, Dictionary&) {
    auto uid = intOf(m, protocol::kUidKey);
    if (!uid)
        return EINVAL;
    personas_.push_back(Dictionary{{protocol::kOpKey, "destroy"}, {protocol::kUidKey, *uid}});
    svcLog().notice("persona %lld destroyed for pid %d", (long long)*uid, int(session.pid()));
    return 0;
}

int64_t ServiceManager::reboot(Session& session, const Dictionary& m, Dictionary&) {
    auto it = m.find(protocol::kFlagsKey);
    // Any integer is accepted and read as unsigned, rather than through intOf(), which takes only
    // the signed type.
    if (it == m.end() || !it->second.isInteger())
        return EINVAL;
    reboots_.push_back(it->second.asUInt());
    svcLog().notice("userspace reboot 0x%llx requested by pid %d",
                    (unsigned long long)it->second.asUInt(), int(session.pid()));
    // The requester has its answer first; then every daemon ends, as at any shutdown, and
    // svcmgr leaves for the root to be booted again.
    userspaceReboot_ = true;
    loop_.post([this] { shutdown(); });
    return 0;
}

// ---- control requests ----

int64_t ServiceManager::list(Session&, const Dictionary&, Dictionary& reply) {
    Array services;
    for (const auto& [label, job] : jobs_)
        services.push_back(job->describe());
    reply[protocol::kServicesKey] = std::move(services);
    return 0;
}

int64_t ServiceManager::listActivities(Session&, const Dictionary&, Dictionary& reply) {
    reply[protocol::kActivitiesKey] = activities_.describe();
    return 0;
}

int64_t ServiceManager::fire(Session&, const Dictionary& m, Dictionary&) {
    const std::string* name = stringOf(m, protocol::kNameKey);
    if (!name)
        return EINVAL;
    // The label is optional; without one, an empty string is passed and the scheduler goes by the
    // activity's name.
    const std::string* label = stringOf(m, protocol::kLabelKey);
    return activities_.fire(*name, label ? *label : std::string()) ? 0 : ESRCH;
}

int64_t ServiceManager::scriptDefer(Session&, const Dictionary& m, Dictionary&) {
    const std::string* name = stringOf(m, protocol::kNameKey);
    if (!name)
        return EINVAL;
    // A missing value, or one that is not a boolean, reads as false.
    activities_.scriptShouldDefer(*name, boolOf(m, protocol::kValueKey));
    return 0;
}

int64_t ServiceManager::records(Session&, const Dictionary&, Dictionary& reply) {
    reply[protocol::kPersonasKey] = personas_;
    reply[protocol::kRebootsKey] = reboots_;
    reply[protocol::kExternalRemovalsKey] = externalRemovals_;
    return 0;
}

int64_t ServiceManager::stop(Session&, const Dictionary& m, Dictionary&) {
    const std::string* label = stringOf(m, protocol::kLabelKey);
    Job* job = label ? jobOfLabel(*label) : nullptr;
    // The reply says that the signal was sent, not that the daemon has ended. The exit arrives
    // later through reapChildren(), and a keep-alive daemon then returns after its back-off.
    if (!job || !job->isRunning())
        return ESRCH;
    ::kill(job->pid(), SIGTERM);
    return 0;
}

int64_t ServiceManager::shutdownRequest(Session&, const Dictionary&, Dictionary&) {
    // After the reply has gone out.
    loop_.post([this] { shutdown(); });
    return 0;
}

} // namespace platform::svcmgr

namespace platform::svcmgr {

// A plug-in's service is the job of its identifier whose program lies inside a plug-in bundle;
// no other job (a system daemon of the same label) is ended this way.
static bool isPlugInProgram(const std::string& program) {
    return program.find(".appex/") != std::string::npos;
}

// The last requests, for tests; older ones are dropped so a flood cannot grow svcmgr.
static constexpr size_t kMaxExternalRemovals = 256;

int64_t ServiceManager::removeExternalService(Session& session, const Dictionary& m, Dictionary&) {
    const std::string* identifier = stringOf(m, protocol::kNameKey);
    const std::string* version = stringOf(m, protocol::kValueKey);
    if (!identifier || identifier->empty())
        return EINVAL;
    Job* job = jobOfLabel(*identifier);
    // All three conditions must hold before a signal is sent: a job of that label, a live process
    // and a program inside a plug-in bundle. If one fails, the caller gets ESRCH.
    bool running = job && job->isRunning() && isPlugInProgram(job->definition().program);
    int64_t status = running ? 0 : ESRCH;
    if (running)
        ::kill(job->pid(), SIGTERM);
    // Makes room before adding, so the list never passes 256: request 257 pushes out the first.
    // Refused requests are recorded too, with their status, and the version is only noted and
    // plays no part in the choice.
    if (externalRemovals_.size() >= kMaxExternalRemovals)
        externalRemovals_.erase(externalRemovals_.begin());
    externalRemovals_.push_back(Dictionary{{"identifier", *identifier},
                                           {"version", version ? *version : std::string()},
                                           {"status", status}});
    svcLog().notice("removal of external service %{public}s (%{public}s) asked by pid %d: %lld",
                    *identifier, version ? *version : std::string(), int(session.pid()),
                    (long long)status);
    return status;
}

} // namespace platform::svcmgr
