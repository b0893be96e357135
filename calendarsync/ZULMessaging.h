#pragma once

#include "calendarsync/ZULMessage.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/hop/HOPService.h"
#include "platform/log/Logger.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class ZULLogFacility;

// Typed requests and replies to the paired phone over one device-to-device service. Made
// suspended: nothing is sent or handled until resume(), and sends made before it leave then,
// in order. A request's reply handler is kept for 600 s; handlers run on the global queue.
class ZULMessaging : public platform::hop::HOPServiceDelegate,
                     public std::enable_shared_from_this<ZULMessaging> {
public:
    using Handler = std::function<void(const std::shared_ptr<ZULMessage>&)>;
    using Completion = std::function<void(const std::optional<platform::Error>& error,
                                          const std::optional<std::string>& identifier)>;

    static std::shared_ptr<ZULMessaging>
    initWithHOPServiceName(const std::string& serviceName, std::shared_ptr<ZULLogFacility> logging);
    static std::shared_ptr<ZULMessaging> initWithHOPServiceName(const std::string& serviceName);
    // Over a service made by the caller; without one every send fails.
    static std::shared_ptr<ZULMessaging>
    initWithHOPService(std::shared_ptr<platform::hop::HOPService> service,
                       std::shared_ptr<ZULLogFacility> logging);

    // Before resume(); replaces an earlier handler of the type.
    void registerMessageType(const std::string& type, Handler handler);
    // Once.
    void resume();
    // 100 and 300 as they are, anything else 200.
    void setPriority(uint32_t priority);
    int32_t priority() const;
    void setCloudFallback(bool cloudFallback);
    platform::Dictionary hopOptions() const;
    void setHopOptions(platform::Dictionary options);

    void sendMessage(std::shared_ptr<ZULMessage> message, Handler responseHandler,
                     Completion completion);
    void reply(std::shared_ptr<ZULMessage> reply, std::shared_ptr<ZULMessage> to,
               Completion completion);

    // u32 LE type length, the type in UTF-8 (none: empty), u32 LE content length, the content.
    static platform::Data _makeWireMessageType(const std::optional<std::string>& type,
                                               const platform::Data& content);
    // Null for a frame shorter than its lengths or whose type is not UTF-8.
    static std::shared_ptr<ZULMessage> _makeMessageFromWireData(const platform::Data& data);

    // The service's delegate calls, on the queue.
    void incomingData(platform::hop::HOPService&, const std::string& account,
                      const platform::Data& data, const std::string& fromID,
                      const platform::hop::HOPMessageContext& context) override;
    void incomingResourceAtURL(platform::hop::HOPService&, const std::string& account,
                               const std::string& url, const platform::Dictionary& metadata,
                               const std::string& fromID,
                               const platform::hop::HOPMessageContext& context) override;
    void didSendWithSuccess(platform::hop::HOPService&, const std::string& account,
                            const std::string& identifier, bool success,
                            const std::optional<platform::Error>& error) override;

    // What the two incoming calls do, without the service; on the queue.
    void receiveData(const platform::Data& data, const platform::hop::HOPMessageContext& context);
    void receiveResource(const std::string& path, const platform::Dictionary& metadata,
                         const platform::hop::HOPMessageContext& context);

    const std::shared_ptr<platform::dispatch::Queue>& queue() const { return _q; }

private:
    struct Settings {
        int32_t priority = 200;
        bool cloudFallback = false;
        platform::Dictionary hopOptions;
    };

    ZULMessaging(std::shared_ptr<platform::hop::HOPService> service,
                 std::shared_ptr<ZULLogFacility> logging);
    const platform::log::Logger& log() const;
    Settings settings() const;
    void send(std::shared_ptr<ZULMessage> message, bool isReply,
              std::optional<std::string> responseIdentifier,
              Handler responseHandler, Completion completion);
    std::optional<std::string> rawSend(const ZULMessage& message,
                                       const std::optional<std::string>& responseIdentifier,
                                       platform::Error& error);
    std::optional<std::string> _rawSendData(const platform::Data& content,
                                            const std::optional<std::string>& type,
                                            const std::optional<std::string>& responseIdentifier,
                                            platform::Error& error);
    std::optional<std::string> _rawSendFile(const std::string& path,
                                            const std::optional<std::string>& type,
                                            const std::optional<std::string>& responseIdentifier,
                                            platform::Error& error);
    platform::Dictionary sendOptions(const std::optional<std::string>& responseIdentifier) const;
    void keepReplyHandler(const std::string& identifier, Handler handler);
    void dispatchIncoming(const std::shared_ptr<ZULMessage>& message,
                          const platform::hop::HOPMessageContext& context,
                          std::function<void()> afterHandler);
    void runHandler(Handler handler, const std::shared_ptr<ZULMessage>& message,
                    std::function<void()> afterHandler);

    std::map<std::string, Handler> _outstanding; // on _q
    std::map<std::string, Handler> _handlers;
    std::shared_ptr<platform::dispatch::Queue> _q;
    std::shared_ptr<platform::hop::HOPService> _service;
    std::shared_ptr<ZULLogFacility> _logFacility;
    bool _suspended = true;
    mutable std::mutex mutex_; // _handlers, _suspended and the settings
    Settings settings_;
};
