#include "appinstall/FRYSocket.h"

#include "appinstall/FRYErrors.h"
#include "appinstall/FRYLog.h"
#include "platform/foundation/PropertyList.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <sys/socket.h>
#include <unistd.h>

namespace appinstall {

using platform::Data;
using platform::Error;
using platform::Value;

static constexpr const char* kReadFunction = "-[FRYSocket readDataOrDictionaryWithError:]";
static constexpr const char* kReadQueueLabel = "com.velbin.Wareferry.SocketReadQ";

static Error posixError(int errnum) {
    return FRYCreateError(__func__, __LINE__, platform::kPOSIXErrorDomain, errnum, nullptr);
}

std::optional<Data> _ReadData(int fd, size_t length, Error* error) {
    Data buffer;
    try {
        buffer.resize(length);
    } catch (const std::bad_alloc&) {
        Error underlying = posixError(ENOMEM);
        platform::setError(error,
                           FRYCreateAndLogError("_ReadData", __LINE__, FRYErrorDomain,
                                                kFRYErrorGeneric, &underlying, nullptr,
                                                "Could not allocate memory: %s", strerror(ENOMEM)));
        return std::nullopt;
    }
    size_t got = 0;
    while (got < length) {
        ssize_t n = ::recv(fd, buffer.data() + got, length - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int saved = errno;
            Error underlying = posixError(saved);
            platform::setError(
                error, FRYCreateAndLogError("_ReadData", __LINE__, FRYErrorDomain,
                                            kFRYErrorSocketRead, &underlying, nullptr,
                                            "recv returned an error when reading %zu bytes: %s",
                                            length - got, strerror(saved)));
            return std::nullopt;
        }
        if (n == 0) {
            platform::setError(
                error, FRYCreateAndLogError("_ReadData", __LINE__, FRYErrorDomain,
                                            kFRYErrorConnectionEnded, nullptr, nullptr,
                                            "Socket closed with %zu bytes remaining to read",
                                            length - got));
            return std::nullopt;
        }
        got += size_t(n);
    }
    return buffer;
}

bool _WriteBytes(int fd, const uint8_t* bytes, size_t length, Error* error) {
    size_t sent = 0;
    while (sent < length) {
        // A phone that hung up must not end the daemon with SIGPIPE.
        ssize_t n = ::send(fd, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int saved = errno;
            Error underlying = posixError(saved);
            platform::setError(error, FRYCreateAndLogError("_WriteBytes", __LINE__, FRYErrorDomain,
                                                           kFRYErrorSocketWrite, &underlying,
                                                           nullptr, "Failed to send %zu bytes: %s",
                                                           length - sent, strerror(saved)));
            return false;
        }
        if (n == 0) {
            FRYLog(kFRYLogLevelError, "_WriteBytes", "send sent 0 bytes!?");
            continue;
        }
        sent += size_t(n);
    }
    return true;
}

static void putHeader(uint8_t* header, uint8_t type, uint32_t length) {
    header[0] = type;
    for (int i = 0; i < 4; ++i)
        header[1 + i] = uint8_t(length >> (8 * i));
}

static uint32_t headerLength(const Data& header) {
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= uint32_t(header[size_t(1 + i)]) << (8 * i);
    return length;
}

static size_t maxLengthFor(uint8_t type) {
    return type == kFRYFrameDictionary ? kFRYMaxDictionaryFrameLength : kFRYMaxDataFrameLength;
}

static Error malformed(int line, const char* format, uint8_t type, uint32_t length) {
    return FRYCreateAndLogError(kReadFunction, line, FRYErrorDomain, kFRYErrorMalformedMessage,
                                nullptr, nullptr, format, type, length);
}

FRYSocket::FRYSocket(int socketFD, std::shared_ptr<platform::hop::HOPSocket> connection,
                     platform::hop::HOPMessageContext context, EventHandler handler)
    : socketFD_(socketFD), eventHandler_(std::move(handler)),
      deviceConnection_(std::move(connection)), boostingMessageContext_(std::move(context)) {}

std::shared_ptr<FRYSocket> FRYSocket::initWithSocket(int socketFD, EventHandler readEventHandler) {
    return make(socketFD, nullptr, {}, std::move(readEventHandler), nullptr);
}

std::shared_ptr<FRYSocket> FRYSocket::make(int socketFD,
                                           std::shared_ptr<platform::hop::HOPSocket> connection,
                                           platform::hop::HOPMessageContext context,
                                           EventHandler handler,
                                           std::function<void()> closeConnection) {
    std::shared_ptr<FRYSocket> socket(
        new FRYSocket(socketFD, std::move(connection), std::move(context), std::move(handler)));
    socket->_setUpSocketReadSource(socket, std::move(closeConnection));
    return socket;
}

void FRYSocket::_setUpSocketReadSource(const std::shared_ptr<FRYSocket>& self,
                                       std::function<void()> closeConnection) {
    socketQueue_ = platform::dispatch::Queue::serial(kReadQueueLabel);
    socketReadSource_ = platform::dispatch::ReadSource::create(socketFD_, socketQueue_);
    std::weak_ptr<FRYSocket> weak = self;
    int fd = socketFD_;
    auto closeSocket = [weak, closeConnection, fd] {
        // The descriptor goes with whatever owns it, whether or not this object still lives.
        if (closeConnection)
            closeConnection();
        else if (fd >= 0)
            ::close(fd);
        if (auto socket = weak.lock())
            socket->socketFD_ = -1;
    };
    if (!socketReadSource_) {
        // Nothing to watch: a read gives the descriptor's error, and it still closes once.
        invalidated_ = true;
        closeSocket();
        return;
    }
    socketReadSource_->setEventHandler([weak] {
        if (auto socket = weak.lock())
            socket->readEvent();
    });
    socketReadSource_->setCancelHandler(closeSocket);
}

void FRYSocket::readEvent() {
    Error error;
    std::optional<Value> object = readDataOrDictionaryWithError(&error);
    if (invalidated_)
        return;
    if (object)
        eventHandler_(std::move(object), std::nullopt);
    else
        eventHandler_(std::nullopt, error);
}

FRYSocket::~FRYSocket() {
    invalidate();
}

void FRYSocket::resumeReadSource() {
    if (!socketReadSource_ || readSourceIsRunning_.exchange(true))
        return;
    socketReadSource_->resume();
}

void FRYSocket::invalidate() {
    if (invalidated_.exchange(true))
        return;
    int fd = socketFD_;
    if (::shutdown(fd, SHUT_RDWR) != 0) {
        int saved = errno;
        FRYLog(kFRYLogLevelError, "-[FRYSocket invalidate]", "shutdown on socket %d returned %s",
               fd, strerror(saved));
    }
    // Only a resumed source delivers its cancel handler.
    if (!readSourceIsRunning_.exchange(true))
        socketReadSource_->resume();
    socketReadSource_->cancel();
}

std::optional<Value> FRYSocket::readDataOrDictionaryWithError(Error* error) {
    const int fd = socketFD_;
    for (;;) {
        std::optional<Data> header = _ReadData(fd, kFRYFrameHeaderSize, error);
        if (!header)
            return std::nullopt;
        const uint8_t type = (*header)[0];
        const uint32_t length = headerLength(*header);
        if (type == kFRYFramePing) {
            if (length == 0)
                continue;
            platform::setError(
                error, FRYCreateAndLogError(kReadFunction, __LINE__, FRYErrorDomain,
                                            kFRYErrorMalformedMessage, nullptr, nullptr,
                                            "Got ping packet with non-zero (%u) length", length));
            return std::nullopt;
        }
        if (type == kFRYFrameShutdown) {
            platform::setError(
                error, length == 0 ? FRYCreateError(kReadFunction, __LINE__, FRYErrorDomain,
                                                    kFRYErrorConnectionEnded, "Got shutdown packet")
                                   : FRYCreateAndLogError(
                                         kReadFunction, __LINE__, FRYErrorDomain,
                                         kFRYErrorMalformedMessage, nullptr, nullptr,
                                         "Got shutdown packet with non-zero (%u) length", length));
            return std::nullopt;
        }
        if (length > maxLengthFor(type)) {
            platform::setError(error, malformed(__LINE__,
                                                "Got message type %hhu with a length (%u) over "
                                                "its limit",
                                                type, length));
            return std::nullopt;
        }
        std::optional<Data> payload = _ReadData(fd, length, error);
        if (!payload)
            return std::nullopt;
        if (type == kFRYFrameData)
            return Value(std::move(*payload));
        if (type != kFRYFrameDictionary) {
            platform::setError(error,
                               FRYCreateAndLogError(kReadFunction, __LINE__, FRYErrorDomain,
                                                    kFRYErrorUnexpectedMessage, nullptr, nullptr,
                                                    "Got unknown message type %hhu "
                                                    "(length %u)",
                                                    type, length));
            return std::nullopt;
        }
        auto parsed = platform::readPropertyList(*payload);
        if (parsed.ok())
            return std::move(parsed).value();
        Value payloadValue(std::move(*payload));
        platform::setError(error,
                           FRYCreateAndLogError(kReadFunction, __LINE__, FRYErrorDomain,
                                                kFRYErrorMalformedMessage, &parsed.error(), nullptr,
                                                "Failed to deserialize dictionary from "
                                                "data: %@",
                                                payloadValue));
        return std::nullopt;
    }
}

bool FRYSocket::writeDictionary(const platform::Dictionary& dictionary, Error* error) {
    auto serialized = platform::writeBinaryPropertyList(Value(dictionary));
    if (!serialized.ok()) {
        platform::setError(error, serialized.error());
        return false;
    }
    const Data& payload = *serialized;
    if (payload.size() > kFRYMaxDictionaryFrameLength) {
        platform::setError(error, FRYCreateAndLogError("-[FRYSocket writeDictionary:error:]",
                                                       __LINE__, FRYErrorDomain,
                                                       kFRYErrorDictionaryTooBig, nullptr, nullptr,
                                                       "Dictionary was too big to send (was %lu "
                                                       "bytes)",
                                                       (unsigned long)payload.size()));
        return false;
    }
    uint8_t header[kFRYFrameHeaderSize];
    putHeader(header, kFRYFrameDictionary, uint32_t(payload.size()));
    return _WriteBytes(socketFD_, header, sizeof header, error) &&
           _WriteBytes(socketFD_, payload.data(), payload.size(), error);
}

bool FRYSocket::writeShutdownMessageWithError(Error* error) {
    uint8_t header[kFRYFrameHeaderSize];
    putHeader(header, kFRYFrameShutdown, 0);
    return _WriteBytes(socketFD_, header, sizeof header, error);
}

} // namespace appinstall
