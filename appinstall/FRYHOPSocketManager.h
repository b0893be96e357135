#pragma once

#include "appinstall/FRYFrameReadAhead.h"
#include "appinstall/FRYSocket.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/hop/HOPService.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace appinstall {

// The device-to-device service the phone opens transfers on.
inline constexpr const char* kFRYHOPServiceName = "com.velbin.private.quorl.wareferry";

// Both called on the manager's delegate queue.
class FRYHOPSocketManagerDelegateProtocol {
public:
    virtual ~FRYHOPSocketManagerDelegateProtocol() = default;
    // One decoded frame: a dictionary (or other property-list object) or a data object.
    virtual void receivedDictionaryOrData(const platform::Value& object) = 0;
    virtual void socketDidCloseWithError(const platform::Error& error) = 0;
};

// Opens the socket the phone asks for, at most one at a time, and hands every frame to the
// delegate, in order. A socket's read queue reads on while the delegate handles the frames
// before, up to a few MiB ahead of it. Queues: a socket's read queue waits on the internal
// queue or for the delegate's queue to finish frames; the delegate's queue
// waits on the internal queue; the internal queue never waits (it reaches the delegate only
// asynchronously).
class FRYHOPSocketManager : public platform::hop::HOPServiceDelegate,
                            public std::enable_shared_from_this<FRYHOPSocketManager> {
public:
    // Null when the service cannot be opened.
    static std::shared_ptr<FRYHOPSocketManager>
    initWithDelegate(std::weak_ptr<FRYHOPSocketManagerDelegateProtocol> delegate,
                     std::shared_ptr<platform::dispatch::Queue> queue);
    ~FRYHOPSocketManager() override;

    // A dictionary frame on the current socket; false without an error when there is none.
    // A failed write ends the socket. Waits on the internal queue.
    bool writeDictionary(const platform::Dictionary& dictionary, platform::Error* error);
    // Ends the current socket in order, telling nobody. Waits on the internal queue.
    void resetSocket();

    // The service's callbacks, on the internal queue.
    void incomingData(platform::hop::HOPService& service, const std::string& account,
                      const platform::Data& data, const std::string& fromID,
                      const platform::hop::HOPMessageContext& context) override;
    void didSendWithSuccess(platform::hop::HOPService& service, const std::string& account,
                            const std::string& identifier, bool success,
                            const std::optional<platform::Error>& error) override;

    const std::shared_ptr<platform::dispatch::Queue>& internalQueue() const {
        return internalQueue_;
    }
    const std::shared_ptr<platform::hop::HOPService>& service() const { return service_; }

private:
    FRYHOPSocketManager(std::weak_ptr<FRYHOPSocketManagerDelegateProtocol> delegate,
                        std::shared_ptr<platform::dispatch::Queue> queue);

    void handleHOPRelayConnection(const platform::Dictionary& request, const std::string& fromID,
                                  const std::string& uuid,
                                  const platform::hop::HOPMessageContext& context);
    void connectionCompleted(std::shared_ptr<platform::hop::HOPSocket> connection,
                             const std::optional<platform::Error>& error,
                             const platform::hop::HOPMessageContext& context);
    void _readSourceReturnedDictionaryOrData(const FRYSocket* from, uint64_t generation,
                                             const std::shared_ptr<FRYFrameReadAhead>& readAhead,
                                             std::optional<platform::Value> object,
                                             const std::optional<platform::Error>& error);
    void _onInternalQueue_resetSocketBecauseOfError(const std::optional<platform::Error>& error);

    const std::weak_ptr<FRYHOPSocketManagerDelegateProtocol> delegate_;
    const std::shared_ptr<platform::dispatch::Queue> queue_;
    const std::shared_ptr<platform::dispatch::Queue> internalQueue_;
    std::shared_ptr<platform::hop::HOPService> service_;
    std::shared_ptr<FRYSocket> socket_; // on internalQueue_
    // Moves on whenever socket_ ends, so a frame read from an ended socket is dropped on the
    // delegate's queue even when it was read before the end.
    std::atomic<uint64_t> socketGeneration_ = 0;
};

// Makes the descriptor blocking; the failure, if any.
std::optional<platform::Error> _RemoveNonBlockFromFD(int fd);

} // namespace appinstall
