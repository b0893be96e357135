#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/hop/HOPDevice.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform::tube {
class Connection;
}

namespace platform::hop {

class HOPService;

// What a service tells its delegates, each on the queue the delegate was added with. Named
// after the distinguishing keyword of each "service:…" selector.
class HOPServiceDelegate {
public:
    virtual ~HOPServiceDelegate() = default;
    // service:account:incomingData:fromID:context:
    virtual void incomingData(HOPService&, const std::string& account, const Data& data,
                              const std::string& fromID, const HOPMessageContext& context) {}
    // service:account:incomingMessage:fromID:context:
    virtual void incomingMessage(HOPService&, const std::string& account, const Dictionary& message,
                                 const std::string& fromID, const HOPMessageContext& context) {}
    // service:account:incomingUnhandledProtobuf:fromID:context:
    virtual void incomingUnhandledProtobuf(HOPService&, const std::string& account,
                                           const HOPProtobuf& protobuf, const std::string& fromID,
                                           const HOPMessageContext& context) {}
    // service:account:incomingResourceAtURL:metadata:fromID:context: — the spooled file at
    // `url` is the receiver's: move it away or remove it.
    virtual void incomingResourceAtURL(HOPService&, const std::string& account,
                                       const std::string& url, const Dictionary& metadata,
                                       const std::string& fromID, const HOPMessageContext& context) {}
    // service:account:identifier:didSendWithSuccess:error: — once per send.
    virtual void didSendWithSuccess(HOPService&, const std::string& account,
                                    const std::string& identifier, bool success,
                                    const std::optional<Error>& error) {}
    // service:connectedDevicesChanged:
    virtual void connectedDevicesChanged(HOPService&, const std::vector<HOPDevice>& devices) {}
    // service:devicesChanged:
    virtual void devicesChanged(HOPService&, const std::vector<HOPDevice>& devices) {}
    // service:didSwitchActivePairedDevice:acknowledgementBlock: — run the block once.
    virtual void didSwitchActivePairedDevice(HOPService&, const HOPDevice& device,
                                             std::function<void()> acknowledgementBlock) {
        acknowledgementBlock();
    }
};

// The watch's end of one device-to-device service, through hopd. Every send goes to the
// active paired phone.
class HOPService : public std::enable_shared_from_this<HOPService> {
public:
    using Destinations = std::set<std::string>;

    // initWithService: the service, or null when hopd cannot be reached or the caller's
    // signed entitlement does not list it. With `manuallyAcknowledge`, the phone's sends
    // complete only once sendAckForMessageWithContext: is called.
    static std::shared_ptr<HOPService> initWithService(const std::string& service,
                                                       bool manuallyAcknowledge = false);
    ~HOPService();

    const std::string& serviceName() const { return service_; }

    void addDelegate(std::weak_ptr<HOPServiceDelegate> delegate,
                     std::shared_ptr<dispatch::Queue> queue);
    void removeDelegate(const std::shared_ptr<HOPServiceDelegate>& delegate);

    std::vector<HOPDevice> devices() const;
    std::optional<HOPDevice> deviceForFromID(const std::string& fromID) const;

    // Each returns true with the send's identifier, or false with the error when the send
    // is refused at once; a queued send's result comes to didSendWithSuccess once. With an
    // active phone a send does not wait for hopd, and what hopd then refuses is that result.
    bool sendMessage(const Dictionary& message, const Destinations& destinations, int64_t priority,
                     const Dictionary& options, std::string* identifier, Error* error);
    bool sendData(const Data& data, const Destinations& destinations, int64_t priority,
                  const Dictionary& options, std::string* identifier, Error* error);
    bool sendProtobuf(const HOPProtobuf& protobuf, const Destinations& destinations,
                      int64_t priority, const Dictionary& options, std::string* identifier,
                      Error* error);
    // sendResourceAtURL:metadata:toDestinations:priority:options:identifier:error: the file
    // (a path) is opened at once; it may be removed as soon as this returns.
    bool sendResourceAtURL(const std::string& url, const Dictionary& metadata,
                           const Destinations& destinations, int64_t priority,
                           const Dictionary& options, std::string* identifier, Error* error);
    // The same send of a file the caller has already opened (for reading); what is sent is
    // read from that open file, whatever its path names by then.
    bool sendResourceWithDescriptor(const FileDescriptor& file, const Dictionary& metadata,
                                    const Destinations& destinations, int64_t priority,
                                    const Dictionary& options, std::string* identifier,
                                    Error* error);
    // cancelIdentifier:error: an unsent send; its result is a failure.
    bool cancelIdentifier(const std::string& identifier, Error* error);
    void sendAckForMessageWithContext(const HOPMessageContext& context);
    void updateSubServices(const std::vector<std::string>& subServices);

private:
    struct DelegateEntry {
        std::weak_ptr<HOPServiceDelegate> delegate;
        std::shared_ptr<dispatch::Queue> queue;
    };

    explicit HOPService(std::string service);
    bool open(bool manual);
    // A fresh connection to hopd, with the callbacks exported, in place of the old one.
    void connect(bool manual);
    std::shared_ptr<tube::Connection> connection() const;
    // Opens the service again on a restarted hopd, retrying after `delay` while it is away.
    void reopen(bool manual, std::chrono::nanoseconds delay);
    void exportCallbacks(tube::Connection& connection);
    bool sendRequest(Dictionary request, const Destinations& destinations, int64_t priority,
                     const Dictionary& options, std::string* identifier, Error* error,
                     const FileDescriptor* file = nullptr);
    bool hasActiveDevice() const;
    // A send hopd answers only with its result.
    void post(const Dictionary& request, int64_t priority, const Dictionary& options,
              const std::string& identifier);
    void setDevices(const Array& devices);
    // Runs `call` for each live delegate on its queue.
    void forEachDelegate(std::function<void(HOPServiceDelegate&, HOPService&)> call);
    // As forEachDelegate for what the phone sent; before the first delegate it is kept for that
    // one, so nothing hopd delivers (again) right after the open is lost.
    void deliverIncoming(std::function<void(HOPServiceDelegate&, HOPService&)> call);

    void incoming(const Dictionary& payload, const Dictionary& context);
    void incomingResource(const std::string& path, const Dictionary& metadata,
                          const Dictionary& context);
    void didSend(const std::string& identifier, bool ok, const std::optional<Error>& error);
    void devicesDidChange(const Array& devices, bool connected);
    void didSwitch(const Dictionary& device, std::function<void()> acknowledge);

    const std::string service_;
    std::shared_ptr<tube::Connection> connection_;
    mutable std::mutex mutex_;
    std::vector<DelegateEntry> delegates_;
    std::vector<HOPDevice> devices_;
    std::vector<std::function<void(HOPServiceDelegate&, HOPService&)>> beforeDelegate_;
    std::atomic<bool> refused_{false}; // the test switch refuses this service's sends
};

} // namespace platform::hop
