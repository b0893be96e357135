/*
 * Sends this process's posts, registrations and state requests to the hub over one socket, and
 * puts arriving posts on the queues of the tokens that want them. A caller writes its request
 * under sendMutex_, then sleeps on replied_ until the detached reader thread files the reply in
 * pending_ under its sequence number. Posts from the hub pass through the same reader into
 * deliver, which post calls directly when no connection can be made. mutex_ guards the tables and
 * the connection, and is released before socket writes, queueing and handlers. generation_ numbers
 * the connections, so a late failure on an old one leaves its successor alone.
 */
#include "platform/notify/NotifyClient.h"

#include "platform/log/Logger.h"
#include "platform/notify/FrameReader.h"
#include "platform/notify/Notify.h"
#include "platform/notify/NotifyProtocol.h"
#include "platform/notify/UnixSocket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace platform::notify {

using protocol::Op;

// Transport safeguards in real time: they bound a broken hub, not anything a caller waits for,
// so a manual clock must not stop them.
static constexpr auto kReplyTimeout = std::chrono::seconds(10);
// The pause between attempts doubles from here up to kLastRetry: 10, 20, 40, 80, 160, then 200 ms
// for as long as no hub answers.
static constexpr auto kFirstRetry = std::chrono::milliseconds(10);
static constexpr auto kLastRetry = std::chrono::milliseconds(200);

// Shared by tokens_, byName_ and the jobs waiting on queues, so it outlives its cancellation until
// the last job has run. The flags change under mutex_; the registration stays as it was once add
// has published the token, which is why handlers are called from it without the lock.
struct NotifyClient::Token {
    int token = 0;
    Registration registration;
    bool posted = false;          // since the last check
    bool deliveryPending = false; // a plain delivery is queued and has not started
    // Set by removeToken; jobs already queued look at it and return without calling the handler.
    bool cancelled = false;
};

// One request waiting for its answer. Done without replied means that the connection was dropped
// first, and the waiter reports Lost.
struct NotifyClient::Pending {
    bool done = false;
    bool replied = false;
    Dictionary reply;
};

static const log::Logger& clientLog() {
    static const auto* logger = new log::Logger("com.velbin.notify", "client");
    return *logger;
}

// Only the exact value "1" counts; "true" or "01" leaves the hub in use. The constructor asks
// once, so a later change of the environment has no effect.
static bool localOnlyRequested() {
    const char* env = std::getenv("VELBIN_NOTIFY_LOCAL");
    return env && std::strcmp(env, "1") == 0;
}

static Dictionary message(Op op, const std::string& name) {
    return {{protocol::kOpKey, protocol::opName(op)}, {protocol::kNameKey, name}};
}

static bool writeMessage(int fd, const Dictionary& m) {
    return tube::sendDictionaryFrame(fd, kNotifyFrames, m).ok();
}

// A reply with no status, or with one that is not an integer, counts as a failure and never as
// success.
uint32_t NotifyClient::Response::status() const {
    auto it = reply.find(protocol::kStatusKey);
    return it != reply.end() && it->second.isInteger() ? uint32_t(it->second.asUInt())
                                                       : NOTIFY_STATUS_FAILED;
}

// The reader thread must never take a daemon's SIGTERM meant for its signal source.
static void blockAsyncSignals() {
    sigset_t all;
    ::sigfillset(&all);
    // Fault signals stay open: one raised by this thread's own bad instruction while blocked would
    // end the process without running its handler.
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT})
        ::sigdelset(&all, fault);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

// The client is never destroyed, so the detached reader can go on using it while the process
// exits.
NotifyClient& NotifyClient::shared() {
    static auto* client = new NotifyClient;
    return *client;
}

// In local-only mode there is neither an eventfd nor a reader thread; ensureConnected then refuses
// each time and callers take their no-hub path. Otherwise wake_ must be set before the thread
// starts, because readLoop polls it without a lock.
NotifyClient::NotifyClient() : localOnly_(localOnlyRequested()) {
    if (localOnly_)
        return;
    wake_ = FileDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    std::thread([this] {
        blockAsyncSignals();
        readLoop();
    }).detach();
}

// ---- requests ----

bool NotifyClient::ensureConnected() {
    if (localOnly_)
        return false;
    // The caller holds sendMutex_, and add and cancel change byName_ only under it. The list
    // copied here therefore stays true while mutex_ is free for the connect and the writes.
    std::vector<std::string> names;
    {
        std::lock_guard lock(mutex_);
        if (connection_.valid())
            return true;
        for (const auto& [name, tokens] : byName_)
            names.push_back(name);
    }
    auto fd = UnixSocket::connect(protocol::hubSocketPath());
    if (!fd.ok())
        return false;
    // The names first, before any request of ours can overtake them.
    for (const auto& name : names)
        if (!writeMessage(fd->get(), message(Op::Register, name)))
            return false;
    {
        std::lock_guard lock(mutex_);
        // Published only after all names went out, so a connection that other threads can see is
        // one on which the hub was told of them. These registrations carry no sequence number and
        // get no reply.
        connection_ = *fd;
        ++generation_;
    }
    if (!names.empty())
        clientLog().info("connected to the hub; registered %zu names again", names.size());
    // The reader may be asleep between retries or waiting without a limit; it has to pick up the
    // new socket, or no reply would ever be read.
    wakeReader();
    return true;
}

// With sendMutex_ held and a connection made: sends `m` as a request and answers its sequence
// number, 0 when the connection failed.
uint64_t NotifyClient::send(Dictionary m) {
    FileDescriptor fd;
    uint64_t seq, generation;
    {
        std::lock_guard lock(mutex_);
        if (!connection_.valid())
            return 0;
        fd = connection_;
        generation = generation_;
        seq = nextSeq_++;
        // The entry exists before the write, because the reader can receive the answer before this
        // thread runs again; a reply without an entry is thrown away. Numbers start at 1, which
        // leaves 0 free to mean failure here and "no reply wanted" at the hub.
        pending_[seq] = std::make_shared<Pending>();
    }
    m[protocol::kSeqKey] = seq;
    if (writeMessage(fd.get(), m))
        return seq;
    dropConnection(generation);
    return 0;
}

// Takes the sequence number of a successful send and removes its entry in every case. A reply that
// came before this call has already set done, so the wait ends at once.
NotifyClient::Response NotifyClient::awaitReply(uint64_t seq) {
    std::unique_lock lock(mutex_);
    auto pending = pending_[seq];
    bool done = replied_.wait_for(lock, kReplyTimeout, [&] { return pending->done; });
    pending_.erase(seq);
    if (!done) {
        clientLog().error("the hub did not answer in time; reconnecting");
        // A drop marks every entry done, so an unfinished one proves that the connection has not
        // changed since the send, and generation_ is still the one the request went out on.
        // Dropping it ends the other waiters with Lost too.
        uint64_t generation = generation_;
        lock.unlock();
        dropConnection(generation);
        return {Outcome::Lost, {}};
    }
    if (!pending->replied)
        return {Outcome::Lost, {}};
    return {Outcome::Replied, std::move(pending->reply)};
}

// NoHub means that nothing was sent and the caller may act locally; Lost means that the hub may or
// may not have handled the message.
NotifyClient::Response NotifyClient::request(const Dictionary& m) {
    uint64_t seq;
    {
        std::lock_guard ordered(sendMutex_);
        if (!ensureConnected())
            return {Outcome::NoHub, {}};
        // sendMutex_ covers the write but not the wait, so other threads can send while this one
        // sleeps. Replies are matched by number, not by order.
        seq = send(m);
    }
    if (seq == 0)
        return {Outcome::Lost, {}};
    return awaitReply(seq);
}

// A hub that went away in the middle gets one more try: a new one, or none, answers then.
NotifyClient::Response NotifyClient::requestWithRetry(const Dictionary& m) {
    auto r = request(m);
    return r.outcome == Outcome::Lost ? request(m) : r;
}

// Ends the connection of the given generation, once. If a send on generation 3 fails after the
// reader has already connected as 4, the call changes nothing.
void NotifyClient::dropConnection(uint64_t generation) {
    FileDescriptor fd;
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_ || !connection_.valid())
            return;
        fd = std::move(connection_);
        connection_ = FileDescriptor();
        // Every waiter is released, as no reply can come for a request sent on this socket. The
        // shutdown that follows also ends a read on any other descriptor for it.
        for (auto& [seq, p] : pending_)
            p->done = true;
    }
    ::shutdown(fd.get(), SHUT_RDWR);
    replied_.notify_all();
    wakeReader();
}

// Wakes add up in the eventfd's counter and one read clears them all, so a wake sent before the
// reader polls is not lost. In local-only mode wake_ is invalid and nothing happens.
void NotifyClient::wakeReader() {
    uint64_t one = 1;
    if (wake_.valid()) [[maybe_unused]]
        ssize_t n = ::write(wake_.get(), &one, sizeof one);
}

// ---- the operations ----

static bool validName(const std::string& name) {
    return !name.empty() && name.size() <= protocol::kMaxNameBytes;
}

// With a hub, this process's own tokens hear of the post through the hub's message, so delivering
// here as well would call them twice. Only NoHub delivers directly; a request lost twice reports
// failure and delivers nothing.
uint32_t NotifyClient::post(const std::string& name, const Dictionary* userInfo) {
    if (!validName(name))
        return NOTIFY_STATUS_INVALID_NAME;
    auto m = message(Op::Post, name);
    if (userInfo)
        m[protocol::kUserInfoKey] = *userInfo;
    auto r = requestWithRetry(m);
    if (r.outcome == Outcome::Replied)
        return r.status();
    if (r.outcome == Outcome::Lost)
        return NOTIFY_STATUS_FAILED;
    deliver(name, userInfo);
    return NOTIFY_STATUS_OK;
}

// The token works locally even without a hub. Only a hub's explicit refusal undoes it and sets
// *outToken to -1; a lost reply still counts as success.
uint32_t NotifyClient::add(Registration registration, int* outToken) {
    if (!validName(registration.name))
        return NOTIFY_STATUS_INVALID_NAME;
    auto token = std::make_shared<Token>();
    token->registration = std::move(registration);
    const std::string& name = token->registration.name;
    uint64_t seq = 0;
    {
        std::lock_guard ordered(sendMutex_);
        // Connecting comes before the token enters byName_. The new name is then not among those
        // registered again, and goes out once, below, with a number that brings back a status.
        bool connected = ensureConnected();
        bool first;
        {
            std::lock_guard lock(mutex_);
            token->token = nextToken_++;
            tokens_[token->token] = token;
            auto& sameName = byName_[name];
            sameName.push_back(token);
            // The hub keeps one registration per name and client, so only the first token of a
            // name is announced; a second one on the same name sends nothing.
            first = sameName.size() == 1;
        }
        if (connected && first)
            seq = send(message(Op::Register, name));
        if (!connected)
            wakeReader(); // it starts looking for a hub now that there is a listener
    }
    *outToken = token->token;
    if (seq == 0)
        return NOTIFY_STATUS_OK; // a lost hub learns the name when this process reconnects
    auto r = awaitReply(seq);
    if (r.outcome != Outcome::Replied || r.status() == NOTIFY_STATUS_OK)
        return NOTIFY_STATUS_OK;
    cancel(token->token);
    *outToken = -1;
    return r.status();
}

// Needs mutex_ held and a token that is in tokens_, as the lookup is not checked.
void NotifyClient::removeToken(int token, bool* lastOfName) {
    auto it = tokens_.find(token);
    // This copy keeps the token alive while both tables let go of it.
    auto entry = it->second;
    entry->cancelled = true;
    tokens_.erase(it);
    auto& sameName = byName_[entry->registration.name];
    std::erase(sameName, entry);
    *lastOfName = sameName.empty();
    // An empty list must not stay behind: the reader takes a non-empty byName_ as a sign that
    // somebody listens.
    if (*lastOfName)
        byName_.erase(entry->registration.name);
}

// With two tokens on one name, the first cancel is purely local and the second tells the hub.
// sendMutex_ is held throughout, so a new registration of the name cannot reach the hub ahead of
// this cancel.
uint32_t NotifyClient::cancel(int token) {
    std::lock_guard ordered(sendMutex_);
    std::string name;
    bool last;
    {
        std::lock_guard lock(mutex_);
        auto it = tokens_.find(token);
        if (it == tokens_.end())
            return NOTIFY_STATUS_INVALID_TOKEN;
        name = it->second->registration.name;
        removeToken(token, &last);
    }
    // No reply is awaited: delivery already stopped here, and the hub forgets us on close.
    if (!last)
        return NOTIFY_STATUS_OK;
    FileDescriptor fd;
    {
        std::lock_guard lock(mutex_);
        fd = connection_;
    }
    if (fd.valid())
        writeMessage(fd.get(), message(Op::Cancel, name));
    return NOTIFY_STATUS_OK;
}

// Reports whether a post came since the last check and clears the mark, so three posts in between
// give true once. If the ping fails, the local mark still answers.
uint32_t NotifyClient::check(int token, bool* posted) {
    std::string name;
    if (auto status = nameOf(token, &name); status != NOTIFY_STATUS_OK)
        return status;
    // A round trip, so that every post the hub handled before it has reached this process.
    requestWithRetry({{protocol::kOpKey, protocol::opName(Op::Ping)}});
    // The token is looked up again, as another thread may have cancelled it during the round trip.
    std::lock_guard lock(mutex_);
    auto it = tokens_.find(token);
    if (it == tokens_.end())
        return NOTIFY_STATUS_INVALID_TOKEN;
    *posted = it->second->posted;
    it->second->posted = false;
    return NOTIFY_STATUS_OK;
}

uint32_t NotifyClient::nameOf(int token, std::string* name) {
    std::lock_guard lock(mutex_);
    auto it = tokens_.find(token);
    if (it == tokens_.end())
        return NOTIFY_STATUS_INVALID_TOKEN;
    *name = it->second->registration.name;
    return NOTIFY_STATUS_OK;
}

// *state is written only on success. Without a hub the value comes from localStates_, and a name
// that was never set reads as 0.
uint32_t NotifyClient::getState(const std::string& name, uint64_t* state) {
    if (!validName(name))
        return NOTIFY_STATUS_INVALID_NAME;
    auto r = requestWithRetry(message(Op::GetState, name));
    if (r.outcome == Outcome::Lost)
        return NOTIFY_STATUS_FAILED;
    if (r.outcome == Outcome::Replied) {
        auto v = r.reply.find(protocol::kStateKey);
        if (r.status() == NOTIFY_STATUS_OK && v != r.reply.end() && v->second.isInteger())
            *state = v->second.asUInt();
        return r.status();
    }
    std::lock_guard lock(mutex_);
    auto it = localStates_.find(name);
    *state = it == localStates_.end() ? 0 : it->second;
    return NOTIFY_STATUS_OK;
}

// localStates_ is written only when there is no hub; ensureConnected sends names but not these
// values.
uint32_t NotifyClient::setState(const std::string& name, uint64_t state) {
    if (!validName(name))
        return NOTIFY_STATUS_INVALID_NAME;
    auto m = message(Op::SetState, name);
    m[protocol::kStateKey] = state;
    auto r = requestWithRetry(m);
    if (r.outcome == Outcome::Lost)
        return NOTIFY_STATUS_FAILED;
    if (r.outcome == Outcome::Replied)
        return r.status();
    std::lock_guard lock(mutex_);
    localStates_[name] = state;
    return NOTIFY_STATUS_OK;
}

// Falls back to this process's names after a lost request as well as without a hub. A reply that
// lacks the array gives an empty list.
std::vector<std::string> NotifyClient::registeredNames() {
    auto r = requestWithRetry({{protocol::kOpKey, protocol::opName(Op::Names)}});
    std::vector<std::string> names;
    if (r.outcome == Outcome::Replied) {
        auto v = r.reply.find(protocol::kNamesKey);
        if (v == r.reply.end() || !v->second.isArray())
            return names;
        for (const auto& n : v->second.asArray())
            if (n.isString())
                names.push_back(n.asString());
        return names;
    }
    std::lock_guard lock(mutex_);
    for (const auto& [name, tokens] : byName_)
        names.push_back(name);
    return names;
}

// ---- delivery ----

void NotifyClient::deliver(const std::string& name, const Dictionary* userInfo) {
    // Work is gathered under mutex_ and queued after its release, so the queues are never entered
    // with the lock held.
    std::vector<std::pair<std::shared_ptr<dispatch::Queue>, dispatch::Work>> jobs;
    {
        std::lock_guard lock(mutex_);
        auto it = byName_.find(name);
        if (it == byName_.end())
            return;
        for (const auto& token : it->second) {
            // Set before the queue is looked at, so that check works for tokens with and without a
            // handler.
            token->posted = true;
            const auto& reg = token->registration;
            if (!reg.queue)
                continue;
            // Each post carries its own dictionary and gets its own job. Three posts during one
            // wait call this handler three times, but a plain handler once. A token with both
            // handlers uses only this one.
            if (reg.userInfoHandler) {
                Dictionary info = userInfo ? *userInfo : Dictionary{};
                jobs.emplace_back(reg.queue, [this, token, info = std::move(info)] {
                    deliverUserInfo(token, info);
                });
                continue;
            }
            // Posts that come while a delivery waits on the queue ride on it.
            if (token->deliveryPending)
                continue;
            token->deliveryPending = true;
            jobs.emplace_back(reg.queue, [this, token] { deliverPlain(token); });
        }
    }
    for (auto& [queue, work] : jobs)
        queue->async(std::move(work));
}

void NotifyClient::deliverPlain(const std::shared_ptr<Token>& token) {
    {
        std::lock_guard lock(mutex_);
        // Cleared before the handler runs, so a post that arrives during the call queues another
        // one instead of being missed.
        token->deliveryPending = false;
        if (token->cancelled)
            return;
    }
    // Called without mutex_, so the handler may itself call cancel, check or post.
    token->registration.handler(token->token);
}

void NotifyClient::deliverUserInfo(const std::shared_ptr<Token>& token, const Dictionary& info) {
    {
        std::lock_guard lock(mutex_);
        if (token->cancelled)
            return;
    }
    token->registration.userInfoHandler(token->registration.name, info);
}

// ---- the reader thread ----

// Reads the hub's messages; when there is no hub and this process listens to something, it
// tries to reach one again, a little less often each time.
void NotifyClient::readLoop() {
    auto retry = std::chrono::milliseconds(kFirstRetry);
    for (;;) {
        FileDescriptor fd;
        bool listening;
        {
            std::lock_guard lock(mutex_);
            fd = connection_;
            listening = !byName_.empty();
        }
        if (fd.valid()) {
            retry = kFirstRetry;
            readFrom(fd);
            continue;
        }
        pollfd p{wake_.get(), POLLIN, 0};
        // Without listeners there is no time limit, and only a wake ends the wait. A wake goes
        // round the loop to look at the connection and byName_ afresh; a timeout goes on to the
        // next attempt.
        if (::poll(&p, 1, listening ? int(retry.count()) : -1) > 0) {
            uint64_t n;
            [[maybe_unused]] ssize_t r = ::read(wake_.get(), &n, sizeof n);
            continue;
        }
        std::lock_guard ordered(sendMutex_);
        if (!ensureConnected())
            retry = std::min(retry * 2, std::chrono::milliseconds(kLastRetry));
    }
}

// Serves one connection until it ends or another takes its place.
void NotifyClient::readFrom(const FileDescriptor& fd) {
    uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        generation = generation_;
        // The connection may have been dropped or replaced since readLoop copied it; generation
        // would then belong to another socket.
        if (connection_.get() != fd.get())
            return;
    }
    FrameReader reader;
    uint8_t buf[16384];
    for (;;) {
        pollfd p[2] = {{fd.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        if (::poll(p, 2, -1) < 0)
            continue;
        if (p[1].revents & POLLIN) {
            uint64_t n;
            [[maybe_unused]] ssize_t r = ::read(wake_.get(), &n, sizeof n);
            std::lock_guard lock(mutex_);
            // A wake alone does not end the service. ensureConnected sends one for this very
            // connection, and then the generation still matches.
            if (generation != generation_ || !connection_.valid())
                return;
        }
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        // Must not block, or the thread would miss wakes. Zero bytes mean that the hub closed its
        // end.
        ssize_t n = ::recv(fd.get(), buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;
        reader.append({buf, size_t(n)});
        // One read can hold several messages or part of one, so the reader is emptied each time
        // and keeps an unfinished frame for the next read.
        for (;;) {
            auto m = reader.next();
            if (!m.ok() || (*m && !handleMessage(**m))) {
                clientLog().error("the hub sent something unreadable; reconnecting");
                dropConnection(generation);
                return;
            }
            if (!*m)
                break;
        }
    }
    clientLog().info("lost the hub");
    dropConnection(generation);
}

// False means a message that breaks the protocol, and readFrom then drops the connection.
bool NotifyClient::handleMessage(const Dictionary& m) {
    auto op = m.find(protocol::kOpKey);
    if (op == m.end() || !op->second.isString())
        return false;
    auto kind = protocol::opFromName(op->second.asString());
    if (kind == Op::Posted) {
        auto name = m.find(protocol::kNameKey);
        auto info = m.find(protocol::kUserInfoKey);
        if (name == m.end() || !name->second.isString())
            return false;
        bool hasInfo = info != m.end() && info->second.isDictionary();
        // Runs before any later message is looked at, so a post that the hub sent ahead of a
        // ping's reply is marked by the time check wakes.
        deliver(name->second.asString(), hasInfo ? &info->second.asDictionary() : nullptr);
        return true;
    }
    if (kind != Op::Reply)
        return false;
    auto seq = m.find(protocol::kSeqKey);
    if (seq == m.end() || !seq->second.isInteger())
        return false;
    {
        std::lock_guard lock(mutex_);
        auto it = pending_.find(seq->second.asUInt());
        if (it == pending_.end())
            return true; // its caller gave up
        it->second->done = it->second->replied = true;
        // Filled under the same lock as done, so a waiter that sees done also sees the whole
        // reply.
        it->second->reply = m;
    }
    replied_.notify_all();
    return true;
}

} // namespace platform::notify
