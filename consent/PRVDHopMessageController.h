#pragma once

#include "consent/PRVDMessageController.h"
#include "platform/hop/HOPService.h"

namespace grantd {

inline constexpr const char* kPRVDHopMessageService = "com.velbin.private.quorl.grantd.msg";

// The messages over the device-to-device service of the daemon's own name, always to the
// paired phone at high priority.
class PRVDHopMessageController final : public PRVDMessageController,
                                       public platform::hop::HOPServiceDelegate {
public:
    // Null when the messaging service cannot be had.
    static std::shared_ptr<PRVDHopMessageController> create();
    // Over a given service (tests); null when there is none.
    static std::shared_ptr<PRVDHopMessageController>
    createWithService(std::shared_ptr<platform::hop::HOPService> service);

    void forgetSendHandler(const std::string& identifier) override;

    // HOPServiceDelegate, on the user-initiated global queue.
    void incomingMessage(platform::hop::HOPService&, const std::string& account,
                         const platform::Dictionary& message, const std::string& fromID,
                         const platform::hop::HOPMessageContext& context) override;
    void didSendWithSuccess(platform::hop::HOPService&, const std::string& account,
                            const std::string& identifier, bool success,
                            const std::optional<platform::Error>& error) override;

private:
    PRVDHopMessageController() = default;
    std::optional<std::string> _sendMessage(const platform::Dictionary& message,
                                            SendHandler handler) override;
    void _makeReadyToReceiveMessages() override;

    std::shared_ptr<platform::hop::HOPService> hopService_;
    std::map<std::string, SendHandler> messageIdsToHandlers_; // on queue()
};

} // namespace grantd
