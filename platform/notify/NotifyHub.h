#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/notify/HubConnection.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace platform::notify {

// The hub every process's notifications go through: it keeps who listens to which name and
// each name's 64-bit state, and fans a post out to the listeners. One thread serves all
// clients; a client that breaks the protocol is closed and nobody else notices.
class NotifyHub {
public:
    // "<root>/private/var/run/crierd.sock".
    static std::string socketPath();
    // Binds the hub's socket under the device root.
    static Result<std::unique_ptr<NotifyHub>> listen();
    // Serves on a socket someone else bound and set listening (socket activation).
    static Result<std::unique_ptr<NotifyHub>> adopt(FileDescriptor listener);

    NotifyHub(const NotifyHub&) = delete;
    NotifyHub& operator=(const NotifyHub&) = delete;

    // Serves until stop().
    void run();
    // Any thread; run() returns soon after.
    void stop();

private:
    using Handler = bool (NotifyHub::*)(HubConnection&, const Dictionary&, Dictionary&);
    struct Command;
    static const Command kCommands[];

    NotifyHub(FileDescriptor listener, FileDescriptor wake);

    void serveOnce();
    void acceptClients();
    void serviceClient(HubConnection& client, short revents);
    bool handle(HubConnection& client, const Dictionary& message);
    void sendOrDrop(HubConnection& client, const Dictionary& message);
    void closeClient(uint64_t id);
    void closeDroppedClients();

    bool handleRegister(HubConnection& client, const Dictionary& message, Dictionary& reply);
    bool handleCancel(HubConnection& client, const Dictionary& message, Dictionary& reply);
    bool handlePost(HubConnection& client, const Dictionary& message, Dictionary& reply);
    bool handleGetState(HubConnection& client, const Dictionary& message, Dictionary& reply);
    bool handleSetState(HubConnection& client, const Dictionary& message, Dictionary& reply);
    bool handleNames(HubConnection& client, const Dictionary& message, Dictionary& reply);
    bool handlePing(HubConnection& client, const Dictionary& message, Dictionary& reply);

    FileDescriptor listener_;
    FileDescriptor wake_;
    std::atomic<bool> stopping_{false};
    uint64_t nextClientId_ = 1;
    std::map<uint64_t, std::unique_ptr<HubConnection>> clients_;
    std::set<uint64_t> dropped_;
    std::map<std::string, std::set<uint64_t>> listeners_;
    std::map<std::string, uint64_t> states_;
};

} // namespace platform::notify
