#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/tetherlink/TQNames.h"
#include "platform/tetherlink/TQTUBEManagerDelegate.h"
#include "platform/tetherlink/TQTUBEProtocols.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Interface.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::tetherlink {

// An app's side of the connectivity daemon's public service. The connection is made on first
// use and again after it was lost. Completions and delegate callbacks run on the manager's
// queue; a call that cannot reach the daemon completes with the generic error (or, for a
// message, as not accepted).
class TQTUBEManager : public std::enable_shared_from_this<TQTUBEManager> {
public:
    using ErrorHandler = std::function<void(std::optional<Error>)>;
    using AcceptanceHandler = std::function<void(bool accepted, bool maySendNext)>;

    static std::shared_ptr<const tube::Interface> daemonInterface();
    static std::shared_ptr<const tube::Interface> clientInterface();

    static std::shared_ptr<TQTUBEManager> create(std::weak_ptr<TQTUBEManagerDelegate> delegate,
                                                 std::shared_ptr<dispatch::Queue> queue,
                                                 std::string serviceName = kTQServiceName);
    ~TQTUBEManager();

    void connect();
    void invalidate();
    bool isConnected() const;

    // The app's first call after connecting: the pairing identifier it works with (null: the
    // active one) and whether it copes with a switch of the active phone.
    void activate(std::optional<std::string> pairingID, bool supportsActiveDeviceSwitch,
                  ErrorHandler completion);
    void sendMessage(TQMessage message, std::optional<std::string> pairingID, AcceptanceHandler acceptance);
    void updateApplicationContext(Data context, std::optional<std::string> pairingID, ErrorHandler completion);
    // Issues a sandbox token for the transfer's file so the daemon may read it; a file this
    // process cannot issue one for fails with TQErrorFileAccessDenied.
    void transferFile(std::shared_ptr<TQSessionFileTransfer> transfer, std::optional<std::string> pairingID,
                      ErrorHandler completion);
    void transferUserInfo(std::shared_ptr<TQSessionUserInfoTransfer> transfer, std::string fileURL,
                          std::optional<std::string> pairingID, ErrorHandler completion);
    void cancelSendWithIdentifier(std::string identifier);
    void cancelAllOutstandingMessages();
    void acknowledgeFileIndexWithIdentifier(std::string identifier, std::optional<std::string> pairingID);
    void acknowledgeFileResultIndexWithIdentifier(std::string identifier, std::optional<std::string> pairingID);
    void acknowledgeUserInfoIndexWithIdentifier(std::string identifier, std::optional<std::string> pairingID);
    void acknowledgeUserInfoResultIndexWithIdentifier(std::string identifier,
                                                      std::optional<std::string> pairingID);

private:
    TQTUBEManager(std::weak_ptr<TQTUBEManagerDelegate> delegate, std::shared_ptr<dispatch::Queue> queue,
                  std::string serviceName);

    std::shared_ptr<tube::Connection> connection();
    std::shared_ptr<tube::Connection> makeConnection();
    void connectionEnded(const std::shared_ptr<tube::Connection>& ended);
    template <class E, class... A> void callWithError(ErrorHandler completion, A&&... arguments);
    template <class E, class... A> void callOneWay(A&&... arguments);

    std::weak_ptr<TQTUBEManagerDelegate> delegate_;
    std::shared_ptr<dispatch::Queue> queue_;
    std::string serviceName_;
    mutable std::mutex mutex_;
    std::shared_ptr<tube::Connection> connection_;
};

} // namespace platform::tetherlink
