#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Value.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::notify {

// This process's side of the notifications: its tokens, and its connection to the hub when
// one listens. Without a hub (or with VELBIN_NOTIFY_LOCAL=1) posts and states stay in the
// process. When the hub goes away, a background thread reconnects and registers this
// process's names again. Children must exec: a forked copy has no reader thread.
class NotifyClient {
public:
    using TokenHandler = std::function<void(int token)>;
    using UserInfoHandler = std::function<void(const std::string& name, const Dictionary&)>;

    // What a token asks for; a token with neither handler is only checked.
    struct Registration {
        std::string name;
        std::shared_ptr<dispatch::Queue> queue;
        TokenHandler handler;
        UserInfoHandler userInfoHandler;
    };

    static NotifyClient& shared();

    NotifyClient(const NotifyClient&) = delete;
    NotifyClient& operator=(const NotifyClient&) = delete;

    uint32_t post(const std::string& name, const Dictionary* userInfo);
    uint32_t add(Registration registration, int* outToken);
    uint32_t cancel(int token);
    uint32_t check(int token, bool* posted);
    uint32_t nameOf(int token, std::string* name);
    uint32_t getState(const std::string& name, uint64_t* state);
    uint32_t setState(const std::string& name, uint64_t state);
    // The hub's view when it answers; this process's own names otherwise.
    std::vector<std::string> registeredNames();

private:
    struct Token;
    struct Pending;
    enum class Outcome { NoHub, Lost, Replied };
    struct Response {
        Outcome outcome = Outcome::NoHub;
        Dictionary reply;
        uint32_t status() const;
    };

    NotifyClient();

    Response request(const Dictionary& message);
    Response requestWithRetry(const Dictionary& message);
    bool ensureConnected();
    uint64_t send(Dictionary message);
    Response awaitReply(uint64_t seq);
    void dropConnection(uint64_t generation);
    void wakeReader();

    void readLoop();
    void readFrom(const FileDescriptor& fd);
    bool handleMessage(const Dictionary& message);
    void deliver(const std::string& name, const Dictionary* userInfo);
    void deliverPlain(const std::shared_ptr<Token>& token);
    void deliverUserInfo(const std::shared_ptr<Token>& token, const Dictionary& info);
    void removeToken(int token, bool* lastOfName);

    const bool localOnly_;
    FileDescriptor wake_;

    // Held across connecting, re-registering and each send, so that the hub sees this
    // process's registrations and cancels in the order they happened. Taken before mutex_.
    std::mutex sendMutex_;

    std::mutex mutex_;
    std::condition_variable replied_;
    FileDescriptor connection_;
    uint64_t generation_ = 0;
    uint64_t nextSeq_ = 1;
    std::map<uint64_t, std::shared_ptr<Pending>> pending_;
    int nextToken_ = 1;
    std::map<int, std::shared_ptr<Token>> tokens_;
    std::map<std::string, std::vector<std::shared_ptr<Token>>> byName_;
    std::map<std::string, uint64_t> localStates_;
};

} // namespace platform::notify
