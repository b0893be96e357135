#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/hop/HOPService.h"

#include <memory>
#include <string>
#include <vector>

namespace connectivity {

// One device-to-device service as the daemon uses it; every send goes to the default paired
// device. Over HOPService in the daemon, a fake in tests.
class TQDHOPTransport {
public:
    virtual ~TQDHOPTransport() = default;
    virtual const std::string& serviceName() const = 0;
    virtual bool sendProtobuf(const platform::hop::HOPProtobuf& protobuf, int64_t priority,
                              const platform::Dictionary& options, std::string* identifier,
                              platform::Error* error) = 0;
    // The resource is read from the open file, never from a path.
    virtual bool sendResource(const platform::FileDescriptor& file,
                              const platform::Dictionary& metadata, int64_t priority,
                              const platform::Dictionary& options, std::string* identifier,
                              platform::Error* error) = 0;
    virtual bool cancelIdentifier(const std::string& identifier, platform::Error* error) = 0;
    virtual void sendAckForMessageWithContext(const platform::hop::HOPMessageContext& context) = 0;
    virtual void updateSubServices(const std::vector<std::string>& subServices) = 0;
    virtual std::vector<platform::hop::HOPDevice> devices() const = 0;
    virtual std::optional<platform::hop::HOPDevice> deviceForFromID(const std::string& fromID) const = 0;
    // Where the service's callbacks go.
    virtual void addDelegate(std::weak_ptr<platform::hop::HOPServiceDelegate> delegate,
                             std::shared_ptr<platform::dispatch::Queue> queue) = 0;

    // Over an opened service (null when it could not be opened).
    static std::shared_ptr<TQDHOPTransport> overService(std::shared_ptr<platform::hop::HOPService> service);
};

} // namespace connectivity
