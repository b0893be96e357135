/*
 * Wraps an opened HOPService so that sends, cancels, acknowledgements and device lookups go
 * through one narrow interface. Calls pass straight to the service, and both kinds of send add the
 * same fixed destination. The null check in overService is what lets the methods use the service
 * without testing it.
 */
#include "connectivity/daemon/TQDHOPTransport.h"

#include "platform/hop/HOPConstants.h"

namespace connectivity {

namespace {

class ServiceTransport final : public TQDHOPTransport {
public:
    // Needs a non-null service, and shares ownership of it so that it lives at least as long as
    // the transport.
    explicit ServiceTransport(std::shared_ptr<platform::hop::HOPService> service)
        : service_(std::move(service)) {}

    const std::string& serviceName() const override { return service_->serviceName(); }
    bool sendProtobuf(const platform::hop::HOPProtobuf& protobuf, int64_t priority,
                      const platform::Dictionary& options, std::string* identifier,
                      platform::Error* error) override {
        return service_->sendProtobuf(protobuf, destinations(), priority, options, identifier,
                                      error);
    }
    bool sendResource(const platform::FileDescriptor& file, const platform::Dictionary& metadata,
                      int64_t priority, const platform::Dictionary& options,
                      std::string* identifier, platform::Error* error) override {
        return service_->sendResourceWithDescriptor(file, metadata, destinations(), priority,
                                                    options, identifier, error);
    }
    bool cancelIdentifier(const std::string& identifier, platform::Error* error) override {
        return service_->cancelIdentifier(identifier, error);
    }
    void sendAckForMessageWithContext(const platform::hop::HOPMessageContext& context) override {
        service_->sendAckForMessageWithContext(context);
    }
    void updateSubServices(const std::vector<std::string>& subServices) override {
        service_->updateSubServices(subServices);
    }
    std::vector<platform::hop::HOPDevice> devices() const override { return service_->devices(); }
    std::optional<platform::hop::HOPDevice> deviceForFromID(const std::string& fromID) const override {
        return service_->deviceForFromID(fromID);
    }

    // The reference is weak, so registering does not keep the delegate alive; its owner must hold
    // it for as long as callbacks are wanted.
    void addDelegate(std::weak_ptr<platform::hop::HOPServiceDelegate> delegate,
                     std::shared_ptr<platform::dispatch::Queue> queue) override {
        service_->addDelegate(std::move(delegate), std::move(queue));
    }

private:
    // Built once, on first use, then shared by every transport in the process and only read.
    static const platform::hop::HOPService::Destinations& destinations() {
        static const platform::hop::HOPService::Destinations d{platform::hop::HOPDefaultPairedDevice};
        return d;
    }
    std::shared_ptr<platform::hop::HOPService> service_;
};

} // namespace

std::shared_ptr<TQDHOPTransport> TQDHOPTransport::overService(std::shared_ptr<platform::hop::HOPService> service) {
    // A service that could not be opened gives no transport at all, so callers must test the
    // result before using it.
    if (!service)
        return nullptr;
    return std::make_shared<ServiceTransport>(std::move(service));
}

} // namespace connectivity
