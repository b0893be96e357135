/*
 * Serves all clients from one poll loop: each pass accepts newcomers, reads the ready clients and
 * runs each message through kCommands to a handler that fills in the reply. A client that fails or
 * breaks the protocol is only noted in dropped_ and is closed at the end of the pass, so
 * references and loops over the tables stay valid meanwhile. listeners_ mirrors the name sets kept
 * in the connections, and both must change together. Other threads may only call stop, which works
 * through an atomic flag and an eventfd.
 */
#include "platform/notify/NotifyHub.h"

#include "platform/log/Logger.h"
#include "platform/notify/Notify.h"
#include "platform/notify/NotifyProtocol.h"
#include "platform/notify/UnixSocket.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace platform::notify {

using protocol::Op;

// Ties an operation to its handler. A handler returns false only for a malformed message, which
// costs the client its connection; a request that is merely refused returns true with a status in
// the reply.
struct NotifyHub::Command {
    Op op;
    Handler handler;
};

// What a client may ask; the hub's own messages (reply, posted) are not in it.
const NotifyHub::Command NotifyHub::kCommands[] = {
    {Op::Register, &NotifyHub::handleRegister}, {Op::Cancel, &NotifyHub::handleCancel},
    {Op::Post, &NotifyHub::handlePost},         {Op::GetState, &NotifyHub::handleGetState},
    {Op::SetState, &NotifyHub::handleSetState}, {Op::Names, &NotifyHub::handleNames},
    {Op::Ping, &NotifyHub::handlePing},
};

static const log::Logger& hubLog() {
    static const auto* logger = new log::Logger("com.velbin.crierd", "hub");
    return *logger;
}

std::string NotifyHub::socketPath() {
    return protocol::hubSocketPath();
}

Result<std::unique_ptr<NotifyHub>> NotifyHub::listen() {
    auto sock = UnixSocket::listen(socketPath());
    if (!sock.ok())
        return sock.error();
    return adopt(std::move(*sock));
}

// Takes over the listener and makes it non-blocking, whoever bound it; acceptClients depends on
// that to end its loop.
Result<std::unique_ptr<NotifyHub>> NotifyHub::adopt(FileDescriptor listener) {
    int flags = ::fcntl(listener.get(), F_GETFL);
    if (flags < 0 || ::fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK) < 0)
        return Error::posix(errno);
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0)
        return Error::posix(errno);
    return std::unique_ptr<NotifyHub>(new NotifyHub(std::move(listener), FileDescriptor(wake)));
}

NotifyHub::NotifyHub(FileDescriptor listener, FileDescriptor wake)
    : listener_(std::move(listener)), wake_(std::move(wake)) {}

void NotifyHub::run() {
    while (!stopping_.load())
        serveOnce();
}

// The flag is set before the wake, so a poll ended by it finds run's condition already changed.
// Nothing reads the eventfd, so a stop that comes just before poll still ends it.
void NotifyHub::stop() {
    stopping_ = true;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_.get(), &one, sizeof one);
}

void NotifyHub::serveOnce() {
    // Slots 0 and 1 are the wake and the listener, and client ids[i] sits at i + 2: with clients 4
    // and 9, their events are in fds[2] and fds[3].
    std::vector<pollfd> fds{{wake_.get(), POLLIN, 0}, {listener_.get(), POLLIN, 0}};
    std::vector<uint64_t> ids;
    for (const auto& [id, client] : clients_) {
        // POLLOUT is asked for only while output is waiting; an idle socket is nearly always
        // writable and would keep the loop spinning.
        fds.push_back({client->fd(), short(POLLIN | (client->wantsWrite() ? POLLOUT : 0)), 0});
        ids.push_back(id);
    }
    if (::poll(fds.data(), fds.size(), -1) < 0)
        return;
    if (fds[1].revents & POLLIN)
        acceptClients();
    for (size_t i = 0; i < ids.size(); ++i) {
        auto it = clients_.find(ids[i]);
        // A client served earlier in this pass may have posted to this one and failed, which put
        // it in dropped_. Clients accepted just now have no slot and wait for the next pass.
        if (fds[i + 2].revents && it != clients_.end() && !dropped_.count(ids[i]))
            serviceClient(*it->second, fds[i + 2].revents);
    }
    closeDroppedClients();
}

// Takes all waiting connections until accept4 fails, which on a non-blocking listener includes the
// case that none is left.
void NotifyHub::acceptClients() {
    for (;;) {
        int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Ids count up and are not reused as descriptor numbers are, so an id noted earlier cannot
        // come to mean a newer client.
        uint64_t id = nextClientId_++;
        clients_[id] = std::make_unique<HubConnection>(FileDescriptor(fd), id);
    }
}

void NotifyHub::serviceClient(HubConnection& client, short revents) {
    if ((revents & POLLOUT) && !client.flush()) {
        dropped_.insert(client.id());
        return;
    }
    if (!(revents & (POLLIN | POLLHUP | POLLERR)))
        return;
    std::vector<Dictionary> messages;
    // The messages handed over are handled even when the connection has ended, so that a process
    // may post and exit at once.
    bool alive = client.receive(messages);
    for (const auto& m : messages) {
        // Handling a message can drop this same client, when its reply or its own post cannot be
        // sent; the rest is then skipped.
        if (dropped_.count(client.id()))
            return;
        if (!handle(client, m)) {
            hubLog().error("client %llu broke the protocol; closing it",
                           (unsigned long long)client.id());
            alive = false;
            break;
        }
    }
    if (!alive)
        dropped_.insert(client.id());
}

// A missing number gives 0, which asks for no reply; one that is no integer gives nullopt, which
// handle treats as a broken message.
static std::optional<uint64_t> sequenceOf(const Dictionary& message) {
    auto it = message.find(protocol::kSeqKey);
    if (it == message.end())
        return 0;
    if (!it->second.isInteger())
        return std::nullopt;
    return it->second.asUInt();
}

bool NotifyHub::handle(HubConnection& client, const Dictionary& message) {
    auto op = message.find(protocol::kOpKey);
    if (op == message.end() || !op->second.isString())
        return false;
    auto kind = protocol::opFromName(op->second.asString());
    auto seq = sequenceOf(message);
    if (!kind || !seq)
        return false;
    for (const auto& command : kCommands) {
        if (command.op != *kind)
            continue;
        // The reply starts as a success with the request's number, and handlers change only what
        // differs.
        Dictionary reply{{protocol::kOpKey, protocol::opName(Op::Reply)},
                         {protocol::kSeqKey, *seq},
                         {protocol::kStatusKey, NOTIFY_STATUS_OK}};
        if (!(this->*command.handler)(client, message, reply))
            return false;
        // Sent after the handler, so a client that listens to the name it posts gets the post
        // before the reply.
        if (*seq != 0)
            sendOrDrop(client, reply);
        return true;
    }
    return false;
}

// Only marks the client on failure, so it can be called while looping over listeners_ or a
// client's messages.
void NotifyHub::sendOrDrop(HubConnection& client, const Dictionary& message) {
    if (!client.send(message))
        dropped_.insert(client.id());
}

void NotifyHub::closeClient(uint64_t id) {
    auto it = clients_.find(id);
    if (it == clients_.end())
        return;
    // The names live in the connection, so the listener sets are cleaned before it is erased.
    for (const auto& name : it->second->names()) {
        auto l = listeners_.find(name);
        if (l == listeners_.end())
            continue;
        l->second.erase(id);
        // Names without listeners must go, because handleNames reports every key of listeners_.
        if (l->second.empty())
            listeners_.erase(l);
    }
    clients_.erase(it);
}

void NotifyHub::closeDroppedClients() {
    for (uint64_t id : dropped_)
        closeClient(id);
    dropped_.clear();
}

// The name of a request: false when it is missing or no string (a broken client); an empty
// or oversized name is the caller's mistake and gets a status instead.
static bool nameOf(const Dictionary& message, Dictionary& reply, std::string& name) {
    auto it = message.find(protocol::kNameKey);
    if (it == message.end() || !it->second.isString())
        return false;
    name = it->second.asString();
    if (name.empty() || name.size() > protocol::kMaxNameBytes)
        reply[protocol::kStatusKey] = NOTIFY_STATUS_INVALID_NAME;
    return true;
}

// Needs the status that handle puts into each reply; at() would throw without it.
static bool failed(const Dictionary& reply) {
    return reply.at(protocol::kStatusKey).asUInt() != NOTIFY_STATUS_OK;
}

bool NotifyHub::handleRegister(HubConnection& client, const Dictionary& message,
                               Dictionary& reply) {
    std::string name;
    if (!nameOf(message, reply, name))
        return false;
    if (failed(reply))
        return true;
    // A name the client already holds passes even at the limit, so registering it again succeeds
    // and changes nothing.
    if (!client.names().count(name) && client.names().size() >= protocol::kMaxNamesPerClient) {
        reply[protocol::kStatusKey] = NOTIFY_STATUS_FAILED;
        return true;
    }
    client.names().insert(name);
    listeners_[name].insert(client.id());
    return true;
}

bool NotifyHub::handleCancel(HubConnection& client, const Dictionary& message, Dictionary& reply) {
    std::string name;
    if (!nameOf(message, reply, name))
        return false;
    // Cancelling a name that the client does not hold is answered with success.
    if (failed(reply) || !client.names().erase(name))
        return true;
    auto l = listeners_.find(name);
    if (l != listeners_.end() && l->second.erase(client.id()) && l->second.empty())
        listeners_.erase(l);
    return true;
}

// The message is checked in full before the status is: user info that is no dictionary closes the
// client even if the name was also invalid. A post that nobody listens to succeeds.
bool NotifyHub::handlePost(HubConnection&, const Dictionary& message, Dictionary& reply) {
    std::string name;
    if (!nameOf(message, reply, name))
        return false;
    auto info = message.find(protocol::kUserInfoKey);
    if (info != message.end() && !info->second.isDictionary())
        return false;
    if (failed(reply))
        return true;
    auto l = listeners_.find(name);
    if (l == listeners_.end())
        return true;
    Dictionary posted{{protocol::kOpKey, protocol::opName(Op::Posted)}, {protocol::kNameKey, name}};
    if (info != message.end())
        posted[protocol::kUserInfoKey] = info->second;
    for (uint64_t id : l->second) {
        auto c = clients_.find(id);
        if (c != clients_.end() && !dropped_.count(id))
            sendOrDrop(*c->second, posted);
    }
    return true;
}

bool NotifyHub::handleGetState(HubConnection&, const Dictionary& message, Dictionary& reply) {
    std::string name;
    if (!nameOf(message, reply, name))
        return false;
    if (failed(reply))
        return true;
    auto it = states_.find(name);
    // A name that was never set reads as 0, and asking does not create an entry that would count
    // toward the limit.
    reply[protocol::kStateKey] = uint64_t(it == states_.end() ? 0 : it->second);
    return true;
}

bool NotifyHub::handleSetState(HubConnection&, const Dictionary& message, Dictionary& reply) {
    std::string name;
    if (!nameOf(message, reply, name))
        return false;
    auto state = message.find(protocol::kStateKey);
    if (state == message.end() || !state->second.isInteger())
        return false;
    if (failed(reply))
        return true;
    // The limit stops new names only; known ones can still be changed. Closing a client leaves its
    // states in place, so a value outlives the process that set it.
    if (!states_.count(name) && states_.size() >= protocol::kMaxStateNames) {
        reply[protocol::kStatusKey] = NOTIFY_STATUS_FAILED;
        return true;
    }
    states_[name] = state->second.asUInt();
    return true;
}

// Lists each name with at least one listener once, in the map's sorted order.
bool NotifyHub::handleNames(HubConnection&, const Dictionary&, Dictionary& reply) {
    Array names;
    for (const auto& [name, ids] : listeners_)
        names.emplace_back(name);
    reply[protocol::kNamesKey] = std::move(names);
    return true;
}

// Nothing to do: the reply itself is the answer, and it follows the posts already sent to this
// client.
bool NotifyHub::handlePing(HubConnection&, const Dictionary&, Dictionary&) {
    return true;
}

} // namespace platform::notify
