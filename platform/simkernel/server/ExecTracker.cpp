#include "platform/simkernel/server/ExecTracker.h"

#include "platform/log/Logger.h"
#include "platform/tube/PidTable.h"
#include "platform/tube/ProcessEventsConnector.h"
#include "platform/tube/ProcessImages.h"
#include "platform/tube/ServiceSocket.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::simkernel {

namespace {

const log::Logger& logger() {
    static const log::Logger* l = new log::Logger("com.velbin.simkernel", "exec");
    return *l;
}

constexpr int kReceiveBufferBytes = 8 << 20;

Error posixError(const char* what) {
    return Error::posix(errno, std::string(what) + ": " + std::strerror(errno));
}

} // namespace

Result<std::unique_ptr<ExecTracker>> ExecTracker::start() {
    FileDescriptor socket(::socket(PF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_CONNECTOR));
    if (!socket.valid())
        return posixError("process-events connector");
    int bytes = kReceiveBufferBytes;
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) < 0)
        (void)::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    if (!tube::listenToProcessEvents(socket.get()))
        return posixError("listen to process events");
    FileDescriptor stop(::eventfd(0, EFD_CLOEXEC));
    if (!stop.valid())
        return posixError("eventfd");
    // The socket before the tables: they are recreated only by the tracker that owns it.
    auto sync = tube::ServiceSocket::listen(tube::ProcessImages::kSyncServiceName);
    if (!sync.ok())
        return sync.error();
    // The file table first: a reader that finds the image table finds it too.
    auto files = tube::PidTable::create(tube::PidTable::imageFilesPath());
    if (!files.ok())
        return files.error();
    auto table = tube::PidTable::create(tube::PidTable::imagesPath());
    if (!table.ok())
        return table.error();
    std::unique_ptr<ExecTracker> tracker(new ExecTracker(std::move(socket), std::move(stop),
                                                         std::move(*sync), std::move(*table),
                                                         std::move(*files)));
    // Subscribed first, so that whatever happens from here on is in the socket; the processes
    // already running get their first version now.
    tracker->renewAll(false);
    tracker->thread_ = std::thread([t = tracker.get()] { t->run(); });
    return tracker;
}

ExecTracker::ExecTracker(FileDescriptor socket, FileDescriptor stop, FileDescriptor sync,
                         std::shared_ptr<tube::PidTable> table,
                         std::shared_ptr<tube::PidTable> files)
    : socket_(std::move(socket)), stop_(std::move(stop)), sync_(std::move(sync)),
      table_(std::move(table)), files_(std::move(files)), random_(std::random_device{}()) {}

ExecTracker::~ExecTracker() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(stop_.get(), &one, sizeof one);
    if (thread_.joinable())
        thread_.join();
}

// The executable is read as the event is applied, normally long before the new image gets to
// its next exec. Should that exec have begun already, the file is the later image's until its
// own event, soon queued, gives the process another version.
void ExecTracker::renew(int pid, uint64_t execNs) {
    tube::ProcessImages::Image image;
    while (image.version == 0)
        image.version = uint32_t(random_());
    image.lastExecNs = execNs;
    struct stat st {};
    std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    if (::stat(exe.c_str(), &st) == 0) {
        image.fileDev = st.st_dev;
        image.fileIno = st.st_ino;
    }
    tube::ProcessImages::record(*table_, *files_, pid, image);
}

void ExecTracker::renewAll(bool asExec) {
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return;
    uint64_t now = asExec ? tube::ProcessImages::monotonicNs() : 0;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid > 0 && *end == '\0')
            renew(int(pid), now);
    }
    ::closedir(proc);
}

void ExecTracker::run() {
    pollfd fds[3] = {
        {socket_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}, {sync_.get(), POLLIN, 0}};
    while (true) {
        if (::poll(fds, 3, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        if (fds[0].revents)
            while (receive()) {
            }
        if (fds[2].revents)
            answerSync();
    }
}

// Whatever the kernel queued before the caller asked is applied before it hears back.
void ExecTracker::answerSync() {
    FileDescriptor caller(::accept4(sync_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!caller.valid())
        return;
    pollfd p{caller.get(), POLLIN, 0};
    char byte = 0;
    // A caller that connects and says nothing gets nothing; the next one is not held up.
    if (::poll(&p, 1, 100) <= 0 || ::recv(caller.get(), &byte, 1, 0) != 1)
        return;
    while (receive()) {
    }
    (void)::send(caller.get(), &byte, 1, MSG_NOSIGNAL);
}

bool ExecTracker::receive() {
    alignas(nlmsghdr) char buffer[8192];
    ssize_t n = ::recv(socket_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0) {
        if (errno == ENOBUFS) {
            logger().error("process events were lost; every process counts as changed");
            renewAll(true);
            return true;
        }
        return errno == EINTR;
    }
    int length = int(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, length);
         h = NLMSG_NEXT(h, length)) {
        auto* message = static_cast<cn_msg*>(NLMSG_DATA(h));
        if (message->id.idx != CN_IDX_PROC || message->len < sizeof(proc_event))
            continue;
        auto* event = reinterpret_cast<const proc_event*>(message->data);
        switch (event->what) {
        case proc_event::PROC_EVENT_FORK:
            // A new thread is no new process.
            if (event->event_data.fork.child_pid == event->event_data.fork.child_tgid)
                renew(event->event_data.fork.child_tgid, 0);
            break;
        case proc_event::PROC_EVENT_EXEC:
            renew(event->event_data.exec.process_tgid, event->timestamp_ns);
            break;
        case proc_event::PROC_EVENT_EXIT:
            if (event->event_data.exit.process_pid == event->event_data.exit.process_tgid)
                tube::ProcessImages::record(*table_, *files_, event->event_data.exit.process_tgid,
                                            {});
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace platform::simkernel
