/*
 * Answers requests that arrive as dictionary messages over a socket, acting on one shared
 * KernelState. start takes the socket, opens the state and lets connections in; accept hooks each
 * connection to handle, which finds the named operation in a table, checks the caller's privilege
 * and runs the handler under a single mutex. Handlers read their arguments from the message body
 * and answer through a callback rather than a return value, so an answer may come after the
 * handler has ended. Lock events that a handler collects are posted once the mutex is free, and
 * before the held reply goes out. Replies carry either a DKReturn code or an errno, depending on
 * the operation.
 */
#include "platform/simkernel/server/SimKernelServer.h"

#include "platform/foundation/DevicePath.h"
#include "platform/notify/Notify.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/simkernel/SimKernelProtocol.h"
#include "platform/simkernel/server/CpuGradeTable.h"
#include "platform/simkernel/server/DiskImageRegistry.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "platform/tube/Listener.h"
#include "platform/tube/Message.h"
#include "platform/tube/Reply.h"
#include "platform/tube/ServiceSocket.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <unistd.h>

namespace platform::simkernel {

namespace proto = protocol;

// servesClass accepts these names and no others. call sends every served class but the key store
// to effaceable(), so a third name here also needs its own branch there.
static constexpr const char* kServedClasses[] = {kKeyStoreClassName, kEffaceableStorageClassName};

// Root, or the user the kernel itself runs as (a kernel started by hand).
static bool privileged(const tube::Message& m) {
    // The user id comes from the message's audit token, not from its body, so a client can't
    // choose it by what it writes in the request.
    uid_t peer = m.auditToken().euid();
    return peer == 0 || peer == ::geteuid();
}

// Builds the base reply for operations that answer with a DKReturn, where 0 means success;
// handlers add their result fields to it. The posix helper does the same for operations that
// answer with an errno.
static Dictionary code(DKReturn value) {
    return {{proto::kReturn, uint64_t(value)}};
}
static Dictionary posix(int error) {
    return {{proto::kErrno, int64_t(error)}};
}

// The first flag makes handle save the volatile state after the handler, the second restricts the
// operation to privileged callers. Both are plain bools, so swapping them in a row still compiles.
// An operation with the first flag false must save for itself if it changes that state, as
// takeFault does; one open to all must check privilege itself for the parts that need it, as
// sysctl does.
const SimKernelServer::Operation SimKernelServer::kOperations[] = {
    {proto::kOpPing, &SimKernelServer::ping, false, false},
    {proto::kOpLookupPath, &SimKernelServer::lookupPath, false, false},
    {proto::kOpLookupClass, &SimKernelServer::lookupClass, false, false},
    {proto::kOpGetProperty, &SimKernelServer::getProperty, false, false},
    {proto::kOpChildren, &SimKernelServer::children, false, false},
    {proto::kOpSetProperty, &SimKernelServer::setProperty, false, true},
    {proto::kOpOpen, &SimKernelServer::open, false, false},
    {proto::kOpCall, &SimKernelServer::call, true, false},
    {proto::kOpSetPort, &SimKernelServer::setPort, true, false},
    {proto::kOpSysctl, &SimKernelServer::sysctl, true, false},
    {proto::kOpGetMultiuser, &SimKernelServer::getMultiuser, false, false},
    {proto::kOpSetMultiuser, &SimKernelServer::setMultiuser, true, true},
    {proto::kOpReboot, &SimKernelServer::reboot, false, true},
    {proto::kOpStatFs, &SimKernelServer::statFs, false, false},
    {proto::kOpMounts, &SimKernelServer::mounts, false, false},
    {proto::kOpUnmount, &SimKernelServer::unmount, true, true},
    {proto::kOpVolumeAttributes, &SimKernelServer::volumeAttributes, false, false},
    {proto::kOpPayloadGet, &SimKernelServer::payloadGet, false, false},
    {proto::kOpPayloadSet, &SimKernelServer::payloadSet, false, true},
    {proto::kOpVolumeCreate, &SimKernelServer::volumeCreate, false, true},
    {proto::kOpVolumeDelete, &SimKernelServer::volumeDelete, false, true},
    {proto::kOpVolumeList, &SimKernelServer::volumeList, false, false},
    {proto::kOpVolumeCheck, &SimKernelServer::volumeCheck, false, true},
    {proto::kOpVolumeMount, &SimKernelServer::volumeMount, true, true},
    {proto::kOpLockState, &SimKernelServer::lockState, false, false},
    {proto::kOpProtectionClass, &SimKernelServer::protectionClass, false, false},
    {proto::kOpSandboxSet, &SimKernelServer::sandboxSet, false, true},
    {proto::kOpSandboxGet, &SimKernelServer::sandboxGet, false, true},
    {proto::kOpSandboxSend, &SimKernelServer::sandboxSend, false, true},
    {proto::kOpSandboxHome, &SimKernelServer::sandboxHome, false, true},
    {proto::kOpInject, &SimKernelServer::inject, false, true},
    {proto::kOpFailNext, &SimKernelServer::failNext, true, true},
    {proto::kOpSetLocked, &SimKernelServer::setLocked, true, true},
    {proto::kOpEnqueueBackupKeys, &SimKernelServer::enqueueBackupKeys, true, true},
    {proto::kOpPublish, &SimKernelServer::publish, true, true},
    {proto::kOpDump, &SimKernelServer::dump, false, true},
    {proto::kOpSetDefault, &SimKernelServer::setDefault, false, true},
    {proto::kOpRemoveDefaults, &SimKernelServer::removeDefaults, false, true},
    {proto::kOpSetBootArgs, &SimKernelServer::setBootArgs, false, true},
    {proto::kOpEfface, &SimKernelServer::efface, false, true},
    {proto::kOpRecoveryComplete, &SimKernelServer::recoveryComplete, true, true},
    {proto::kOpArmFault, &SimKernelServer::armFault, true, true},
    {proto::kOpTakeFault, &SimKernelServer::takeFault, false, false},
    {proto::kOpAttachImage, &SimKernelServer::attachImage, true, true},
};

Result<std::shared_ptr<SimKernelServer>>
SimKernelServer::start(const std::function<Status()>& owned) {
    // The socket first: a second kernel on a live root finds it taken before it touches the
    // root's state.
    auto queue = dispatch::Queue::serial("com.velbin.simkernel.listener");
    // The listener is created but not yet resumed, so the name is held while the state is opened,
    // and requests are taken only after resume below. Any error return from here on drops the
    // local listener pointer.
    auto listener = tube::Listener::create(kSimKernelServiceName, queue);
    if (!listener)
        return listener.error();
    // An error from the callback ends the start here, before the state is opened.
    if (owned)
        PLATFORM_TRY(owned());
    auto state = KernelState::open();
    if (!state)
        return state.error();
    // The constructor is private, so make_shared can't reach it. The object must still be owned by
    // a shared_ptr, because accept calls weak_from_this.
    std::shared_ptr<SimKernelServer> server(new SimKernelServer(std::move(*state)));
    // The server owns the listener and the listener holds this handler. A strong pointer in the
    // capture would close a cycle, and the destructor, which calls stop, would never run.
    std::weak_ptr<SimKernelServer> weak = server;
    (*listener)->setNewConnectionHandler([weak](std::shared_ptr<tube::Connection> connection) {
        if (auto self = weak.lock())
            self->accept(connection);
        else
            connection->cancel();
    });
    // Stored before resume, so the first connection already finds a complete server. No lock is
    // needed, since nothing else has the server yet.
    server->listener_ = *listener;
    server->listener_->resume();
    return server;
}

SimKernelServer::SimKernelServer(std::unique_ptr<KernelState> state) : state_(std::move(state)) {}

// Calling stop again after an explicit stop does no harm: the listener has been moved out and the
// connection list is empty.
SimKernelServer::~SimKernelServer() {
    stop();
}

// Takes the listener and the connections out under the mutex and cancels them after releasing it.
// Since handle keeps the mutex while a handler runs, stop waits for a running request to finish
// before it cancels anything.
void SimKernelServer::stop() {
    std::shared_ptr<tube::Listener> listener;
    std::vector<std::weak_ptr<tube::Connection>> connections;
    {
        std::lock_guard lock(mutex_);
        // Set in the same locked section that empties the list. An accept that came earlier has
        // its connection in the swapped list; one that comes later sees the flag and cancels its
        // own. Setting it outside the lock would let a connection slip between the two.
        stopped_ = true;
        listener = std::move(listener_);
        connections.swap(connections_);
    }
    if (listener)
        listener->cancel();
    for (auto& weak : connections)
        if (auto connection = weak.lock())
            connection->cancel();
}

void SimKernelServer::accept(const std::shared_ptr<tube::Connection>& connection) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            connection->cancel();
            return;
        }
        // The list holds weak pointers, so dead connections leave entries behind. Clearing them at
        // each accept keeps the list from growing with every client that has come and gone.
        std::erase_if(connections_, [](const auto& weak) { return weak.expired(); });
        connections_.push_back(connection);
    }
    std::weak_ptr<SimKernelServer> weak = weak_from_this();
    // Set before resume, so no message arrives without a handler. The weak pointer keeps an open
    // connection from prolonging the server's life; once the server is gone, messages are ignored.
    connection->setEventHandler([weak](const tube::Event& event) {
        if (!event.isMessage())
            return;
        if (auto self = weak.lock())
            self->handle(event.message());
    });
    connection->resume();
}

// A reply given while the handler runs waits until the handler's notifications are posted,
// so that a client sees them once its call returned; a later reply goes out at once.
class HeldReply {
public:
    HeldReply(std::shared_ptr<tube::Connection> connection, tube::Reply reply)
        : connection_(std::move(connection)), reply_(std::move(reply)) {}

    // While holding, the body is only stored, and a second answer would replace the first. After
    // release each call sends at once, so an operation must answer exactly once.
    void respond(Dictionary body) {
        std::lock_guard lock(mutex_);
        reply_.body() = std::move(body);
        if (holding_) {
            held_ = true;
            return;
        }
        connection_->send(reply_);
    }
    // The flag changes and the stored reply goes out under the same lock that respond takes. An
    // answer from another thread therefore either is stored first and sent here, or finds holding_
    // false and sends itself; it can't be lost or sent twice. If nothing has been answered yet,
    // this sends nothing.
    void release() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        if (held_)
            connection_->send(reply_);
    }

private:
    std::mutex mutex_;
    std::shared_ptr<tube::Connection> connection_;
    tube::Reply reply_;
    bool holding_ = true;
    bool held_ = false;
};

// Each path that makes a reply must end in release, or an answer given during the handler would
// stay held for good. Unknown operations and refused callers are answered before the mutex is
// taken, so they touch no state.
void SimKernelServer::handle(const tube::Message& message) {
    auto reply = message.createReply();
    // A message that yields no reply is dropped here, before its operation is looked up, so it has
    // no effect at all.
    if (!reply)
        return;
    auto held = std::make_shared<HeldReply>(message.remoteConnection(), std::move(*reply));
    // The lambda shares ownership of the held reply. A handler may copy the callback into later
    // work, as sendPortMessage does, and the reply and its connection stay alive until that copy
    // is gone.
    Respond respond = [held](Dictionary body) { held->respond(std::move(body)); };
    std::string op = getOr<std::string>(message.body(), proto::kOp, {});
    auto entry = std::find_if(std::begin(kOperations), std::end(kOperations),
                              [&](const Operation& o) { return op == o.name; });
    if (entry == std::end(kOperations)) {
        // Carries both a return code and an errno, because the operation isn't known and neither
        // is the field its caller reads. The privilege refusal below does the same, as it serves
        // rows of both kinds.
        Dictionary body = code(kDKReturnUnsupported);
        body[proto::kErrno] = int64_t(ENOSYS);
        respond(body);
        held->release();
        return;
    }
    if (entry->rootOnly && !privileged(message)) {
        Dictionary body = code(kDKReturnNotPrivileged);
        body[proto::kErrno] = int64_t(EPERM);
        respond(body);
        held->release();
        return;
    }
    KeyStoreEvents events;
    {
        // Held for the whole handler, which is why handlers use state_ and events_ without
        // locking. The mutex isn't recursive, so a handler must not call stop or anything else
        // that takes it.
        std::lock_guard lock(mutex_);
        // Must come before the handler, since handlers take references and pointers into the state
        // and use them until they return.
        state_->reloadIfBooted();
        // Cleared for each request, so that events of an earlier one aren't posted a second time.
        events_ = {};
        (this->*entry->handler)(message, respond);
        // Saved whatever the handler answered, since a handler may change state and still report
        // an error, as when enqueueBackupKeys queues its records but finds no port.
        if (entry->changesVolatileState)
            state_->saveVolatile();
        // Copied while locked, because the next request resets events_ as soon as the mutex is
        // free.
        events = events_;
    }
    post(events);
    held->release();
}

void SimKernelServer::post(const KeyStoreEvents& events) {
    if (events.lockStatusChanged)
        notify_post(kLockStatusNotification);
    if (events.firstUnlock)
        notify_post(kFirstUnlockNotification);
}

// A known class can be hidden through publish. The check is made on each request, so hiding takes
// effect at once, even for a client whose open succeeded.
bool SimKernelServer::servesClass(const std::string& className) const {
    bool known = std::any_of(std::begin(kServedClasses), std::end(kServedClasses),
                             [&](const char* c) { return className == c; });
    return known && !state_->runtime().unpublished.count(className);
}

void SimKernelServer::ping(const tube::Message&, const Respond& respond) {
    respond(code(0));
}

// Tries the key store's fixed path, then the disk images, then the device tree. The first two also
// name the class; a device tree entry is answered with the code alone.
void SimKernelServer::lookupPath(const tube::Message& m, const Respond& respond) {
    std::string path = getOr<std::string>(m.body(), proto::kPath, {});
    if (path == kKeyStoreRegistryPath) {
        if (!servesClass(kKeyStoreClassName))
            return respond(code(kDKReturnNotFound));
        Dictionary body = code(0);
        body[proto::kClass] = kKeyStoreClassName;
        return respond(body);
    }
    if (auto className = DiskImageRegistry(state_->runtime().diskImages).classOf(path)) {
        Dictionary body = code(0);
        body[proto::kClass] = *className;
        return respond(body);
    }
    respond(code(state_->deviceTree().hasEntry(path) ? 0 : kDKReturnNotFound));
}

// The disk image controller is found even with no image attached, and publish can't hide it,
// because it is matched before servesClass is asked.
void SimKernelServer::lookupClass(const tube::Message& m, const Respond& respond) {
    std::string className = getOr<std::string>(m.body(), proto::kClass, {});
    if (className == kDiskImageControllerClassName) {
        Dictionary body = code(0);
        body[proto::kPath] = DiskImageRegistry::controllerPath();
        return respond(body);
    }
    respond(code(servesClass(className) ? 0 : kDKReturnNotFound));
}

void SimKernelServer::children(const tube::Message& m, const Respond& respond) {
    auto entries = DiskImageRegistry(state_->runtime().diskImages)
                       .children(getOr<std::string>(m.body(), proto::kPath, {}),
                                 getOr<bool>(m.body(), proto::kRecursive, false));
    // No result means the path is unknown. A known path without children gives an empty list and
    // code 0, so clients can tell the two apart.
    if (!entries)
        return respond(code(kDKReturnNotFound));
    Array list;
    for (const auto& entry : *entries)
        list.push_back(Dictionary{{proto::kPath, entry.path}, {proto::kClass, entry.className}});
    Dictionary body = code(0);
    body[proto::kEntries] = std::move(list);
    respond(body);
}

void SimKernelServer::attachImage(const tube::Message& m, const Respond& respond) {
    auto& images = state_->runtime().diskImages;
    // The name is derived from the list but added to it only once the mount has succeeded, so a
    // failed mount leaves no trace in the list. Since `images` is a reference, the push below
    // changes the runtime state that handle then saves.
    const std::string device = DiskImageRegistry::nextDeviceName(images);
    if (int error = state_->volumes().mountImage(
            device, getOr<std::string>(m.body(), proto::kMountOn, {}))) {
        Dictionary body = code(kDKReturnBadArgument);
        body[proto::kErrno] = int64_t(error);
        return respond(body);
    }
    images.push_back(device);
    Dictionary body = code(0);
    body[proto::kName] = device;
    respond(body);
}

// Disk images are asked first. If they have no value, the path must exist in the device tree; an
// entry there that lacks the property gives code 0 without a value, while an unknown path gives
// not found.
void SimKernelServer::getProperty(const tube::Message& m, const Respond& respond) {
    std::string path = getOr<std::string>(m.body(), proto::kPath, {});
    if (auto value = DiskImageRegistry(state_->runtime().diskImages)
                         .property(path, getOr<std::string>(m.body(), proto::kName, {}))) {
        Dictionary body = code(0);
        body[proto::kValue] = *value;
        return respond(body);
    }
    if (!state_->deviceTree().hasEntry(path))
        return respond(code(kDKReturnNotFound));
    Dictionary body = code(0);
    if (auto value =
            state_->deviceTree().property(path, getOr<std::string>(m.body(), proto::kName, {})))
        body[proto::kValue] = *value;
    respond(body);
}

// Only a missing value is refused here. A missing path or name is passed on as an empty string,
// and the device tree's own result becomes the answer.
void SimKernelServer::setProperty(const tube::Message& m, const Respond& respond) {
    const Value* value = m.find(proto::kValue);
    if (!value)
        return respond(code(kDKReturnBadArgument));
    respond(code(state_->deviceTree().setProperty(getOr<std::string>(m.body(), proto::kPath, {}),
                                                  getOr<std::string>(m.body(), proto::kName, {}),
                                                  *value)));
}

// Keeps no session: it only tells whether the class is served now. Each later call names its class
// again and is checked again.
void SimKernelServer::open(const tube::Message& m, const Respond& respond) {
    respond(
        code(servesClass(getOr<std::string>(m.body(), proto::kClass, {})) ? 0 : kDKReturnNotFound));
}

// The call as the service sees it; none when the request is malformed.
static std::optional<MethodCall> methodCall(const tube::Message& m) {
    MethodCall call;
    auto selector = get<int64_t>(m.body(), proto::kSelector);
    const Value* scalars = m.find(proto::kScalars);
    const Data* structIn = get<Data>(m.body(), proto::kStruct);
    const Value* buffers = m.find(proto::kBuffers);
    // Selector and scalars are required, even when the scalar list is empty. The size limit is
    // checked before anything is copied.
    if (!selector || !scalars || !scalars->isArray() ||
        scalars->asArray().size() > proto::kMaxScalars)
        return std::nullopt;
    // Only the low 32 bits are kept, so 4294967301 selects the same method as 5.
    call.selector = uint32_t(*selector);
    for (const Value& s : scalars->asArray()) {
        if (!s.isInteger())
            return std::nullopt;
        call.scalars.push_back(s.asUInt());
    }
    if (structIn)
        call.structIn = *structIn;
    // Each key is the decimal index of the scalar its buffer belongs to. With three scalars, "2"
    // is accepted, while "3" is out of range and "2x" leaves unread text; either rejects the whole
    // call. A buffers value that isn't a dictionary is ignored instead.
    if (buffers && buffers->isDictionary()) {
        for (const auto& [index, data] : buffers->asDictionary()) {
            char* end = nullptr;
            unsigned long i = std::strtoul(index.c_str(), &end, 10);
            if (index.empty() || *end || i >= call.scalars.size() || !data.isData())
                return std::nullopt;
            call.buffers[uint32_t(i)] = data.asData();
        }
    }
    call.scalarOutCapacity = uint32_t(std::min<int64_t>(
        get<int64_t>(m.body(), proto::kScalarOutCapacity).value_or(0), proto::kMaxScalars));
    // Clamped before the cast to an unsigned size: a request for -5 becomes 0, and one above the
    // limit becomes the limit.
    call.structOutCapacity =
        size_t(std::clamp<int64_t>(get<int64_t>(m.body(), proto::kStructOutCapacity).value_or(0), 0,
                                   int64_t(proto::kMaxStructOut)));
    return call;
}

void SimKernelServer::call(const tube::Message& m, const Respond& respond) {
    std::string className = getOr<std::string>(m.body(), proto::kClass, {});
    if (!servesClass(className))
        return respond(code(kDKReturnNotOpen));
    auto call = methodCall(m);
    if (!call)
        return respond(code(kDKReturnBadArgument));
    // Asked only for a served class and a well-formed call. Requests refused above never reach a
    // failure set by failNext, and one that is found replaces the real call entirely.
    if (auto failure = state_->takeFailure(className, call->selector))
        return respond(code(*failure));
    // servesClass has passed, so a class that isn't the key store must be the effaceable storage.
    // Only the key store gets events_, which handle posts after the handler.
    MethodResult result =
        className == kKeyStoreClassName
            ? state_->keyStore().call(*call, state_->runtime().multiuserFlags, &events_)
            : state_->effaceable().call(*call);
    Dictionary body = code(result.code);
    // Output fields are sent only on success; a failed call answers with its code alone.
    if (result.code == 0) {
        Array scalars(result.scalars.begin(), result.scalars.end());
        body[proto::kScalars] = scalars;
        body[proto::kStruct] = std::move(result.structOut);
    }
    respond(body);
}

void SimKernelServer::setPort(const tube::Message& m, const Respond& respond) {
    std::string port = getOr<std::string>(m.body(), proto::kPort, {});
    auto reference = get<int64_t>(m.body(), proto::kReference);
    if (getOr<std::string>(m.body(), proto::kClass, {}) != kKeyStoreClassName)
        return respond(code(kDKReturnUnsupported));
    if (!reference || !tube::ServiceSocket::validateName(port))
        return respond(code(kDKReturnBadArgument));
    // Registering a reference again replaces its port. sendPortMessage looks message ids up in
    // this map.
    state_->runtime().ports[uint32_t(*reference)] = port;
    respond(code(0));
}

// Writes the least significant byte first, whatever the host's order: 258 becomes the bytes 2, 1,
// 0, 0. The cast to unsigned keeps the shifts well defined for negative values.
static Data wordBytes(int32_t value) {
    Data out(4);
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(uint32_t(value) >> (8 * i));
    return out;
}

// The query is the CPU type and subtype as two host-order 32-bit words.
static Dictionary gradeCpuType(const Data* query) {
    if (!query || query->size() != 8)
        return posix(EINVAL);
    // Reads the least significant byte first, so the bytes 7, 0, 0, 1 give 0x01000007. Each byte
    // is widened to uint32_t before shifting; as a plain int, a top byte of 128 or more would
    // shift into the sign bit.
    auto word = [&](size_t at) {
        return int32_t(uint32_t((*query)[at]) | uint32_t((*query)[at + 1]) << 8 |
                       uint32_t((*query)[at + 2]) << 16 | uint32_t((*query)[at + 3]) << 24);
    };
    CpuGradeTable table(DevicePath("/.sim/cpugrades.plist"));
    Dictionary body = posix(0);
    body[proto::kValue] = wordBytes(int32_t(table.gradeFor(word(0), word(4))));
    return body;
}

void SimKernelServer::sysctl(const tube::Message& m, const Respond& respond) {
    std::string name = getOr<std::string>(m.body(), proto::kName, {});
    const Data* newValue = get<Data>(m.body(), proto::kValue);
    Dictionary body = posix(0);
    if (name == "kern.bootargs") {
        // Refused even for root: this name is read-only here, and the arguments are changed
        // through setBootArgs.
        if (newValue)
            return respond(posix(EPERM));
        std::string arguments = state_->bootArguments();
        Data value(arguments.begin(), arguments.end());
        // The value ends in a zero byte that counts towards its length, so "ab" is sent as three
        // bytes.
        value.push_back(0);
        body[proto::kValue] = value;
        return respond(body);
    }
    // The new-value field carries the question here and nothing is set, so no privilege is asked
    // for.
    if (name == "kern.grade_cputype")
        return respond(gradeCpuType(newValue));
    if (name == "net.inet.tcp.recvbg") {
        int32_t& current = state_->runtime().backgroundNetwork;
        // Stored before any change, so a set answers with the previous value: if it was 1 and the
        // client writes 2, the reply holds 1.
        body[proto::kValue] = wordBytes(current);
        // Checked here and not in the table, because anyone may read the value and only writing
        // needs privilege.
        if (newValue && !privileged(m))
            return respond(posix(EPERM));
        if (newValue) {
            if (newValue->size() != 4)
                return respond(posix(EINVAL));
            current = int32_t(uint32_t((*newValue)[0]) | uint32_t((*newValue)[1]) << 8 |
                              uint32_t((*newValue)[2]) << 16 | uint32_t((*newValue)[3]) << 24);
        }
        return respond(body);
    }
    respond(posix(ENOENT));
}

void SimKernelServer::getMultiuser(const tube::Message&, const Respond& respond) {
    Dictionary body = code(0);
    body[proto::kValue] = uint64_t(state_->runtime().multiuserFlags);
    respond(body);
}

void SimKernelServer::setMultiuser(const tube::Message& m, const Respond& respond) {
    auto value = get<int64_t>(m.body(), proto::kValue);
    if (!value)
        return respond(code(kDKReturnBadArgument));
    // Later key store calls are given these flags. Only the low 32 bits are kept.
    state_->runtime().multiuserFlags = uint32_t(*value);
    respond(code(0));
}

// Only records the request; nothing is restarted here. The pid is taken from the message's sender,
// not from the body, and a record that can't be written is answered with EIO.
void SimKernelServer::reboot(const tube::Message& m, const Respond& respond) {
    auto now =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::wallNow().time_since_epoch());
    Dictionary record{{proto::kHowTo, get<int64_t>(m.body(), proto::kHowTo).value_or(0)},
                      {proto::kReason, getOr<std::string>(m.body(), proto::kReason, {})},
                      {"pid", int64_t(m.senderPid())},
                      {"time", int64_t(now.count())}};
    respond(posix(state_->recordReboot(record) ? 0 : EIO));
}

void SimKernelServer::statFs(const tube::Message& m, const Respond& respond) {
    const FileSystemStatus* mount =
        state_->volumes().mountFor(getOr<std::string>(m.body(), proto::kPath, {}));
    if (!mount)
        return respond(posix(ENOENT));
    Dictionary body = posix(0);
    body[proto::kStatus] = VolumeTable::statusValue(*mount);
    respond(body);
}

void SimKernelServer::mounts(const tube::Message&, const Respond& respond) {
    Dictionary body = posix(0);
    body[proto::kMounts] = state_->volumes().mountsValue();
    respond(body);
}

void SimKernelServer::unmount(const tube::Message& m, const Respond& respond) {
    const Value* fsid = m.find(proto::kFsid);
    // The id must be exactly two numbers; the size is checked before either element is read.
    // Missing flags count as 0.
    if (!fsid || !fsid->isArray() || fsid->asArray().size() != 2)
        return respond(posix(EINVAL));
    FileSystemId id{{int32_t(fsid->asArray()[0].asInt()), int32_t(fsid->asArray()[1].asInt())}};
    respond(posix(state_->volumes().unmount(
        id, uint32_t(get<int64_t>(m.body(), proto::kFlags).value_or(0)))));
}

void SimKernelServer::volumeAttributes(const tube::Message& m, const Respond& respond) {
    const FileSystemStatus* mount =
        state_->volumes().mountFor(getOr<std::string>(m.body(), proto::kPath, {}));
    if (!mount)
        return respond(posix(ENOENT));
    Data uuid;
    if (int error = state_->volumes().volumeUuid(mount->mountedFrom, &uuid))
        return respond(posix(error));
    // Keeps what follows the last slash, so "/dev/disk1s2" gives "disk1s2". Without a slash, rfind
    // returns npos, adding 1 wraps to 0, and the whole name is kept.
    std::string device = mount->mountedFrom.substr(mount->mountedFrom.rfind('/') + 1);
    Dictionary body = posix(0);
    body[proto::kName] = device;
    body[proto::kValue] = uuid;
    respond(body);
}

void SimKernelServer::payloadGet(const tube::Message& m, const Respond& respond) {
    Data payload;
    if (int error =
            state_->volumes().payload(getOr<std::string>(m.body(), proto::kVolume, {}), &payload))
        return respond(posix(error));
    Dictionary body = posix(0);
    body[proto::kValue] = payload;
    respond(body);
}

void SimKernelServer::payloadSet(const tube::Message& m, const Respond& respond) {
    const Data* payload = get<Data>(m.body(), proto::kValue);
    // Only a missing payload is refused here; an empty one goes on to the volume table.
    if (!payload)
        return respond(posix(EINVAL));
    respond(posix(
        state_->volumes().setPayload(getOr<std::string>(m.body(), proto::kVolume, {}), *payload)));
}

void SimKernelServer::lockState(const tube::Message&, const Respond& respond) {
    Dictionary body = code(0);
    body[proto::kLocked] = state_->keyStore().deviceLocked();
    respond(body);
}

static bool knownClass(int64_t protectionClass) {
    return protectionClass >= 0 && protectionClass <= 4;
}

// Classes A and B (1 and 2) hold keys the locked device no longer has.
static bool lockedClass(int64_t protectionClass) {
    return protectionClass == 1 || protectionClass == 2;
}

// The rule for a class change, from the item's current class to the new one.
void SimKernelServer::protectionClass(const tube::Message& m, const Respond& respond) {
    auto current = get<int64_t>(m.body(), proto::kCurrent);
    auto next = get<int64_t>(m.body(), proto::kValue);
    if (!current || !next || !knownClass(*current) || !knownClass(*next))
        return respond(posix(EINVAL));
    bool involvesLocked = lockedClass(*current) || lockedClass(*next);
    respond(posix(involvesLocked && state_->keyStore().deviceLocked() ? EPERM : 0));
}

void SimKernelServer::sendPortMessage(int32_t id, uint32_t word0, uint32_t word1,
                                      const Respond& respond) {
    const auto& ports = state_->runtime().ports;
    auto it = ports.find(uint32_t(id));
    // With a port registered only under 7, a message with id 42 goes to that port and still
    // carries 42. Not found is answered only when no port is registered at all.
    if (it == ports.end())
        it = ports.begin();
    if (it == ports.end())
        return respond(code(kDKReturnNotFound));
    // The callback is copied into the completion, so the answer waits for the outcome of the send
    // and may come after the handler has returned.
    ports_.send(it->second, id, word0, word1,
                [respond](bool taken) { respond(code(taken ? 0 : kDKReturnError)); });
}

void SimKernelServer::inject(const tube::Message& m, const Respond& respond) {
    auto id = get<int64_t>(m.body(), proto::kId);
    if (!id)
        return respond(code(kDKReturnBadArgument));
    sendPortMessage(int32_t(*id), uint32_t(get<int64_t>(m.body(), proto::kWord0).value_or(0)),
                    uint32_t(get<int64_t>(m.body(), proto::kWord1).value_or(0)), respond);
}

void SimKernelServer::failNext(const tube::Message& m, const Respond& respond) {
    auto selector = get<int64_t>(m.body(), proto::kSelector);
    auto failure = get<int64_t>(m.body(), proto::kCode);
    std::string className = getOr<std::string>(m.body(), proto::kClass, {});
    if (!selector || !failure || className.empty())
        return respond(code(kDKReturnBadArgument));
    // The key joins class and selector, so class "Foo" with selector 5 gives "Foo/5". There is one
    // entry per key: arming it again replaces the earlier code. The class isn't checked against
    // the served ones.
    state_->runtime().failNext[className + "/" + std::to_string(*selector)] = DKReturn(*failure);
    respond(code(0));
}

void SimKernelServer::armFault(const tube::Message& m, const Respond& respond) {
    std::string name = getOr<std::string>(m.body(), proto::kName, {});
    auto errnum = get<int64_t>(m.body(), proto::kErrno).value_or(0);
    auto count = get<int64_t>(m.body(), proto::kCount).value_or(1);
    auto pid = get<int64_t>(m.body(), proto::kPid).value_or(0);
    // A fault needs a positive errno because takeFault reports 0 as "no fault". A count of 0 is
    // accepted without one. Both upper limits are checked before the casts to int below, which
    // could otherwise change the value.
    if (name.empty() || name.size() > proto::kMaxFaultName || count < 0 || count > INT32_MAX ||
        (count > 0 && (errnum <= 0 || errnum > INT32_MAX)))
        return respond(code(kDKReturnBadArgument));
    state_->armFault(name, {int(errnum), int(count), pid});
    respond(code(0));
}

// The caller is named by the kernel, never by the message.
void SimKernelServer::takeFault(const tube::Message& m, const Respond& respond) {
    std::string name = getOr<std::string>(m.body(), proto::kName, {});
    int errnum = state_->takeFault(name, m.senderPid());
    // Saved only when a fault was taken, so asking costs no write.
    if (errnum != 0)
        state_->saveVolatile();
    respond(posix(errnum));
}

void SimKernelServer::setLocked(const tube::Message& m, const Respond& respond) {
    // The lock change is reported through events_, and handle posts the matching notifications
    // before the client gets its answer. Both flags default to false, so an empty request unlocks
    // the device.
    state_->keyStore().setDeviceLocked(getOr(m.body(), proto::kLocked, false), &events_,
                                       getOr(m.body(), proto::kSinceBoot, false));
    respond(code(0));
}

void SimKernelServer::enqueueBackupKeys(const tube::Message& m, const Respond& respond) {
    const Data* records = get<Data>(m.body(), proto::kValue);
    if (!records || records->empty())
        return respond(code(kDKReturnBadArgument));
    // The records are queued before any port message is sent. If the client asked for a
    // notification, its answer is the outcome of that send, so an error then doesn't mean that the
    // records were refused.
    if (!state_->keyStore().enqueueBackupKeys(*records))
        return respond(code(kDKReturnBadArgument));
    if (!getOr(m.body(), proto::kNotify, false))
        return respond(code(0));
    sendPortMessage(42, 0, 0, respond);
}

void SimKernelServer::recoveryComplete(const tube::Message& m, const Respond& respond) {
    uint32_t status = uint32_t(get<int64_t>(m.body(), proto::kStatus).value_or(0));
    // A missing status counts as 0 and therefore as success. The key store is updated first, and
    // stays updated even if no port takes the message; the status travels as the second word.
    state_->keyStore().completeRecovery(status == 0);
    sendPortMessage(44, 0, status, respond);
}

void SimKernelServer::publish(const tube::Message& m, const Respond& respond) {
    std::string className = getOr<std::string>(m.body(), proto::kClass, {});
    // A missing flag hides the class. Any name is stored without a check, but it matters only for
    // those servesClass knows.
    if (getOr(m.body(), proto::kPublished, false))
        state_->runtime().unpublished.erase(className);
    else
        state_->runtime().unpublished.insert(className);
    respond(code(0));
}

void SimKernelServer::dump(const tube::Message&, const Respond& respond) {
    Dictionary body = code(0);
    body[proto::kState] = state_->dump();
    respond(body);
}

void SimKernelServer::setDefault(const tube::Message& m, const Respond& respond) {
    respond(code(state_->deviceTree().setDefault(getOr<std::string>(m.body(), proto::kName, {}),
                                                 getOr(m.body(), proto::kPresent, false))
                     ? 0
                     : kDKReturnInternalError));
}

void SimKernelServer::removeDefaults(const tube::Message&, const Respond& respond) {
    respond(code(state_->deviceTree().removeDefaultsNode() ? 0 : kDKReturnInternalError));
}

// A missing value is passed on as an empty string. A refusal by the state is reported as a bad
// argument.
void SimKernelServer::setBootArgs(const tube::Message& m, const Respond& respond) {
    respond(code(state_->setBootArguments(getOr<std::string>(m.body(), proto::kValue, {}))
                     ? 0
                     : kDKReturnBadArgument));
}

void SimKernelServer::efface(const tube::Message&, const Respond& respond) {
    state_->effaceable().efface();
    respond(code(0));
}

} // namespace platform::simkernel
