/*
 * Runs TQTUBEManager against a test daemon in the same process, joined by a tube listener under
 * kTQServiceName. A call passes from the manager to a row of the daemon's service, which usually
 * records a line, replies if the method has a reply, and may call the client interface on the same
 * connection, ending in RecordingDelegate. Replies and callbacks arrive on other queues, so tests
 * wait through Answer for a reply and through Record for lines before they compare. The order of
 * recorded lines is part of what is tested.
 */
#include "platform/tetherlink/TQTUBEManager.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/tetherlink/TQError.h"
#include "platform/tetherlink/TQHelpers.h"
#include "platform/tetherlink/TQNames.h"
#include "platform/tube/Listener.h"
#include "platform/tube/Proxy.h"
#include "platform/tube/Service.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace platform;
using namespace platform::tetherlink;
using Daemon = TQTUBEManagerDaemonProtocol;
using Client = TQTUBEManagerClientProtocol;
using OptionalString = std::optional<std::string>;

// Lines written from several queues, read by the test.
class Record {
public:
    void add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    // Returns a copy made under the lock, so a test can compare it while other queues keep adding.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Waits for at least `count` lines. Tests then compare the whole list, so a surplus line that
    // has already arrived fails them too.
    bool waitFor(size_t count) const {
        return testsupport::waitUntil([&] { return lines().size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Makes an absent pairing identifier visible in a recorded line, where an empty string would leave
// nothing to see.
std::string text(const OptionalString& s) {
    return s.value_or("(null)");
}

// A daemon that speaks the public interface: it records every call and answers as the
// connectivity daemon would, without a phone behind it.
class TestTetherDaemon {
public:
    TestTetherDaemon() {
        // The handlers capture these shared pointers and not `this`, so a handler still running
        // while the daemon object goes away uses a record that is still alive.
        auto record = record_;
        auto last = last_;
        // Makes the handler for the four acknowledgement methods, which share one signature.
        // `what` is kept as a bare pointer, which is enough because the callers pass string
        // literals.
        auto ack = [record](const char* what) {
            return [record, what](const tube::Caller&, const std::string& id, const OptionalString& pairingID) {
                record->add(std::string(what) + " " + id + " " + text(pairingID));
            };
        };
        // Each row runs on the one serial queue, so calls are recorded one at a time in the order
        // they arrive. The test of cancels and acknowledgements compares that order.
        service_ = std::make_shared<tube::Service>(tube::service<Daemon>(
            tube::row<Daemon::SessionReady>(
                nullptr, queue_,
                [record, last](const tube::Caller& caller, const OptionalString& pairingID, bool supportsSwitch,
                               tube::OnceReply<tube::MaybeError> reply) {
                    record->add("activate " + text(pairingID) + (supportsSwitch ? " switch" : " no-switch"));
                    // Stored before the reply: a test that has its activation answer calls
                    // lastConnection() at once and would otherwise race with this line.
                    last->set(caller.connection);
                    reply(std::nullopt);
                    // Sent after the reply, so a completed activation does not mean the delegate
                    // has its state yet; tests wait for that line separately.
                    tube::Proxy<Client>(caller.connection)
                        .call<Client::SessionStateChanged>(TQSessionState::initWithReachable(true, false, pairingID));
                }),
            tube::row<Daemon::SendMessage>(
                nullptr, queue_,
                [record](const tube::Caller& caller, const TQMessage& message, const OptionalString& pairingID,
                         tube::OnceReply<bool, bool> reply) {
                    // A message carries a request or a response. A request is answered (true,
                    // false), a response (true, true), and a message with neither is recorded as
                    // "refused" and answered (false, true).
                    if (!message.request) {
                        record->add(message.response ? "response " + message.response->identifier : "refused");
                        return reply(message.response != nullptr, true);
                    }
                    auto& request = *message.request;
                    record->add("request " + request.identifier + " " + text(pairingID));
                    reply(true, false);
                    tube::Proxy<Client> app(caller.connection);
                    // An empty MaybeError reports a successful send, which the delegate writes as
                    // "ok". It goes out before the response, and the message test expects the two
                    // lines in that order.
                    app.call<Client::SentMessage>(request.identifier, tube::MaybeError());
                    if (request.expectsResponse) {
                        // The answer carries the request's own identifier, which lets the test
                        // match it to what it sent. Its data are the two bytes "ok".
                        auto answer = TQMessageResponse::initWithPairingID(pairingID, request.identifier,
                                                                           Data{'o', 'k'}, request.isDictionaryMessage);
                        app.call<Client::Response>(answer);
                    }
                }),
            tube::row<Daemon::UpdateApplicationContext>(
                nullptr, queue_,
                [record](const tube::Caller&, const Data& context, const OptionalString& pairingID,
                         tube::OnceReply<tube::MaybeError> reply) {
                    record->add("context " + std::string(context.begin(), context.end()) + " " + text(pairingID));
                    reply(std::nullopt);
                }),
            tube::row<Daemon::TransferFile>(
                nullptr, queue_,
                [record](const tube::Caller& caller, const std::shared_ptr<TQSessionFileTransfer>& transfer,
                         const std::string& token, const OptionalString&, tube::OnceReply<tube::MaybeError> reply) {
                    // An incomplete transfer is refused before any pointer in the chain is
                    // followed, and it leaves no line in the record.
                    if (!transfer || !transfer->file || !transfer->file->fileURL)
                        return reply(tqErrorWithCode(TQErrorInvalidParameter));
                    // The token is checked against the process at the other end of the connection.
                    // Manager and daemon share a process here, so this is the same process that
                    // issued the token.
                    int64_t handle =
                        TQCheckFileAndConsumeSandboxTokenForProcessID(*transfer->file->fileURL, token, caller.pid);
                    // Recorded before the handle is tested, so a denied transfer leaves a line as
                    // well. The file test relies on this to show that a transfer never got here.
                    record->add("file " + transfer->transferIdentifier + (handle >= 1 ? " granted" : " denied"));
                    if (handle < 1)
                        return reply(tqErrorWithCode(TQErrorFileAccessDenied));
                    // The daemon does not read the file, so the access is given back as soon as
                    // the grant is known.
                    TQReleaseSandboxExtension(handle);
                    reply(std::nullopt);
                }),
            tube::row<Daemon::TransferUserInfo>(
                nullptr, queue_,
                [record](const tube::Caller&, const std::shared_ptr<TQSessionUserInfoTransfer>& transfer,
                         const std::string& url, const OptionalString&, tube::OnceReply<tube::MaybeError> reply) {
                    // A transfer that arrives as null is still recorded, as "(null)", and answered
                    // without an error.
                    record->add("userinfo " + (transfer ? transfer->transferIdentifier : "(null)") + " " + url);
                    reply(std::nullopt);
                }),
            tube::row<Daemon::CancelSend>(nullptr, queue_,
                                          [record](const tube::Caller&, const std::string& id) {
                                              record->add("cancel " + id);
                                          }),
            tube::row<Daemon::CancelAll>(nullptr, queue_,
                                         [record](const tube::Caller&) { record->add("cancel all"); }),
            tube::row<Daemon::AcknowledgeFile>(nullptr, queue_, ack("ack file")),
            tube::row<Daemon::AcknowledgeFileResult>(nullptr, queue_, ack("ack file-result")),
            tube::row<Daemon::AcknowledgeUserInfo>(nullptr, queue_, ack("ack user-info")),
            tube::row<Daemon::AcknowledgeUserInfoResult>(nullptr, queue_, ack("ack user-info-result"))));
        auto listener = tube::Listener::create(kTQServiceName, queue_);
        EXPECT_TRUE(listener.ok());
        listener_ = *listener;
        auto service = service_;
        listener_->setNewConnectionHandler([service](std::shared_ptr<tube::Connection> c) {
            // The service, the client interface and the event handler are in place before resume,
            // since calls can arrive from then on. The handler ignores its events because the
            // tests watch a dropped connection from the manager's side.
            service->exportOn(*c);
            c->setRemoteObjectInterface(TQTUBEManager::clientInterface());
            c->setEventHandler([](const tube::Event&) {});
            c->resume();
        });
        listener_->resume();
    }
    // Each test of the fixture builds its own daemon under the same service name, so the listener
    // is ended with its daemon.
    ~TestTetherDaemon() { listener_->cancel(); }

    const Record& record() const { return *record_; }
    // Null until an activation has been handled, as only that row stores a connection. Both
    // callback methods below therefore need an activate first.
    std::shared_ptr<tube::Connection> lastConnection() const { return last_->get(); }

    // What the daemon tells an app when content arrives or the window re-opens.
    void callBackEverything(const std::string& pairingID) {
        // Makes eight callbacks on one connection. With the state line from activation, the
        // delegate then holds nine lines, in the order of these calls.
        tube::Proxy<Client> app(lastConnection());
        app.call<Client::MessageSendingAllowed>();
        app.call<Client::Request>(TQMessageRequest::initWithPairingID(pairingID, "from-phone", Data{1}, false, true));
        // An error in place of the empty MaybeError: the delegate writes its code, giving "sent
        // failed-send 7007".
        app.call<Client::SentMessage>(std::string("failed-send"), tube::MaybeError(tqErrorWithCode(TQErrorNotReachable)));
        app.call<Client::ApplicationContext>(OptionalString(pairingID));
        app.call<Client::IncomingFile>(OptionalString(pairingID));
        app.call<Client::FileResult>(OptionalString(pairingID));
        app.call<Client::IncomingUserInfo>(OptionalString(pairingID));
        app.call<Client::UserInfoResult>(OptionalString(pairingID));
    }

    // A callback whose object is no archive of its class.
    void callBackWithGarbage() {
        // Uses the untyped invoke because the typed proxy would only take arguments of the right
        // class. The first call sends two bytes that are no archive; the second sends a proper
        // archive of a message request where a session state is expected, so the class is tested
        // as well as the format.
        auto app = lastConnection();
        app->remoteObjectProxyWithErrorHandler([](const Error&) {})
            ->invoke(std::string(Client::Request::selector), Array{Value(Data{'x', 'y'})});
        app->remoteObjectProxyWithErrorHandler([](const Error&) {})
            ->invoke(std::string(Client::SessionStateChanged::selector),
                     Array{tube::ValueCoding<std::shared_ptr<TQMessageRequest>>::encode(
                         TQMessageRequest::requestWithData({}, false, false))});
    }

private:
    // Written on the daemon's queue and read on the test's thread, hence the lock. The pointer is
    // copied out, so a caller's connection stays alive even when a later activation replaces it
    // here.
    struct LastConnection {
        void set(std::shared_ptr<tube::Connection> c) {
            std::lock_guard lock(mutex);
            connection = std::move(c);
        }
        std::shared_ptr<tube::Connection> get() {
            std::lock_guard lock(mutex);
            return connection;
        }
        std::mutex mutex;
        std::shared_ptr<tube::Connection> connection;
    };

    std::shared_ptr<dispatch::Queue> queue_ = dispatch::Queue::serial("test.tetherd.main");
    std::shared_ptr<Record> record_ = std::make_shared<Record>();
    std::shared_ptr<LastConnection> last_ = std::make_shared<LastConnection>();
    std::shared_ptr<tube::Service> service_;
    std::shared_ptr<tube::Listener> listener_;
};

// An app's delegate that writes down each callback.
class RecordingDelegate : public TQTUBEManagerDelegate {
public:
    void handleSessionStateChanged(std::shared_ptr<TQSessionState> s) override {
        // A null state is written as "unreachable (null)", so it would show up as a wrong line
        // instead of ending the test run.
        record.add("state " + std::string(s && s->reachable ? "reachable " : "unreachable ") +
                   text(s ? s->activePairingID : std::nullopt));
    }
    void handleMessageSendingAllowed() override { record.add("sending allowed"); }
    void handleRequest(std::shared_ptr<TQMessageRequest> r) override { record.add("request " + r->identifier); }
    void handleResponse(std::shared_ptr<TQMessageResponse> r) override {
        // The last part of the line is the payload, not a status: "response <id> ok" means the
        // bytes 'o', 'k' arrived.
        record.add("response " + r->identifier + " " + std::string(r->data->begin(), r->data->end()));
    }
    void handleSentMessageWithIdentifier(const std::string& id, const std::optional<Error>& e) override {
        // A send without an error gives "ok", otherwise the number of the error, such as 7007 for
        // not reachable.
        record.add("sent " + id + " " + (e ? std::to_string(e->code()) : "ok"));
    }
    void handleApplicationContextWithPairingID(const OptionalString& p) override { record.add("context " + text(p)); }
    void handleIncomingFileWithPairingID(const OptionalString& p) override { record.add("file " + text(p)); }
    void handleFileResultWithPairingID(const OptionalString& p) override { record.add("file result " + text(p)); }
    void handleIncomingUserInfoWithPairingID(const OptionalString& p) override { record.add("user info " + text(p)); }
    void handleUserInfoResultWithPairingID(const OptionalString& p) override {
        record.add("user info result " + text(p));
    }

    Record record;
};

// Waits for the one answer of a manager call.
template <class T> class Answer {
public:
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    // Returns nothing if no answer came in time, so a missing answer is told apart from an answer
    // that is itself empty. The lock is taken again after the wait because the condition holds it
    // only while it looks.
    std::optional<T> wait() {
        testsupport::waitUntil([&] {
            std::lock_guard lock(mutex_);
            return value_.has_value();
        });
        std::lock_guard lock(mutex_);
        return value_;
    }

private:
    std::mutex mutex_;
    std::optional<T> value_;
};

class TQTUBEManagerTest : public ::testing::Test {
protected:
    // The two optionals mean different things. The outer one is empty if the manager never
    // answered; the inner one is empty if it answered with success. Tests therefore assert the
    // outer one first and then look inside.
    std::optional<std::optional<Error>> activate(OptionalString pairingID) {
        // Shared with the callback, so an answer that comes after the wait has given up still
        // writes to a live object. The other helpers do the same.
        auto answer = std::make_shared<Answer<std::optional<Error>>>();
        manager_->activate(std::move(pairingID), true, [answer](std::optional<Error> e) { answer->set(std::move(e)); });
        return answer->wait();
    }
    std::optional<std::pair<bool, bool>> send(TQMessage message) {
        auto answer = std::make_shared<Answer<std::pair<bool, bool>>>();
        // The pairing identifier is fixed here, and the pair holds the two values of the daemon's
        // reply in their order.
        manager_->sendMessage(std::move(message), "pair-A",
                              [answer](bool accepted, bool next) { answer->set({accepted, next}); });
        return answer->wait();
    }
    std::optional<std::optional<Error>> transferFile(std::shared_ptr<TQSessionFileTransfer> transfer) {
        auto answer = std::make_shared<Answer<std::optional<Error>>>();
        manager_->transferFile(std::move(transfer), "pair-A",
                               [answer](std::optional<Error> e) { answer->set(std::move(e)); });
        return answer->wait();
    }

    // Built from top to bottom and destroyed in reverse: the daemon is listening before the
    // manager exists, and the manager is gone before the daemon and the device.
    testsupport::Device device_{testsupport::DeviceOptions{.longRoot = true}};
    TestTetherDaemon daemon_;
    // The manager can be created from a weak_ptr, as the last test does, so the fixture holds the
    // owning reference that keeps the delegate alive.
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
    std::shared_ptr<TQTUBEManager> manager_ =
        TQTUBEManager::create(delegate_, dispatch::Queue::serial("test.app.tetherlink"));
};

TEST_F(TQTUBEManagerTest, ActivationCompletesAndTheSessionStateArrives) {
    auto answer = activate("pair-A");
    ASSERT_TRUE(answer);
    // The outer value is present and the inner error is absent, so activation was answered with
    // success.
    EXPECT_FALSE(*answer);
    // The state callback follows the reply and has to be waited for. The daemon's own line was
    // added before its reply, so it can be read without waiting.
    ASSERT_TRUE(delegate_->record.waitFor(1));
    EXPECT_EQ(delegate_->record.lines()[0], "state reachable pair-A");
    EXPECT_EQ(daemon_.record().lines()[0], "activate pair-A switch");
}

TEST_F(TQTUBEManagerTest, AMessageIsAcceptedReportedAndAnswered) {
    auto request = TQMessageRequest::requestWithData(Data{'h', 'i'}, true, true);
    auto accepted = send({request, nullptr});
    ASSERT_TRUE(accepted);
    EXPECT_EQ(*accepted, std::make_pair(true, false));
    // Two lines are due because this request expects a response: first the report that it was
    // sent, then the answer.
    ASSERT_TRUE(delegate_->record.waitFor(2));
    EXPECT_EQ(delegate_->record.lines(),
              (std::vector<std::string>{"sent " + request->identifier + " ok", "response " + request->identifier + " ok"}));

    auto reply = TQMessageResponse::initWithPairingID("pair-A", "from-phone", std::nullopt, false);
    accepted = send({nullptr, reply});
    ASSERT_TRUE(accepted);
    // Only the acceptance is checked here; for a response the daemon sets the second value to
    // true, unlike for the request above.
    EXPECT_TRUE(accepted->first);
    EXPECT_EQ(daemon_.record().lines().back(), "response from-phone");
}

TEST_F(TQTUBEManagerTest, AFileGoesWithATokenTheDaemonCanConsumeOnceForThisProcess) {
    const std::string path = device_.hostPath("/private/var/mobile/photo.jpg");
    ASSERT_TRUE(writeFileAtomically(path, "jpeg"));
    // The transfer goes out without an activate before it, so the record holds only the lines of
    // this test's own transfers.
    auto transfer = TQSessionFileTransfer::initWithFile(TQSessionFile::initWithFileURL("f-1", path), "t-1");
    auto answer = transferFile(transfer);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    EXPECT_EQ(daemon_.record().lines().back(), "file t-1 granted");

    // A file this process cannot issue a token for never reaches the daemon.
    auto missing = TQSessionFileTransfer::initWithFile(
        TQSessionFile::initWithFileURL("f-2", device_.hostPath("/private/var/mobile/none.jpg")), "t-2");
    answer = transferFile(missing);
    ASSERT_TRUE(answer && *answer);
    // The manager answers with this error itself when it cannot issue a token for the file.
    EXPECT_EQ((*answer)->code(), TQErrorFileAccessDenied);
    // Still the one line of t-1. Had the transfer reached the daemon, its handler would have added
    // "file t-2 denied" or "granted".
    EXPECT_EQ(daemon_.record().lines().size(), 1u);
}

TEST_F(TQTUBEManagerTest, ContextUserInfoCancelsAndAcknowledgementsReachTheDaemonInOrder) {
    auto context = std::make_shared<Answer<std::optional<Error>>>();
    manager_->updateApplicationContext(Data{'c', 't', 'x'}, "pair-A",
                                       [context](std::optional<Error> e) { context->set(std::move(e)); });
    // Waiting for each reply before the next call fixes the order of the first two lines. Only the
    // arrival of an answer is asserted, not its content.
    ASSERT_TRUE(context->wait());
    auto userInfo = std::make_shared<Answer<std::optional<Error>>>();
    manager_->transferUserInfo(TQSessionUserInfoTransfer::initWithTranferIdentifier("u-1", std::nullopt, false),
                               "/wire/u-1", "pair-A", [userInfo](std::optional<Error> e) { userInfo->set(std::move(e)); });
    ASSERT_TRUE(userInfo->wait());
    // From here on the calls have no reply to wait for, so their arrival can be seen only in the
    // daemon's record.
    manager_->cancelSendWithIdentifier("s-1");
    manager_->cancelAllOutstandingMessages();
    manager_->acknowledgeFileIndexWithIdentifier("i-1", "pair-A");
    manager_->acknowledgeFileResultIndexWithIdentifier("i-2", "pair-A");
    manager_->acknowledgeUserInfoIndexWithIdentifier("i-3", std::nullopt);
    manager_->acknowledgeUserInfoResultIndexWithIdentifier("i-4", "pair-B");
    // Two calls with replies, two cancels and four acknowledgements make eight lines.
    ASSERT_TRUE(daemon_.record().waitFor(8));
    EXPECT_EQ(daemon_.record().lines(), (std::vector<std::string>{
                                            "context ctx pair-A",
                                            "userinfo u-1 /wire/u-1",
                                            "cancel s-1",
                                            "cancel all",
                                            "ack file i-1 pair-A",
                                            "ack file-result i-2 pair-A",
                                            "ack user-info i-3 (null)",
                                            "ack user-info-result i-4 pair-B",
                                        }));
}

TEST_F(TQTUBEManagerTest, EveryCallbackOfTheDaemonReachesTheDelegate) {
    ASSERT_TRUE(activate("pair-A"));
    // The state line has to be in before the callbacks start, so that it is certain to come first
    // in the list.
    ASSERT_TRUE(delegate_->record.waitFor(1));
    daemon_.callBackEverything("pair-A");
    // The state line and the eight callbacks make nine.
    ASSERT_TRUE(delegate_->record.waitFor(9));
    EXPECT_EQ(delegate_->record.lines(), (std::vector<std::string>{
                                             "state reachable pair-A",
                                             "sending allowed",
                                             "request from-phone",
                                             "sent failed-send 7007",
                                             "context pair-A",
                                             "file pair-A",
                                             "file result pair-A",
                                             "user info pair-A",
                                             "user info result pair-A",
                                         }));
}

TEST_F(TQTUBEManagerTest, ACallbackWhoseObjectDoesNotDecodeNeverReachesTheDelegate) {
    ASSERT_TRUE(activate("pair-A"));
    ASSERT_TRUE(delegate_->record.waitFor(1));
    daemon_.callBackWithGarbage();
    // A good callback on the same connection, sent after the two bad ones, marks the point by
    // which they have been dealt with. The test need not wait for something not to happen, and it
    // sees that bad arguments do not stop later callbacks.
    tube::Proxy<Client>(daemon_.lastConnection()).call<Client::MessageSendingAllowed>();
    ASSERT_TRUE(delegate_->record.waitFor(2));
    // A bad callback that got through would appear between these two lines.
    EXPECT_EQ(delegate_->record.lines(), (std::vector<std::string>{"state reachable pair-A", "sending allowed"}));
}

TEST_F(TQTUBEManagerTest, AfterTheDaemonDropsTheConnectionTheNextCallMakesANewOne) {
    ASSERT_TRUE(activate("pair-A"));
    auto dropped = daemon_.lastConnection();
    ASSERT_TRUE(dropped);
    dropped->cancel();
    // The manager learns of the drop on another queue. Activating before it has noticed could
    // still use the old connection.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !manager_->isConnected(); }));
    auto again = activate("pair-A");
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);
    // `dropped` still holds the old connection, so its address cannot be reused and differing
    // pointers mean a new connection.
    EXPECT_NE(daemon_.lastConnection(), dropped);
}

// Works without the fixture so that no listener serves the name. The calls must still complete,
// since a caller waiting for its callback would otherwise wait forever.
TEST(TQTUBEManagerWithoutDaemonTest, CallsCompleteWithTheGenericErrorOrAsNotAccepted) {
    testsupport::Device device;
    // An empty weak_ptr means there is no delegate; completions do not depend on one.
    auto manager = TQTUBEManager::create(std::weak_ptr<TQTUBEManagerDelegate>(),
                                         dispatch::Queue::serial("test.app.nodaemon"));
    auto error = std::make_shared<Answer<std::optional<Error>>>();
    manager->activate(std::nullopt, false, [error](std::optional<Error> e) { error->set(std::move(e)); });
    auto answer = error->wait();
    // Both levels are needed: an answer came, and it holds an error.
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ((*answer)->domain(), kTQErrorDomain);
    EXPECT_EQ((*answer)->code(), TQErrorGenericError);

    auto acceptance = std::make_shared<Answer<std::pair<bool, bool>>>();
    manager->sendMessage({TQMessageRequest::requestWithData({}, false, false), nullptr}, std::nullopt,
                         [acceptance](bool a, bool n) { acceptance->set({a, n}); });
    // If no answer came, the optional is empty and does not equal the pair, so a lost callback
    // fails here as well.
    EXPECT_EQ(acceptance->wait(), std::make_pair(false, false));
}

} // namespace
