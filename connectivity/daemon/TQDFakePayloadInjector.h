#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/hop/HOPDevice.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace connectivity {

// Payloads the private client hands in as if the phone had sent them on the main service:
// "file", "userinfo", "complication" and "appcontext". Files the daemon delivers are its own
// copies in its temporary directory, each under a name of its own. tqdQueue() only.
class TQDFakePayloadInjector {
public:
    using ErrorHandler = std::function<void(const std::optional<platform::Error>& error)>;
    // The daemon's receiving side.
    struct Target {
        std::function<void(const platform::hop::HOPProtobuf& protobuf, const platform::hop::HOPMessageContext& context)>
            incomingProtobuf;
        std::function<void(const std::string& url, const platform::Dictionary& metadata,
                           const platform::hop::HOPMessageContext& context)>
            incomingResource;
    };

    // temporaryDirectory ends in "/".
    TQDFakePayloadInjector(Target target, std::string temporaryDirectory);
    // The process's temporary directory.
    static std::string processTemporaryDirectory();

    void fakeIncomingPayload(const std::string& subService, const std::string& type,
                             const std::optional<platform::Data>& clientData, const std::optional<std::string>& resource,
                             const std::optional<std::string>& token, pid_t pid, const ErrorHandler& completion);

private:
    platform::hop::HOPMessageContext contextFor(const std::string& subService, const std::string& identifier) const;
    // The file as the client's token grants it: copied, then handed on; EACCES when the token
    // does not check out.
    std::optional<platform::Error> deliverClientResource(const std::string& path, const std::string& token, pid_t pid,
                                                         const platform::Dictionary& metadata,
                                                         const platform::hop::HOPMessageContext& context);
    std::optional<platform::Error> deliverUserInfo(const std::optional<platform::Data>& clientData,
                                                   const std::string& identifier,
                                                   const platform::hop::HOPMessageContext& context);
    // A new file of the temporary directory holding the bytes read from fd, or of data.
    platform::Result<std::string> writeUniqueFile(int fd, const platform::Data* data) const;

    Target target_;
    std::string temporaryDirectory_;
};

} // namespace connectivity
