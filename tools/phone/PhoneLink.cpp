/*
 * Speaks the phone's side of the link over TLS, on a local socket or a loopback port. The first
 * use runs secure, which makes the handshake and starts the reader thread. Incoming bytes go from
 * readSome through take to received or chunkArrived, which fill the queues that the waiting
 * methods empty under mutex_. Reading is a turn that one thread holds at a time, the reader or a
 * waiting caller, while writes are kept in order apart from it by writing_. Once closed_ is set it
 * stays set and ends the waits.
 */
#include "tools/phone/PhoneLink.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/ReadWrite.h"
#include "platform/foundation/Uuid.h"
#include "platform/hop/HOPChunkFrame.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/HOPTLSRelay.h"
#include "platform/tube/LengthPrefixedReader.h"
#include "platform/tube/UnixSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace phone {

using platform::Data;
using platform::Dictionary;
using platform::Error;
using platform::FileDescriptor;
using platform::Status;
using platform::Value;
namespace hop = platform::hop;
namespace frame = platform::hop::frame;

using Deadline = hop::HOPTLSChannel::Deadline;
static constexpr auto kHandshakeTime = std::chrono::seconds(20);
// Counted afresh for each write, so a long resource may take far longer in all as long as each
// chunk gets through in this time.
static constexpr auto kStallTime = std::chrono::seconds(20);

platform::Result<std::unique_ptr<PhoneLink>> PhoneLink::connectAt(const std::string& socketPath,
                                                                  const std::string& stateDirectory) {
    // The path is captured by value and the connector kept, because attachStream opens further
    // connections to the same place long after this call. No TLS happens yet: the handshake needs
    // the pairing, which hello or pair brings.
    Connector connector = [socketPath] { return platform::tube::UnixSocket::connect(socketPath); };
    auto socket = connector();
    if (!socket.ok())
        return socket.error();
    return std::unique_ptr<PhoneLink>(new PhoneLink(std::move(*socket), connector, stateDirectory));
}

platform::Result<std::unique_ptr<PhoneLink>> PhoneLink::connectTcp(uint16_t port, const std::string& stateDirectory) {
    Connector connector = [port] { return connectSocket(port); };
    auto socket = connector();
    if (!socket.ok())
        return socket.error();
    return std::unique_ptr<PhoneLink>(new PhoneLink(std::move(*socket), connector, stateDirectory));
}

// Never a shared path: another user who made it first would hold the phone's key.
std::string PhoneLink::defaultStateDirectory() {
    // An empty variable counts as unset. With just HOME=/home/u the result is
    // /home/u/.local/state/velbin-phone; without HOME it lies under the current directory.
    if (const char* set = std::getenv("VELBIN_PHONE_STATE"); set && *set)
        return set;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        return std::string(state) + "/velbin-phone";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/state/velbin-phone";
}

platform::Result<hop::HOPIdentity> PhoneLink::identity() const {
    // The directory gets mode 0700 before the key file in it is loaded or made, also when it
    // existed already.
    std::error_code ec;
    std::filesystem::create_directories(stateDirectory_, ec);
    ::chmod(stateDirectory_.c_str(), 0700);
    return hop::HOPIdentity::loadOrCreate(stateDirectory_ + "/identity.pem", "phone");
}

std::string PhoneLink::pinPath(const std::string& pairingID) const {
    return stateDirectory_ + "/watches/" + pairingID;
}

// A file that cannot be opened gives an empty string, which the callers take as no pin stored.
static std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The watch must show the certificate pinned for the pairing; with none pinned (or one to be
// replaced) the pin is kept back until the watch says the pairing is made.
platform::Result<std::unique_ptr<hop::HOPTLSChannel>> PhoneLink::handshake(FileDescriptor socket,
                                                                          const std::string& pairingID,
                                                                          bool replacePin) {
    auto own = identity();
    if (!own.ok())
        return own.error();
    auto channel = hop::HOPTLSChannel::connect(std::move(socket), *own, pairingID,
                                               std::chrono::steady_clock::now() + kHandshakeTime);
    if (!channel.ok())
        return channel.error();
    // The pin is compared as whole text, so its file must hold the fingerprint alone, with no
    // newline after it. With no pairing ID there is no file to look up and the comparison is
    // skipped.
    const std::string pin = pairingID.empty() ? std::string() : fileText(pinPath(pairingID));
    if (!replacePin && !pin.empty() && pin != (*channel)->peerFingerprint())
        return Error::withDescription("phone", 2, "the watch's certificate is not the one pairing " + pairingID +
                                                      " pinned");
    return channel;
}

Status PhoneLink::secure(const std::string& pairingID, bool replacePin) {
    // The handshake is made once per link, and later calls return here whatever they pass. The
    // first call thus fixes the pairing, and it has to finish before other threads use the link,
    // since channel_ is tested without a lock.
    if (channel_)
        return {};
    auto channel = handshake(std::move(socket_), pairingID, replacePin);
    if (!channel.ok()) {
        // Marking the link closed lets threads already waiting give up now and not sit out their
        // timeouts.
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
        return channel.error();
    }
    channel_ = std::move(*channel);
    auto own = identity();
    ownFingerprint_ = own.ok() ? own->fingerprint() : std::string();
    watchFingerprint_ = channel_->peerFingerprint();
    // Set before the reader thread starts, so received knows from the first frame which pairing
    // still needs its pin.
    if (!pairingID.empty() && (replacePin || fileText(pinPath(pairingID)).empty()))
        unpinned_ = pairingID;
    {
        // Tells await that channel_ exists and may be read. Waiters look at it under the mutex, so
        // it is set under it.
        std::lock_guard lock(mutex_);
        secured_ = true;
    }
    // Last, because readLoop uses channel_ as soon as it takes a turn.
    reader_ = std::thread([this] { readLoop(); });
    return {};
}

std::string PhoneLink::pairingCode() const {
    return channel_ ? hop::HOPIdentity::pairingCode(watchFingerprint_, ownFingerprint_) : std::string();
}

Status PhoneLink::awaitPaired(Timeout timeout) {
    std::unique_lock lock(mutex_);
    // Any pairing made on this link ends the wait, not one given ID. It is looked at before a
    // refusal or a close, so a pairing that arrived first still counts as success.
    await(lock, timeout, [&] { return !paired_.empty() || refusal_ || closed_; });
    if (!paired_.empty())
        return {};
    if (refusal_)
        return Error::withDescription("phone", refusal_->code, "the watch refused: " + refusal_->why);
    return Error::withDescription("phone", 1, closed_ ? "the watch closed the link" : "the watch did not answer");
}

std::optional<LinkRefusal> PhoneLink::refusal() {
    std::lock_guard lock(mutex_);
    return refusal_;
}

platform::Result<FileDescriptor> PhoneLink::connectSocket(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Error::posix(errno, "socket");
    FileDescriptor owned(fd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0)
        return Error::posix(errno, "connect");
    return owned;
}

static Error outOfBounds(size_t length) {
    return Error::withDescription("phone", 1, "frame of " + std::to_string(length) + " bytes");
}

// Frame lengths are bounded from 1 to maxLinkFrameBytes, with outOfBounds to word the error. The
// eventfd starts at zero and does not block: waiters add to it to break the reader's poll, and one
// read clears however many additions there were.
PhoneLink::PhoneLink(FileDescriptor socket, Connector connector, std::string stateDirectory)
    : socket_(std::move(socket)), stateDirectory_(std::move(stateDirectory)), connector_(std::move(connector)),
      frames_({1, hop::maxLinkFrameBytes()}, outOfBounds), readBuffer_(64 * 1024),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PhoneLink::~PhoneLink() {
    // The abort comes before the join because the reader may sit in a poll without a time limit.
    // closed_ and both notifications then end its loop and the waits, and the members it uses are
    // destroyed after it has finished.
    if (channel_)
        channel_->abort();
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
        readerIdle_.notify_all();
    }
    if (reader_.joinable())
        reader_.join();
}

static LinkSend sendOf(const hop::HOPLinkFrame& f) {
    LinkSend s;
    s.identifier = f.string(frame::kIdentifier);
    s.service = f.string(frame::kService);
    s.type = f.string(frame::kType);
    s.payload = *f.find(frame::kPayload);
    s.priority = f.integer(frame::kPriority);
    // Options that are missing or not a dictionary leave the field at its default.
    if (auto o = f.find(frame::kOptions); o && o->isDictionary())
        s.options = o->asDictionary();
    s.protobufType = f.integer(frame::kProtobufType);
    s.protobufIsResponse = f.flag(frame::kProtobufIsResponse);
    s.incomingResponseIdentifier = f.string(frame::kIncomingResponseIdentifier);
    s.expectsPeerResponse = f.flag(frame::kExpectsPeerResponse);
    return s;
}

// Cuts the bytes read into frames and takes each: how many, or none once the link is broken.
std::optional<size_t> PhoneLink::take(std::span<const uint8_t> bytes) {
    frames_.append(bytes);
    // A read may stop in the middle of a frame; the rest stays in frames_ for the next call. A
    // count of zero therefore means that more bytes are needed, while no value means that the link
    // cannot go on.
    for (size_t taken = 0;; ++taken) {
        auto next = frames_.next();
        if (!next.ok())
            return std::nullopt;
        if (!*next)
            return taken;
        // Chunks are tried first, as a view into the buffer, so a resource's bytes reach its file
        // without being decoded into a dictionary.
        if (auto chunk = hop::HOPChunkFrame::view(**next)) {
            chunkArrived(chunk->identifier, chunk->data);
            continue;
        }
        auto f = hop::decodeLinkFrame(**next);
        if (!f.ok())
            return std::nullopt;
        received(std::move(*f));
    }
}

// With the turn to read: the next frames, waiting for them until `by` (and, for the reader
// thread, until a waiter asks for the turn). False once the link is closed or broken.
bool PhoneLink::readSome(std::optional<Deadline> by, bool yieldsToWaiters) {
    for (;;) {
        short events = 0;
        // Read first and poll after: TLS can hold decrypted bytes that a poll of the socket would
        // not show. When nothing is ready, events says what to poll for.
        ssize_t n = channel_->readNow(readBuffer_.data(), readBuffer_.size(), events);
        if (n > 0) {
            auto taken = take(std::span<const uint8_t>(readBuffer_.data(), size_t(n)));
            if (!taken)
                return false;
            if (*taken > 0) // a waiter looks at once: a file's stream may never pause
                return true;
            continue;
        }
        // End of stream, or a failure that no waiting can mend.
        if (n == 0 || events == 0)
            return false;
        int timeout = -1;
        if (by) {
            // Rounded up, so 0.4 ms left polls for 1 ms and does not spin with a timeout of 0.
            // Reaching the deadline returns true, since the link is still open; await looks at the
            // clock itself.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*by - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return true;
            timeout = int(std::min<int64_t>(left.count(), 1 << 30));
        }
        pollfd p[2] = {{channel_->fd(), events, 0}, {wake_.get(), POLLIN, 0}};
        // A waiter polls the channel alone, so its second entry stays zero and wake_ is left to
        // the reader thread. A timeout or a signal goes round the loop, where the deadline is
        // tested again.
        int ready = ::poll(p, yieldsToWaiters ? 2 : 1, timeout);
        if (ready < 0 && errno != EINTR)
            return false;
        if (yieldsToWaiters && (p[1].revents & POLLIN)) {
            // Reading resets the counter; otherwise the next poll would return at once.
            uint64_t count;
            (void)!::read(wake_.get(), &count, sizeof count);
            return true;
        }
    }
}

// Reads while no waiter does. A waiter reads for itself, which spares handing each frame
// from this thread to it; this thread takes the turn again only once waiters have left it
// alone for a while, so a caller that waits again soon finds it free. It looks now and then
// rather than being woken, since waiters take and give back the turn for each answer.
void PhoneLink::readLoop() {
    std::unique_lock lock(mutex_);
    while (!closed_) {
        const auto now = std::chrono::steady_clock::now();
        // The reader stays off while someone reads, while a waiter asks, or until kLendTime has
        // passed since a waiter last gave the turn back.
        if (reading_ || wanting_ > 0 || now < lent_ + kLendTime) {
            // The mutex is released while this waits. The destructor notifies readerIdle_, so
            // closing does not have to wait for the time to run out.
            readerIdle_.wait_until(lock, std::max(now, lent_) + kLendTime);
            continue;
        }
        readTurn(lock, std::nullopt, true);
    }
}

// Entered and left with the lock held. It is dropped for the read itself because received and
// chunkArrived lock mutex_ themselves and would otherwise deadlock; reading_, set before the
// unlock, keeps other threads off the channel meanwhile.
void PhoneLink::readTurn(std::unique_lock<std::mutex>& lock, std::optional<Deadline> by, bool yieldsToWaiters) {
    reading_ = true;
    lock.unlock();
    const bool open = readSome(by, yieldsToWaiters);
    lock.lock();
    reading_ = false;
    // A waiter's turn renews the loan; the reader's own turns do not, or it would hold itself off.
    if (!yieldsToWaiters)
        lent_ = std::chrono::steady_clock::now();
    // The destructor may have set closed_ during the read, so it is combined and not overwritten.
    // The notification serves waiters whose item came in and those who can now take the turn.
    closed_ = closed_ || !open;
    changed_.notify_all();
}

// Waits for `ready` (checked under the lock), reading the link itself when nobody else does.
bool PhoneLink::await(std::unique_lock<std::mutex>& lock, Timeout timeout, const std::function<bool()>& ready) {
    const Deadline by = std::chrono::steady_clock::now() + timeout;
    // ready is asked before closed_ is looked at, so items queued before the link closed are still
    // handed out. It may change state, as ackFor's does, and must not be called again once it has
    // returned true.
    while (!ready()) {
        if (closed_ || std::chrono::steady_clock::now() >= by)
            return ready();
        // Before the handshake there is nothing to read, so a waiter then just sleeps on changed_.
        if (secured_ && !reading_) {
            readTurn(lock, by, false);
            continue;
        }
        // Remembered because secured_ can turn true during the wait, and wanting_ must go down
        // exactly when it went up.
        const bool asks = secured_;
        if (asks) {
            // The count keeps the reader from taking another turn, and the write to wake_ breaks
            // the poll it may be in. If another waiter holds the turn, the wake stays pending and
            // cuts short the reader's next poll.
            ++wanting_;
            const uint64_t one = 1;
            (void)!::write(wake_.get(), &one, sizeof one);
        }
        changed_.wait_until(lock, by);
        if (asks)
            --wanting_;
    }
    return true;
}

void PhoneLink::setSpoolDirectory(std::string directory) {
    std::lock_guard lock(mutex_);
    spoolDirectory_ = std::move(directory);
}

// Made afresh under the temporary directory, private to this user: a name known in advance in a
// shared /tmp could be made first by someone else, who would then see what the watch sends.
std::string PhoneLink::freshSpoolDirectory() {
    // mkdtemp replaces the six X's in place, so pattern holds the real name afterwards. A failure
    // gives an empty string.
    std::string pattern = (std::filesystem::temp_directory_path() / "phone-spool.XXXXXX").string();
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

// On the reader thread. A resource is written to the spool as its chunks come, and counts as
// one of the watch's sends once all of it is in.
void PhoneLink::received(hop::HOPLinkFrame f) {
    std::unique_lock lock(mutex_);
    switch (f.kind) {
    case hop::HOPFrameKind::Send:
        sends_.push_back(sendOf(f));
        break;
    case hop::HOPFrameKind::Ack:
        acks_.push_back({f.string(frame::kIdentifier), f.flag(frame::kSuccess),
                         f.integer(frame::kErrorCode)});
        break;
    case hop::HOPFrameKind::Paired: {
        const std::string id = f.string(frame::kPairingID);
        // The pin is written when the watch confirms the very pairing secure was asked for.
        // Clearing unpinned_ afterwards keeps a repeated frame from writing it again.
        if (id == unpinned_) {
            std::error_code ec;
            std::filesystem::create_directories(stateDirectory_ + "/watches", ec);
            platform::writeFileAtomically(pinPath(id), watchFingerprint_, 0600);
            unpinned_.clear();
        }
        paired_.insert(id);
        break;
    }
    case hop::HOPFrameKind::Refused:
        refusal_ = LinkRefusal{f.integer(frame::kErrorCode), f.string(frame::kWhy)};
        break;
    case hop::HOPFrameKind::Resource: {
        Incoming in;
        in.send.identifier = f.string(frame::kIdentifier);
        in.send.service = f.string(frame::kService);
        in.send.type = frame::kTypeResource;
        in.send.priority = f.integer(frame::kPriority);
        if (auto o = f.find(frame::kOptions); o && o->isDictionary())
            in.send.options = o->asDictionary();
        if (auto m = f.find(frame::kMetadata); m && m->isDictionary())
            in.send.metadata = m->asDictionary();
        // Without a directory set beforehand, the first resource makes one, and later resources
        // share it.
        if (spoolDirectory_.empty())
            spoolDirectory_ = freshSpoolDirectory();
        std::error_code ec;
        std::filesystem::create_directories(spoolDirectory_, ec);
        // A fresh UUID names the file, so two resources with the same identifier do not write over
        // each other. The path also serves as the payload.
        in.send.path = spoolDirectory_ + "/" + platform::Uuid::random().string();
        in.send.payload = in.send.path;
        if (!spoolDirectory_.empty()) // else the resource is taken and its file is missing
            in.file = FileDescriptor(::open(in.send.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        in.remaining = f.integer(frame::kSize);
        // An empty resource has no chunks to finish it, so it is queued at once. Otherwise it
        // waits in incoming_ under its identifier, where chunkArrived finds it.
        if (in.remaining == 0)
            sends_.push_back(in.send);
        else
            incoming_[in.send.identifier] = std::move(in);
        break;
    }
    case hop::HOPFrameKind::Stream: {
        const Value* options = f.find(frame::kOptions);
        // Stored under the stream's name, empty options included, so streamOptions can tell a
        // stream without options from a name it has not seen. A later request of the same name
        // replaces them.
        streamOptions_[f.string(frame::kName)] =
            options && options->isDictionary() ? options->asDictionary() : Dictionary{};
        streams_.push_back(f.string(frame::kName));
        break;
    }
    case hop::HOPFrameKind::Chunk:
        // chunkArrived takes the mutex itself, so it is released first. Returning here skips the
        // notification below, which chunkArrived gives once the resource is complete.
        lock.unlock();
        return chunkArrived(f.string(frame::kIdentifier), f.find(frame::kData)->asData());
    default:
        break;
    }
    changed_.notify_all();
}

// On the reader thread, the data still in the reader's buffer.
void PhoneLink::chunkArrived(const std::string& identifier, std::span<const uint8_t> data) {
    std::unique_lock lock(mutex_);
    // A chunk whose identifier has no resource open is dropped.
    auto it = incoming_.find(identifier);
    if (it == incoming_.end())
        return;
    platform::writeAll(it->second.file.get(), data);
    // Counts down from the announced size: with 100 bytes announced, chunks of 64 and 36 leave 36
    // and then 0, and the second one queues the resource.
    it->second.remaining -= int64_t(data.size());
    if (it->second.remaining > 0)
        return;
    // Queued and erased under one lock, so nextSend hands the resource out after its entry, with
    // the open file, is gone.
    sends_.push_back(it->second.send);
    incoming_.erase(it);
    changed_.notify_all();
}

platform::Result<std::string> PhoneLink::sendResource(const std::string& service,
                                                      const std::string& path,
                                                      const Dictionary& metadata,
                                                      const SendOptions& options) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!file.valid() || ::fstat(file.get(), &st) < 0)
        return Error::posix(errno, "cannot open " + path);
    const std::string id = identifierFor(options);
    // The size announced is the one read at the start, while the chunks run to the end of the
    // file, so the file must keep its length during the send.
    PLATFORM_TRY(write(hop::HOPFrameKind::Resource,
                       Dictionary{{frame::kIdentifier, id},
                                  {frame::kService, service},
                                  {frame::kSize, int64_t(st.st_size)},
                                  {frame::kMetadata, metadata},
                                  {frame::kPriority, options.priority},
                                  {frame::kOptions, options.options}}));
    hop::HOPChunkFrame chunk; // the file's bytes read straight into their frame
    for (;;) {
        // prepare gives the space for data inside the frame, and finish cuts the frame to what was
        // read, so a short read just makes a smaller chunk.
        auto room = chunk.prepare(id, hop::kHOPResourceChunkBytes);
        ssize_t n = ::read(file.get(), room.data(), room.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Error::posix(errno, "read " + path);
        if (n == 0)
            break;
        auto frame = chunk.finish(size_t(n));
        if (frame.empty())
            return Error::withDescription("phone", 1, "a chunk of " + path + " cannot be framed");
        // Each chunk takes the write lock by itself, so other sends can go out between the chunks
        // of a large file.
        PLATFORM_TRY(writeRaw(frame));
    }
    return id;
}

Status PhoneLink::write(hop::HOPFrameKind kind, Dictionary body) {
    auto bytes = hop::encodeLinkFrame(kind, std::move(body));
    if (!bytes.ok())
        return bytes.error();
    return writeRaw(*bytes);
}

Status PhoneLink::writeRaw(std::span<const uint8_t> bytes) {
    // Does nothing once the link is secured; otherwise it makes the handshake without a pairing. A
    // link meant for a pairing must therefore start with hello or pair.
    PLATFORM_TRY(secure({}, false));
    // Held until the bytes are out, so frames from two threads do not mix. Being apart from
    // mutex_, it lets incoming frames be stored while a write stalls.
    std::lock_guard lock(writing_);
    if (!channel_->writeAll(bytes, std::chrono::steady_clock::now() + kStallTime))
        return Error::posix(EPIPE, "the link broke");
    return {};
}

Status PhoneLink::hello(const std::string& pairingID, const std::optional<std::string>& name,
                        const Dictionary& properties) {
    PLATFORM_TRY(secure(pairingID, false));
    Dictionary hello{{frame::kPairingID, pairingID}, {frame::kProperties, properties}};
    if (name)
        hello[frame::kName] = *name;
    return write(hop::HOPFrameKind::Hello, std::move(hello));
}

Status PhoneLink::pair(const std::string& pairingID, const std::optional<std::string>& name,
                       const Dictionary& properties) {
    // Runs before hello so that its request to replace the pin is the one that counts; the call to
    // secure inside hello then returns at once. For this, pair must be the first use of the link.
    PLATFORM_TRY(secure(pairingID, true));
    return hello(pairingID, name, properties);
}

Status PhoneLink::switchTo(const std::string& pairingID) {
    return write(hop::HOPFrameKind::Switch, Dictionary{{frame::kPairingID, pairingID}});
}

Status PhoneLink::unpair(const std::string& pairingID) {
    return write(hop::HOPFrameKind::Unpair, Dictionary{{frame::kPairingID, pairingID}});
}

std::string PhoneLink::identifierFor(const SendOptions& options) {
    // Callers who pass no identifier need the returned one to match the ack.
    return options.identifier.empty() ? platform::Uuid::random().string() : options.identifier;
}

Dictionary PhoneLink::sendBody(const std::string& identifier, const std::string& service, const char* type,
                               Value payload, const SendOptions& options) {
    Dictionary body{{frame::kIdentifier, identifier},      {frame::kService, service},
                    {frame::kType, type},                  {frame::kPayload, std::move(payload)},
                    {frame::kPriority, options.priority}, {frame::kOptions, options.options}};
    // Optional keys are left out when unset and not sent empty.
    if (!options.inResponseTo.empty())
        body[frame::kIncomingResponseIdentifier] = options.inResponseTo;
    if (options.expectsPeerResponse)
        body[frame::kExpectsPeerResponse] = true;
    // Made a string so that the characters are compared and not two pointers.
    if (std::string(type) == frame::kTypeProtobuf) {
        body[frame::kProtobufType] = options.protobufType;
        body[frame::kProtobufIsResponse] = false;
    }
    return body;
}

platform::Result<std::string> PhoneLink::send(const std::string& service, const char* type,
                                              Value payload, const SendOptions& options) {
    const std::string id = identifierFor(options);
    PLATFORM_TRY(write(hop::HOPFrameKind::Send, sendBody(id, service, type, std::move(payload), options)));
    return id;
}

platform::Result<std::string> PhoneLink::ackAndSendProtobuf(const std::string& acked, const std::string& service,
                                                            const Data& data, const SendOptions& options) {
    const std::string id = identifierFor(options);
    auto bytes = hop::encodeLinkFrame(hop::HOPFrameKind::Ack, ackBody(acked, true, 0));
    if (!bytes.ok())
        return bytes.error();
    auto answer =
        hop::encodeLinkFrame(hop::HOPFrameKind::Send, sendBody(id, service, frame::kTypeProtobuf, data, options));
    if (!answer.ok())
        return answer.error();
    // Both frames are encoded before anything is written, so a failure in either sends nothing.
    // Joined in one buffer, they go out under one hold of the write lock with no other frame
    // between them.
    bytes->insert(bytes->end(), answer->begin(), answer->end());
    PLATFORM_TRY(writeRaw(*bytes));
    return id;
}

platform::Result<std::string> PhoneLink::sendMessage(const std::string& service,
                                                     const Dictionary& message,
                                                     const SendOptions& options) {
    return send(service, frame::kTypeMessage, message, options);
}

platform::Result<std::string> PhoneLink::sendData(const std::string& service, const Data& data,
                                                  const SendOptions& options) {
    return send(service, frame::kTypeData, data, options);
}

platform::Result<std::string> PhoneLink::sendProtobuf(const std::string& service, const Data& data,
                                                      const SendOptions& options) {
    return send(service, frame::kTypeProtobuf, data, options);
}

std::optional<LinkSend> PhoneLink::nextSend(Timeout timeout) {
    std::unique_lock lock(mutex_);
    // await also succeeds when the link closes, so the queue is tested again; a send that came in
    // before the close is still returned.
    if (!await(lock, timeout, [&] { return !sends_.empty() || closed_; }) ||
        sends_.empty())
        return std::nullopt;
    LinkSend s = std::move(sends_.front());
    sends_.pop_front();
    return s;
}

std::optional<LinkAck> PhoneLink::ackFor(const std::string& identifier, Timeout timeout) {
    std::unique_lock lock(mutex_);
    std::optional<LinkAck> found;
    // The predicate takes the matching ack out of the list and leaves the others for their own
    // callers. When the link closes without a match, found stays empty.
    await(lock, timeout, [&] {
        for (auto it = acks_.begin(); it != acks_.end(); ++it)
            if (it->identifier == identifier) {
                found = *it;
                acks_.erase(it);
                return true;
            }
        return closed_;
    });
    return found;
}

Dictionary PhoneLink::ackBody(const std::string& identifier, bool ok, int64_t code) {
    Dictionary body{{frame::kIdentifier, identifier}, {frame::kSuccess, ok}};
    if (!ok)
        body[frame::kErrorCode] = code;
    return body;
}

Status PhoneLink::ack(const std::string& identifier, bool ok, int64_t code) {
    return write(hop::HOPFrameKind::Ack, ackBody(identifier, ok, code));
}

std::optional<std::string> PhoneLink::nextStreamRequest(Timeout timeout) {
    std::unique_lock lock(mutex_);
    // Just the name is taken off the queue; the options stay stored for streamOptions.
    if (!await(lock, timeout, [&] { return !streams_.empty() || closed_; }) ||
        streams_.empty())
        return std::nullopt;
    std::string name = streams_.front();
    streams_.pop_front();
    return name;
}

std::optional<Dictionary> PhoneLink::streamOptions(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = streamOptions_.find(name);
    if (it == streamOptions_.end())
        return std::nullopt;
    return it->second;
}

static bool readExactly(hop::HOPTLSChannel& channel, uint8_t* out, size_t n) {
    // One deadline covers all n bytes; it is not renewed as pieces arrive.
    const Deadline by = std::chrono::steady_clock::now() + kStallTime;
    for (size_t at = 0; at < n;) {
        ssize_t got = channel.read(out + at, n - at, by);
        if (got <= 0)
            return false;
        at += size_t(got);
    }
    return true;
}

// A connection of its own, secured as the pairing; the stream's bytes then cross it inside
// TLS, and the caller holds a plain socket whose bytes are relayed.
platform::Result<FileDescriptor> PhoneLink::attachStream(const std::string& pairingID,
                                                         const std::string& name) {
    // Uses a new socket and channel and leaves channel_ alone, so the main link keeps working. The
    // handshake still compares the watch's certificate with the pairing's pin.
    auto socket = connector_();
    if (!socket.ok())
        return socket.error();
    auto secured = handshake(std::move(*socket), pairingID, false);
    if (!secured.ok())
        return secured.error();
    std::shared_ptr<hop::HOPTLSChannel> channel = std::move(*secured);
    auto attach = hop::encodeLinkFrame(hop::HOPFrameKind::Attach,
                                       Dictionary{{frame::kPairingID, pairingID}, {frame::kName, name}});
    if (!attach.ok())
        return attach.error();
    if (!channel->writeAll(*attach, std::chrono::steady_clock::now() + kStallTime))
        return Error::posix(ECONNRESET, "the stream was refused");
    // The stream is ours once hopd acks it.
    uint8_t prefix[4];
    // The answer is read to its exact length, without the buffering of frames_, because bytes
    // after it already belong to the stream and have to be left for the relay.
    if (!readExactly(*channel, prefix, 4))
        return Error::posix(ECONNRESET, "the stream was refused");
    // The length is big-endian: 0, 0, 1, 2 gives 258. It is bounded before the buffer is made.
    size_t n = size_t(prefix[0]) << 24 | size_t(prefix[1]) << 16 | size_t(prefix[2]) << 8 | prefix[3];
    if (n == 0 || n > 4096)
        return Error::posix(EPROTO, "a bad answer to the stream");
    Data body(n);
    if (!readExactly(*channel, body.data(), n))
        return Error::posix(ECONNRESET, "the stream was refused");
    auto ack = hop::decodeLinkFrame(body);
    if (!ack.ok() || ack->kind != hop::HOPFrameKind::Ack || !ack->flag(frame::kSuccess))
        return Error::posix(EPROTO, "the stream was refused");
    return hop::HOPTLSRelay::start(channel, kStallTime);
}

bool PhoneLink::waitClosed(Timeout timeout) {
    std::unique_lock lock(mutex_);
    // Waiting here also reads the link, so sends and acks keep being queued. The result is false
    // when the time runs out with the link still open.
    return await(lock, timeout, [&] { return closed_; });
}

} // namespace phone
