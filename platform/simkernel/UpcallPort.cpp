/*
 * Carries kernel upcalls over Unix seqpacket sockets, both the listening and the sending end, and
 * packs the item lists they hold. A sender goes through sendUpcall, which builds one request and
 * hands it to sendOnce until a reply comes or the retry rules end; each attempt opens its own
 * connection, sends one packet and reads one back. A listener gets its socket from
 * listenUpcallPort, which makes the directories, clears a dead socket and binds, in that order.
 * Both ends reach the socket through shortAddress and share the same split of a packet into
 * message and data.
 */
#include "platform/simkernel/UpcallPort.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/DevicePath.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::simkernel {

namespace {

constexpr size_t kMessageSize = 52;
constexpr size_t kErrorReplySize = 36;
constexpr uint32_t kComplexBit = 0x80000000;
constexpr uint32_t kSendOnceRights = 0x12;
constexpr uint32_t kReplyPort = 0x103;

Error posixError(int errnum, const std::string& what) {
    return Error::posix(errnum, what + ": " + std::strerror(errnum));
}

std::string directoryFor(bool kernel) {
    return DevicePath(kernel ? kUpcallKernelDirectory : kUpcallPublicDirectory);
}

// Socket addresses hold 107 bytes and device roots can be longer: go through a descriptor on
// the directory.
struct ShortAddress {
    // The address names this descriptor by number, so it must stay open until bind or connect has
    // run.
    FileDescriptor directory;
    sockaddr_un addr{};
};

// Builds a path such as /proc/self/fd/7/NAME, whose length does not depend on the device root. The
// directory must exist already; its ENOENT otherwise reaches sendOnce, which treats it as a port
// that is not up yet.
Result<ShortAddress> shortAddress(const std::string& directory, const std::string& name) {
    ShortAddress out;
    const int fd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return posixError(errno, "cannot open " + directory);
    out.directory = FileDescriptor(fd);
    const std::string path = "/proc/self/fd/" + std::to_string(fd) + "/" + name;
    // An empty name would address the directory itself, and a slash would lead into another one.
    // The size test leaves room for the terminating zero that the copy below includes.
    if (name.empty() || name.find('/') != std::string::npos ||
        path.size() >= sizeof(out.addr.sun_path))
        return Error::posix(EINVAL, "bad port name " + name);
    out.addr.sun_family = AF_UNIX;
    std::memcpy(out.addr.sun_path, path.c_str(), path.size() + 1);
    return out;
}

// An existing directory is accepted, but lstat does not follow links, so a symbolic link in its
// place is refused. The chmod is needed although mkdir took the mode: the umask may have cut it
// down, and a directory made earlier may have another.
Status makeDirectory(const std::string& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        return posixError(errno, "cannot make " + path);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Error::posix(ENOTDIR, path + " is no directory");
    if (::chmod(path.c_str(), mode) != 0)
        return posixError(errno, "cannot set the mode of " + path);
    return {};
}

// The socket of an earlier boot or of a server that died goes; one someone still listens on
// (the service manager holding it for crated) stays, and the bind fails. The probe does not
// wait: a full backlog is a live listener too.
Status clearLeftover(const ShortAddress& address, const std::string& path) {
    const int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0)
        return posixError(errno, "socket");
    FileDescriptor owned(probe);
    int rc;
    do {
        rc = ::connect(probe, reinterpret_cast<const sockaddr*>(&address.addr),
                       sizeof(address.addr));
    } while (rc < 0 && errno == EINTR);
    if (rc == 0 || errno == EAGAIN)
        return Error::posix(EADDRINUSE, "a server already listens on " + path);
    if (errno != ECONNREFUSED && errno != ENOENT)
        return posixError(errno, "cannot probe " + path);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return posixError(errno, "cannot remove " + path);
    return {};
}

void putWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
}

std::vector<uint8_t> requestMessage(uint32_t messageId, uint32_t dataSize) {
    std::vector<uint8_t> m(kMessageSize, 0);
    putWord(m, 0, kComplexBit | kSendOnceRights);
    putWord(m, 4, uint32_t(kMessageSize));
    putWord(m, 8, kReplyPort);
    putWord(m, 20, messageId);
    putWord(m, 24, 1);        // one descriptor
    putWord(m, 32, dataSize); // out-of-line size
    m[37] = 1;                // virtual copy
    m[39] = 1;                // out-of-line memory
    m[44] = 1;                // integers little-endian
    putWord(m, 48, dataSize); // data count
    return m;
}

void appendHeader(std::vector<uint8_t>& out, uint16_t type, uint16_t valueType, uint32_t value) {
    const size_t at = out.size();
    out.resize(at + 8);
    std::memcpy(out.data() + at, &type, 2);
    std::memcpy(out.data() + at + 2, &valueType, 2);
    std::memcpy(out.data() + at + 4, &value, 4);
}

} // namespace

std::vector<uint8_t> packUpcallItems(const std::vector<UpcallItem>& items) {
    std::vector<uint8_t> out;
    for (const UpcallItem& item : items) {
        if (!item.isString) {
            appendHeader(out, 1, item.valueType, item.number);
            continue;
        }
        // The length counts the terminating zero, and the padding after it fills the text up to a
        // multiple of eight. "ab" has length 3 and gets 1 + 5 zeros, 8 bytes in all; a text of 7
        // has length 8 and gets just the terminator.
        const uint32_t length = uint32_t(item.text.size() + 1);
        appendHeader(out, 2, item.valueType, length);
        out.insert(out.end(), item.text.begin(), item.text.end());
        out.resize(out.size() + 1 + (8 - length % 8) % 8, 0);
    }
    // unpackUpcallItems accepts a list only when it reaches a header of type 0, so an empty list
    // still packs to these 8 bytes.
    appendHeader(out, 0, 0, 0);
    return out;
}

// Walks the headers until one of type 0, ignoring whatever follows it. Running out of bytes first,
// an unknown type or a string without its terminating zero gives none, so empty input gives none
// too.
std::optional<std::vector<UpcallItem>> unpackUpcallItems(const std::vector<uint8_t>& bytes) {
    std::vector<UpcallItem> items;
    size_t at = 0;
    while (bytes.size() - at >= 8) {
        uint16_t type = 0;
        UpcallItem item;
        uint32_t value = 0;
        std::memcpy(&type, bytes.data() + at, 2);
        std::memcpy(&item.valueType, bytes.data() + at + 2, 2);
        std::memcpy(&value, bytes.data() + at + 4, 4);
        if (type == 0)
            return items;
        at += 8;
        // The string tests run in order: the length is known to be above zero and within the
        // remaining bytes before its last byte is read.
        if (type == 1) {
            item.number = value;
        } else if (type == 2 && value > 0 && value <= bytes.size() - at &&
                   bytes[at + value - 1] == 0) {
            item.isString = true;
            item.text.assign(reinterpret_cast<const char*>(bytes.data() + at), value - 1);
            at += value + (8 - value % 8) % 8;
        } else {
            return std::nullopt;
        }
        items.push_back(std::move(item));
        // Padding may be cut short at the end of the input; without this test the unsigned
        // subtraction in the loop condition would wrap round to a huge size.
        if (at > bytes.size())
            return std::nullopt;
    }
    return std::nullopt;
}

std::string upcallSocketPath(const std::string& portName, bool kernel) {
    return directoryFor(kernel) + "/" + portName;
}

Result<FileDescriptor> listenUpcallPort(const std::string& portName, bool kernel) {
    const std::string publicDirectory = directoryFor(false);
    // mkdir makes one level at a time, so parents come first: the runtime directory, the public
    // one, then the kernel one inside it.
    if (::mkdir(DevicePath("/private/var/run").c_str(), 0755) != 0 && errno != EEXIST)
        return posixError(errno, "cannot make the runtime directory");
    if (auto made = makeDirectory(publicDirectory, 0755); !made.ok())
        return made.error();
    if (kernel) {
        if (auto made = makeDirectory(directoryFor(true), 0700); !made.ok())
            return made.error();
    }
    auto address = shortAddress(directoryFor(kernel), portName);
    if (!address.ok())
        return address.error();
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return posixError(errno, "socket");
    FileDescriptor socket(fd);
    // bind fails on a path that exists, even when no one listens there, so the leftover must go
    // first.
    if (auto cleared = clearLeftover(*address, upcallSocketPath(portName, kernel)); !cleared.ok())
        return cleared.error();
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address->addr), sizeof(address->addr)) != 0)
        return posixError(errno, "cannot bind " + upcallSocketPath(portName, kernel));
    if (::listen(fd, 16) != 0)
        return posixError(errno, "cannot listen");
    return socket;
}

Result<FileDescriptor> connectUpcallPort(const std::string& portName, bool kernel) {
    auto address = shortAddress(directoryFor(kernel), portName);
    if (!address.ok())
        return address.error();
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return posixError(errno, "socket");
    FileDescriptor socket(fd);
    int rc;
    do {
        rc =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address->addr), sizeof(address->addr));
    } while (rc < 0 && errno == EINTR);
    if (rc != 0)
        return posixError(errno, "cannot connect to " + upcallSocketPath(portName, kernel));
    return socket;
}

Result<UpcallPacket> receiveUpcallPacket(int fd) {
    std::vector<uint8_t> packet(kUpcallMaxPacket);
    ssize_t n;
    do {
        // MSG_TRUNC makes recv return the packet's true length even when it did not fit, which is
        // how the size test below notices an oversized packet.
        n = ::recv(fd, packet.data(), packet.size(), MSG_TRUNC);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return posixError(errno, "recv");
    if (size_t(n) > packet.size())
        return Error::posix(EMSGSIZE, "upcall packet too large");
    packet.resize(size_t(n));
    UpcallPacket out;
    // A packet of 60 bytes splits into 52 and 8, a 36-byte error reply into 36 and 0, and end of
    // stream into 0 and 0.
    const size_t head = packet.size() < kMessageSize ? packet.size() : kMessageSize;
    out.message.assign(packet.begin(), packet.begin() + long(head));
    out.outOfLine.assign(packet.begin() + long(head), packet.end());
    return out;
}

Status sendUpcallPacket(int fd, const std::vector<uint8_t>& message,
                        const std::vector<uint8_t>& outOfLine) {
    // Both halves go out in a single send, since a seqpacket socket keeps each send as a packet of
    // its own. MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that
    // would end the process.
    std::vector<uint8_t> packet(message);
    packet.insert(packet.end(), outOfLine.begin(), outOfLine.end());
    ssize_t n;
    do {
        n = ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return posixError(errno, "send");
    return {};
}

std::string upcallActivationName(const std::string& portName, bool kernel) {
    return std::string(kernel ? "upcall/kernel/" : "upcall/") + portName;
}

namespace {

// One connection's attempt; `retry` says whether another may get the answer this one did not.
Result<UpcallPacket> sendOnce(const std::string& portName, bool kernel,
                              const std::vector<uint8_t>& request,
                              const std::vector<uint8_t>& requestData, bool* retry) {
    *retry = false;
    auto socket = connectUpcallPort(portName, kernel);
    if (!socket.ok()) {
        // Nobody listens yet: the service manager or the server is still coming up.
        *retry = socket.error().code() == ENOENT || socket.error().code() == ECONNREFUSED;
        return socket.error();
    }
    // From here the server may end before it answers (killed, or restarted): the socket the
    // service manager holds queues the next attempt for the server it starts.
    *retry = true;
    if (auto sent = sendUpcallPacket(socket->get(), request, requestData); !sent.ok())
        return sent.error();
    auto reply = receiveUpcallPacket(socket->get());
    if (!reply.ok())
        return reply.error();
    if (reply->message.empty())
        return Error::posix(ECONNRESET, "the upcall port closed without a reply");
    *retry = false;
    if (reply->message.size() < kErrorReplySize)
        return Error::posix(EPROTO, "short upcall reply");
    return reply;
}

} // namespace

Result<UpcallPacket> sendUpcall(const std::string& portName, bool kernel, uint32_t messageId,
                                const std::vector<uint8_t>& requestData) {
    const std::vector<uint8_t> request = requestMessage(messageId, uint32_t(requestData.size()));
    // Real time at any clock scale: a server's start takes what the machine takes.
    const Clock::TimePoint giveUp = Clock::now() + kUpcallRetryWindow;
    Clock::Duration pause = std::chrono::milliseconds(10);
    int closedUnanswered = 0;
    for (;;) {
        bool retry = false;
        auto reply = sendOnce(portName, kernel, request, requestData, &retry);
        if (reply.ok() || !retry)
            return reply;
        // ENOENT and ECONNREFUSED mean no connection was made, so those attempts are limited by
        // time alone, while the others also count towards kUpcallMaxUnanswered.
        const bool connected =
            reply.error().code() != ENOENT && reply.error().code() != ECONNREFUSED;
        if (connected && ++closedUnanswered >= kUpcallMaxUnanswered)
            return Error::posix(ECONNRESET, reply.error().description() + " (" +
                                                std::to_string(closedUnanswered) + " times)");
        // Tested before sleeping, so a pause is not begun when it would run past the window. The
        // pauses go 10, 20, 40, 80, 160 and then 200 milliseconds.
        if (Clock::now() + pause > giveUp)
            return Error::posix(reply.error().code(),
                                reply.error().description() + " (gave up after retrying)");
        Clock::sleepUntil(Clock::now() + pause);
        pause = std::min<Clock::Duration>(pause * 2, std::chrono::milliseconds(200));
    }
}

} // namespace platform::simkernel
