/*
 * Turns signals into source events by reading them from signalfds watched by the reactor. A
 * process-wide hub keeps one watch per signal number, made when its first listener is added and
 * torn down with its last; each source holds the id of its listener there. On readiness the hub
 * drains the descriptor and passes the count to every listener, which merges it into its source.
 * Locks nest one way: a source's listenMutex_ first, then the hub's mutex_.
 */
#include "platform/dispatch/SignalSource.h"

#include "platform/dispatch/Reactor.h"
#include "platform/dispatch/Signals.h"

#include <map>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

namespace platform::dispatch {

namespace {

using Listener = std::function<void(std::uint64_t count)>;

// One signalfd per signal, shared by every source of it: a signal read by one would be lost
// to the others.
class SignalHub {
public:
    static SignalHub& shared() {
        static auto* hub = new SignalHub;
        return *hub;
    }

    std::uint64_t add(int signo, Listener listener) {
        std::lock_guard<std::mutex> guard(mutex_);
        Watch& watch = watches_[signo];
        // A new entry has fd -1, so only the first listener of a signal opens a descriptor. If
        // that fails, the entry goes again and the next add() retries.
        if (watch.fd < 0 && !open(signo, watch)) {
            watches_.erase(signo);
            return 0;
        }
        // Ids start at 1, which leaves 0 to mean failure here and "not listening" in SignalSource.
        std::uint64_t id = ++nextId_;
        watch.listeners.emplace(id, std::make_shared<Listener>(std::move(listener)));
        return id;
    }

    void remove(int signo, std::uint64_t id) {
        std::shared_ptr<Listener> dropped;
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = watches_.find(signo);
        if (it == watches_.end())
            return;
        Watch& watch = it->second;
        auto listener = watch.listeners.find(id);
        if (listener != watch.listeners.end()) {
            dropped = std::move(listener->second);
            watch.listeners.erase(listener);
        }
        if (!watch.listeners.empty())
            return;
        // Unregistered before closing, because the kernel may reuse the descriptor number as soon
        // as it is closed.
        Reactor::shared().remove(watch.fd, watch.registration);
        close(watch.fd);
        watches_.erase(it);
    }

private:
    struct Watch {
        int fd = -1;
        std::uint64_t registration = 0;
        std::map<std::uint64_t, std::shared_ptr<Listener>> listeners;
    };

    bool open(int signo, Watch& watch) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signo);
        watch.fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
        if (watch.fd < 0)
            return false;
        // The callback captures the signal number, not the Watch, and looks it up again, since the
        // watch may have been erased by then.
        watch.registration = Reactor::shared().add(
            watch.fd, EPOLLIN, [this, signo](std::uint32_t) { received(signo); });
        if (watch.registration != 0)
            return true;
        close(watch.fd);
        watch.fd = -1;
        return false;
    }

    void received(int signo) {
        std::vector<std::shared_ptr<Listener>> listeners;
        std::uint64_t count = 0;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            auto it = watches_.find(signo);
            if (it == watches_.end())
                return;
            signalfd_siginfo info;
            while (read(it->second.fd, &info, sizeof info) == sizeof info)
                ++count;
            for (auto& [id, listener] : it->second.listeners)
                listeners.push_back(listener);
        }
        if (count == 0)
            return;
        // Called without mutex_: a listener may drop the last reference to its source, whose
        // destructor comes back through remove() and takes that lock.
        for (auto& listener : listeners)
            (*listener)(count);
    }

    std::mutex mutex_;
    std::map<int, Watch> watches_;
    std::uint64_t nextId_ = 0;
};

} // namespace

std::shared_ptr<SignalSource> SignalSource::create(int signo, std::shared_ptr<Queue> queue) {
    blockSignal(signo);
    std::shared_ptr<SignalSource> source(new SignalSource(signo, std::move(queue)));
    // Weak, so that the hub does not keep the source alive and its destructor can still remove the
    // listener.
    std::weak_ptr<SignalSource> weak = source;
    std::lock_guard<std::mutex> guard(source->listenMutex_);
    source->listener_ = SignalHub::shared().add(signo, [weak](std::uint64_t count) {
        if (auto self = weak.lock())
            self->deliver(count, Merge::Add);
    });
    // The guard is declared after source and so unlocks first; the destructor then takes
    // listenMutex_ again in disarm().
    if (source->listener_ == 0)
        return nullptr;
    return source;
}

SignalSource::~SignalSource() {
    disarm();
}

void SignalSource::disarm() {
    std::lock_guard<std::mutex> guard(listenMutex_);
    if (listener_ == 0)
        return;
    SignalHub::shared().remove(signo_, listener_);
    listener_ = 0;
}

} // namespace platform::dispatch
