/*
 * Serves one upcall socket, with its state kept on the main queue. A read event takes in a packet,
 * turns it into a message with a trailer, has it answered and queues the reply, which goes out at
 * once or when the socket can be written again. Replies leave in the order of their requests, and
 * reading pauses while too many wait. A failed receive, a short packet, a message without a reply
 * or a failed send closes the connection.
 */
#include "containers/upcall/QRVUpcallConnection.h"

#include "containers/upcall/QRVUpcall.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/Reactor.h"
#include "platform/simkernel/UpcallPort.h"
#include "platform/tube/ProcessActivity.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/epoll.h>

namespace crated {

namespace {

using platform::tube::ProcessActivity;

constexpr size_t kTrailerFormatOffset = 52;
constexpr size_t kTrailerSizeOffset = 56;
// One-shot, so a socket that stays writable does not wake the reactor over and over; the watch is
// silent after one event until it is rearmed.
constexpr uint32_t kWriteEvents = EPOLLOUT | EPOLLONESHOT;

// Copies in host byte order and needs no alignment; the vector must already reach offset + 4.
void putWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
}

// The message as the kernel's transport would hand it over: the sender's 52 bytes, then the
// trailer with its audit token, which only the transport writes. Fewer bytes are no message:
// padding them would let a short message pass the size checks.
std::optional<QRVUpcallRequestMessage> received(platform::simkernel::UpcallPacket packet,
                                                uint32_t pid, uid_t uid, gid_t gid) {
    if (packet.message.size() < kQRVUpcallMessageSize)
        return std::nullopt;
    QRVUpcallRequestMessage request;
    request.header = std::move(packet.message);
    request.header.resize(kQRVUpcallMessageWithTrailerSize, 0);
    putWord(request.header, kTrailerFormatOffset, 0);
    putWord(request.header, kTrailerSizeOffset, uint32_t(kQRVUpcallTrailerSize));
    // auid, euid, egid, ruid, rgid, pid, asid, pid version
    const uint32_t token[8] = {uid, uid, gid, uid, gid, pid, 0, 0};
    // The peer's credentials hold one uid and one gid, which fill both the effective and the real
    // places. Word i goes 4 * i bytes into the token, so the pid, word 5, starts at byte 20.
    for (size_t i = 0; i < 8; ++i)
        putWord(request.header, kQRVUpcallAuditTokenOffset + 4 * i, token[i]);
    request.outOfLine = std::move(packet.outOfLine);
    return request;
}

bool wouldBlock(const platform::Error& error) {
    return error.code() == EAGAIN || error.code() == EWOULDBLOCK;
}

} // namespace

// The shared pointer must exist before start(), which calls shared_from_this(). After a good start
// only the read source's handler keeps the connection alive; after a failed one it is destroyed on
// return.
void QRVUpcallConnection::serve(platform::FileDescriptor socket, bool kernel) {
    std::shared_ptr<QRVUpcallConnection> connection(
        new QRVUpcallConnection(std::move(socket), kernel));
    if (!connection->start())
        connection->close();
}

QRVUpcallConnection::QRVUpcallConnection(platform::FileDescriptor socket, bool kernel)
    : socket_(std::move(socket)), kernel_(kernel) {
    // Matched by the end() in close(), which runs once for each connection.
    ProcessActivity::shared().begin(ProcessActivity::Kind::Connection);
}

QRVUpcallConnection::~QRVUpcallConnection() {
    close();
}

bool QRVUpcallConnection::start() {
    socklen_t length = sizeof(peer_);
    // A kernel socket is not asked for its peer; readable() gives its messages pid 0.
    if (!kernel_ && ::getsockopt(socket_.get(), SOL_SOCKET, SO_PEERCRED, &peer_, &length) != 0)
        peer_.pid = -1;
    reader_ =
        platform::dispatch::ReadSource::create(socket_.get(), platform::dispatch::mainQueue());
    if (!reader_)
        return false;
    // The source holds the connection until it is cancelled, which close() does.
    reader_->setEventHandler([self = shared_from_this()] { self->readable(); });
    // Resumed only once the handler is in place, so no event can come before it.
    reader_->resume();
    return true;
}

void QRVUpcallConnection::readable() {
    if (closed_)
        return;
    auto packet = platform::simkernel::receiveUpcallPacket(socket_.get());
    if (!packet.ok() && wouldBlock(packet.error()))
        return;
    std::optional<QRVUpcallRequestMessage> request;
    if (packet.ok())
        request =
            received(std::move(*packet), kernel_ ? 0 : uint32_t(peer_.pid), peer_.uid, peer_.gid);
    if (!request) {
        close();
        return;
    }
    // Moves into the queue with the reply and ends when that entry is sent or dropped, so the work
    // counts as open until the reply has left.
    auto transaction = platform::tube::Transaction::begin(kQRVUpcallTransaction);
    QRVUpcallReplyMessage reply;
    demux_server(*request, &reply);
    // A message of no server of ours gets no reply: the sender sees the port close.
    if (reply.header.empty()) {
        close();
        return;
    }
    unsent_.push_back({std::move(reply), std::move(transaction)});
    if (flush())
        updateReading();
}

void QRVUpcallConnection::writable() {
    if (!closed_ && flush())
        updateReading();
}

// Sends from the front until the queue is empty or the socket is full; a reply that would block
// stays in front for the next try. False means the connection was closed. True does not prove it
// open, since watchWritable() closes it when no watch can be added, so updateReading() checks
// again.
bool QRVUpcallConnection::flush() {
    while (!unsent_.empty()) {
        const QRVUpcallReplyMessage& reply = unsent_.front().reply;
        auto sent =
            platform::simkernel::sendUpcallPacket(socket_.get(), reply.header, reply.outOfLine);
        if (!sent.ok() && wouldBlock(sent.error())) {
            watchWritable();
            return true;
        }
        if (!sent.ok()) {
            // This empties the queue, so the reply reference must not be used afterwards.
            close();
            return false;
        }
        unsent_.pop_front(); // and its transaction ends
    }
    return true;
}

// The reactor calls back on its own thread; the connection's state is the main queue's.
void QRVUpcallConnection::watchWritable() {
    auto& reactor = platform::dispatch::Reactor::shared();
    // The watch is added once and then rearmed, because its one-shot event leaves it disabled.
    if (writeWatch_ != 0) {
        reactor.rearm(socket_.get(), writeWatch_, kWriteEvents);
        return;
    }
    // Weak, so the watch does not keep the connection alive. It is locked only on the main queue,
    // so the reactor's thread cannot end up destroying the connection.
    std::weak_ptr<QRVUpcallConnection> weak = weak_from_this();
    writeWatch_ = reactor.add(socket_.get(), kWriteEvents, [weak](uint32_t) {
        platform::dispatch::mainQueue()->async([weak] {
            if (auto self = weak.lock())
                self->writable();
        });
    });
    if (writeWatch_ == 0)
        close();
}

void QRVUpcallConnection::updateReading() {
    if (closed_)
        return;
    const bool full = unsent_.size() >= kMaxUnsentReplies;
    // Acting only on a change keeps suspend and resume strictly paired: the reply that reaches the
    // limit suspends once, and falling below it resumes once.
    if (full == readingSuspended_)
        return;
    readingSuspended_ = full;
    if (full)
        reader_->suspend();
    else
        reader_->resume();
}

void QRVUpcallConnection::close() {
    if (closed_)
        return;
    // Set first, so that a later call, such as the destructor's, does nothing.
    closed_ = true;
    if (writeWatch_ != 0)
        platform::dispatch::Reactor::shared().remove(socket_.get(), writeWatch_);
    writeWatch_ = 0;
    unsent_.clear();
    if (reader_)
        reader_->cancel();
    // Closed after the watch is removed and the source cancelled, since both work on this
    // descriptor and its number may be reused once closed.
    socket_ = platform::FileDescriptor();
    ProcessActivity::shared().end(ProcessActivity::Kind::Connection);
}

} // namespace crated
