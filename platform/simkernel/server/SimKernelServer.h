#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/simkernel/server/KernelState.h"
#include "platform/simkernel/server/PortSender.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::tube {
class Connection;
class Listener;
class Message;
} // namespace platform::tube

namespace platform::simkernel {

// Lock-state notifications the kernel posts.
inline constexpr const char* kLockStatusNotification = "com.velbin.mobile.lockvaultd.lock_status";
inline constexpr const char* kFirstUnlockNotification = "com.velbin.mobile.lockvaultd.first_unlock";

// The simulated kernel's service: one request table over the state of the current device
// root. Requests are served one at a time.
class SimKernelServer : public std::enable_shared_from_this<SimKernelServer> {
public:
    // Takes the service's socket, then runs `owned` (what else must wait until this kernel
    // owns the root) and opens the root's state.
    static Result<std::shared_ptr<SimKernelServer>>
    start(const std::function<Status()>& owned = {});
    ~SimKernelServer();
    SimKernelServer(const SimKernelServer&) = delete;
    SimKernelServer& operator=(const SimKernelServer&) = delete;

    // Stops listening and drops every client connection.
    void stop();

private:
    using Respond = std::function<void(Dictionary)>;
    using Handler = void (SimKernelServer::*)(const tube::Message&, const Respond&);
    struct Operation {
        const char* name;
        Handler handler;
        bool changesVolatileState;
        bool rootOnly; // what only a privileged process may do, and every test hook
    };
    static const Operation kOperations[];

    explicit SimKernelServer(std::unique_ptr<KernelState> state);
    void accept(const std::shared_ptr<tube::Connection>& connection);
    void handle(const tube::Message& message);
    void post(const KeyStoreEvents& events);
    bool servesClass(const std::string& className) const;

    void ping(const tube::Message&, const Respond&);
    void lookupPath(const tube::Message&, const Respond&);
    void lookupClass(const tube::Message&, const Respond&);
    void getProperty(const tube::Message&, const Respond&);
    void children(const tube::Message&, const Respond&);
    void setProperty(const tube::Message&, const Respond&);
    void open(const tube::Message&, const Respond&);
    void call(const tube::Message&, const Respond&);
    void setPort(const tube::Message&, const Respond&);
    void sysctl(const tube::Message&, const Respond&);
    void getMultiuser(const tube::Message&, const Respond&);
    void setMultiuser(const tube::Message&, const Respond&);
    void reboot(const tube::Message&, const Respond&);
    void statFs(const tube::Message&, const Respond&);
    void mounts(const tube::Message&, const Respond&);
    void unmount(const tube::Message&, const Respond&);
    void volumeAttributes(const tube::Message&, const Respond&);
    void payloadGet(const tube::Message&, const Respond&);
    void payloadSet(const tube::Message&, const Respond&);
    // User volumes (SimKernelVolumeOps.cpp).
    void volumeCreate(const tube::Message&, const Respond&);
    void volumeDelete(const tube::Message&, const Respond&);
    void volumeList(const tube::Message&, const Respond&);
    void volumeCheck(const tube::Message&, const Respond&);
    void volumeMount(const tube::Message&, const Respond&);
    void lockState(const tube::Message&, const Respond&);
    void protectionClass(const tube::Message&, const Respond&);
    // The sandbox's user state (SimKernelSandboxOps.cpp).
    void sandboxSet(const tube::Message&, const Respond&);
    void sandboxGet(const tube::Message&, const Respond&);
    void sandboxSend(const tube::Message&, const Respond&);
    void sandboxHome(const tube::Message&, const Respond&);
    void inject(const tube::Message&, const Respond&);
    void failNext(const tube::Message&, const Respond&);
    void armFault(const tube::Message&, const Respond&);
    void takeFault(const tube::Message&, const Respond&);
    void setLocked(const tube::Message&, const Respond&);
    void enqueueBackupKeys(const tube::Message&, const Respond&);
    void recoveryComplete(const tube::Message&, const Respond&);
    void attachImage(const tube::Message&, const Respond&);
    void publish(const tube::Message&, const Respond&);
    void dump(const tube::Message&, const Respond&);
    void setDefault(const tube::Message&, const Respond&);
    void removeDefaults(const tube::Message&, const Respond&);
    void setBootArgs(const tube::Message&, const Respond&);
    void efface(const tube::Message&, const Respond&);

    // Sends a port message to the port registered for the id (else the first one).
    void sendPortMessage(int32_t id, uint32_t word0, uint32_t word1, const Respond& respond);

    std::mutex mutex_; // the state, and everything below
    std::unique_ptr<KernelState> state_;
    KeyStoreEvents events_;
    PortSender ports_;
    std::shared_ptr<tube::Listener> listener_;
    std::vector<std::weak_ptr<tube::Connection>> connections_;
    bool stopped_ = false;
};

} // namespace platform::simkernel
