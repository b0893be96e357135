#include "platform/tetherlink/TQTUBEManager.h"

#include "platform/sandboxtoken/SandboxExtension.h"
#include "platform/tetherlink/TQError.h"
#include "platform/tube/Event.h"
#include "platform/tube/Proxy.h"
#include "platform/tube/Service.h"

namespace platform::tetherlink {

namespace {

using Daemon = TQTUBEManagerDaemonProtocol;
using Client = TQTUBEManagerClientProtocol;
using Delegate = std::weak_ptr<TQTUBEManagerDelegate>;
using OptionalPairingID = std::optional<std::string>;

Error unreachableError(const Error& cause) {
    return Error(kTQErrorDomain, TQErrorGenericError,
                 Dictionary{{kErrorDescriptionKey, TQErrorDescription(TQErrorGenericError)}},
                 std::make_shared<const Error>(cause));
}

// An object argument that did not decode as its class arrives as null.
template <class T> bool decoded(const T&) {
    return true;
}
template <class T> bool decoded(const std::shared_ptr<T>& object) {
    return object != nullptr;
}

// A row of the client interface that hands its arguments to one delegate method; a callback
// with an object that did not decode is dropped.
template <class E, class... A> tube::Row<E> forward(Delegate delegate, void (TQTUBEManagerDelegate::*method)(A...)) {
    return tube::row<E>(nullptr, tube::onConnectionQueue(),
                        [delegate, method](const tube::Caller&, auto... arguments) {
                            if (!(decoded(arguments) && ...))
                                return;
                            if (auto d = delegate.lock())
                                ((*d).*method)(std::move(arguments)...);
                        });
}

tube::Service clientService(const Delegate& d) {
    using D = TQTUBEManagerDelegate;
    return tube::service<Client>(
        forward<Client::SessionStateChanged>(d, &D::handleSessionStateChanged),
        forward<Client::MessageSendingAllowed>(d, &D::handleMessageSendingAllowed),
        forward<Client::Request>(d, &D::handleRequest), forward<Client::Response>(d, &D::handleResponse),
        forward<Client::SentMessage>(d, &D::handleSentMessageWithIdentifier),
        forward<Client::ApplicationContext>(d, &D::handleApplicationContextWithPairingID),
        forward<Client::IncomingFile>(d, &D::handleIncomingFileWithPairingID),
        forward<Client::FileResult>(d, &D::handleFileResultWithPairingID),
        forward<Client::IncomingUserInfo>(d, &D::handleIncomingUserInfoWithPairingID),
        forward<Client::UserInfoResult>(d, &D::handleUserInfoResultWithPairingID));
}

} // namespace

std::shared_ptr<const tube::Interface> TQTUBEManager::daemonInterface() {
    return tube::interfaceOf<Daemon>();
}

std::shared_ptr<const tube::Interface> TQTUBEManager::clientInterface() {
    return tube::interfaceOf<Client>();
}

std::shared_ptr<TQTUBEManager> TQTUBEManager::create(std::weak_ptr<TQTUBEManagerDelegate> delegate,
                                                     std::shared_ptr<dispatch::Queue> queue,
                                                     std::string serviceName) {
    return std::shared_ptr<TQTUBEManager>(
        new TQTUBEManager(std::move(delegate), std::move(queue), std::move(serviceName)));
}

TQTUBEManager::TQTUBEManager(std::weak_ptr<TQTUBEManagerDelegate> delegate,
                             std::shared_ptr<dispatch::Queue> queue, std::string serviceName)
    : delegate_(std::move(delegate)), queue_(std::move(queue)), serviceName_(std::move(serviceName)) {}

TQTUBEManager::~TQTUBEManager() {
    if (connection_)
        connection_->cancel();
}

void TQTUBEManager::connect() {
    connection();
}

void TQTUBEManager::invalidate() {
    std::shared_ptr<tube::Connection> ended;
    {
        std::lock_guard lock(mutex_);
        ended = std::move(connection_);
    }
    if (ended)
        ended->cancel();
}

bool TQTUBEManager::isConnected() const {
    std::lock_guard lock(mutex_);
    return connection_ != nullptr;
}

// The connection is resumed outside the lock: its handlers take the lock themselves.
std::shared_ptr<tube::Connection> TQTUBEManager::connection() {
    {
        std::lock_guard lock(mutex_);
        if (connection_)
            return connection_;
    }
    auto made = makeConnection();
    {
        std::lock_guard lock(mutex_);
        if (connection_) {
            made->cancel();
            return connection_;
        }
        connection_ = made;
    }
    made->resume();
    return made;
}

std::shared_ptr<tube::Connection> TQTUBEManager::makeConnection() {
    auto connection = tube::Connection::create(serviceName_, queue_);
    clientService(delegate_).exportOn(*connection);
    connection->setRemoteObjectInterface(daemonInterface());
    std::weak_ptr<TQTUBEManager> weakSelf = weak_from_this();
    std::weak_ptr<tube::Connection> weakConnection = connection;
    auto ended = [weakSelf, weakConnection] {
        auto self = weakSelf.lock();
        auto c = weakConnection.lock();
        if (self && c)
            self->connectionEnded(c);
    };
    connection->setInterruptionHandler(ended);
    connection->setInvalidationHandler(ended);
    connection->setEventHandler([](const tube::Event&) {});
    return connection;
}

// A lost connection is made anew on the next call; the daemon keeps no state an app must
// restore except its activation, which the app repeats.
void TQTUBEManager::connectionEnded(const std::shared_ptr<tube::Connection>& ended) {
    std::shared_ptr<tube::Connection> dropped;
    {
        std::lock_guard lock(mutex_);
        if (connection_ != ended)
            return;
        dropped = std::move(connection_);
    }
    dropped->cancel();
}

template <class E, class... A> void TQTUBEManager::callWithError(ErrorHandler completion, A&&... arguments) {
    auto done = std::make_shared<ErrorHandler>(std::move(completion));
    tube::Proxy<Daemon>(connection())
        .call<E>(std::forward<A>(arguments)...,
                 [done](tube::MaybeError error) {
                     if (*done)
                         (*done)(std::move(error));
                 },
                 [done](const Error& failed) {
                     if (*done)
                         (*done)(unreachableError(failed));
                 });
}

template <class E, class... A> void TQTUBEManager::callOneWay(A&&... arguments) {
    tube::Proxy<Daemon>(connection()).call<E>(std::forward<A>(arguments)..., [](const Error&) {});
}

void TQTUBEManager::activate(OptionalPairingID pairingID, bool supportsActiveDeviceSwitch,
                             ErrorHandler completion) {
    callWithError<Daemon::SessionReady>(std::move(completion), pairingID, supportsActiveDeviceSwitch);
}

void TQTUBEManager::sendMessage(TQMessage message, OptionalPairingID pairingID, AcceptanceHandler acceptance) {
    auto done = std::make_shared<AcceptanceHandler>(std::move(acceptance));
    tube::Proxy<Daemon>(connection())
        .call<Daemon::SendMessage>(
            message, pairingID,
            [done](bool accepted, bool maySendNext) {
                if (*done)
                    (*done)(accepted, maySendNext);
            },
            [done](const Error&) {
                if (*done)
                    (*done)(false, false);
            });
}

void TQTUBEManager::updateApplicationContext(Data context, OptionalPairingID pairingID, ErrorHandler completion) {
    callWithError<Daemon::UpdateApplicationContext>(std::move(completion), context, pairingID);
}

void TQTUBEManager::transferFile(std::shared_ptr<TQSessionFileTransfer> transfer, OptionalPairingID pairingID,
                                 ErrorHandler completion) {
    const std::string path = transfer && transfer->file ? transfer->file->fileURL.value_or("") : "";
    auto token = sandboxtoken::SandboxExtension::issueFileToken(path);
    if (!token) {
        Error refused(kTQErrorDomain, TQErrorFileAccessDenied,
                      Dictionary{{kErrorDescriptionKey, TQErrorDescription(TQErrorFileAccessDenied)}},
                      std::make_shared<const Error>(token.error()));
        queue_->async([completion = std::move(completion), refused] {
            if (completion)
                completion(refused);
        });
        return;
    }
    callWithError<Daemon::TransferFile>(std::move(completion), transfer, *token, pairingID);
}

void TQTUBEManager::transferUserInfo(std::shared_ptr<TQSessionUserInfoTransfer> transfer, std::string fileURL,
                                     OptionalPairingID pairingID, ErrorHandler completion) {
    callWithError<Daemon::TransferUserInfo>(std::move(completion), transfer, fileURL, pairingID);
}

void TQTUBEManager::cancelSendWithIdentifier(std::string identifier) {
    callOneWay<Daemon::CancelSend>(identifier);
}

void TQTUBEManager::cancelAllOutstandingMessages() {
    callOneWay<Daemon::CancelAll>();
}

void TQTUBEManager::acknowledgeFileIndexWithIdentifier(std::string identifier, OptionalPairingID pairingID) {
    callOneWay<Daemon::AcknowledgeFile>(identifier, pairingID);
}

void TQTUBEManager::acknowledgeFileResultIndexWithIdentifier(std::string identifier, OptionalPairingID pairingID) {
    callOneWay<Daemon::AcknowledgeFileResult>(identifier, pairingID);
}

void TQTUBEManager::acknowledgeUserInfoIndexWithIdentifier(std::string identifier, OptionalPairingID pairingID) {
    callOneWay<Daemon::AcknowledgeUserInfo>(identifier, pairingID);
}

void TQTUBEManager::acknowledgeUserInfoResultIndexWithIdentifier(std::string identifier,
                                                                 OptionalPairingID pairingID) {
    callOneWay<Daemon::AcknowledgeUserInfoResult>(identifier, pairingID);
}

} // namespace platform::tetherlink
