#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform::dispatch {

// One epoll thread behind the read and signal sources. A callback runs on that thread and
// must be short; it may still run once just after remove() returns, so it must hold only weak
// references to what it serves.
class Reactor {
public:
    using Callback = std::function<void(std::uint32_t events)>;

    static Reactor& shared();

    // Watches fd for `events` (EPOLL* flags). 0 when epoll refuses the descriptor (errno set).
    std::uint64_t add(int fd, std::uint32_t events, Callback callback);
    // Arms a one-shot registration again.
    void rearm(int fd, std::uint64_t id, std::uint32_t events);
    void remove(int fd, std::uint64_t id);

private:
    Reactor();
    void run();

    int epoll_ = -1;
    std::mutex mutex_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Callback>> callbacks_;
    std::uint64_t nextId_ = 0;
};

} // namespace platform::dispatch
