#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/ReadSource.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/hop/HOPDevice.h"
#include "platform/hop/HOPSocket.h"

namespace appinstall {

// Frame types: a 5-byte header (type, little-endian 32-bit length), then the payload.
enum FRYFrameType : uint8_t {
    kFRYFrameDictionary = 1,
    kFRYFrameData = 2,
    kFRYFramePing = 3,
    kFRYFrameShutdown = 4,
};
inline constexpr size_t kFRYFrameHeaderSize = 5;
// The most serialized dictionary one frame carries, and the most any other frame may
// announce: a longer announcement is refused before anything is allocated.
inline constexpr size_t kFRYMaxDictionaryFrameLength = 524288;
inline constexpr size_t kFRYMaxDataFrameLength = size_t(8) << 20;

// Framed messages over a stream socket. A read source on a queue of its own reads one whole
// frame per read event (the descriptor is blocking) and hands it to the event handler.
class FRYSocket {
public:
    // Exactly one of the two is set; the object is the handler's to keep.
    using EventHandler = std::function<void(std::optional<platform::Value> object,
                                            const std::optional<platform::Error>& error)>;

    // The descriptor is the connection's, which the socket keeps and closes. Suspended.
    static std::shared_ptr<FRYSocket>
    initWithHOPDeviceConnection(std::shared_ptr<platform::hop::HOPSocket> connection,
                                platform::hop::HOPMessageContext boostingMessageContext,
                                EventHandler readEventHandler);
    // A socket over a descriptor of its own, which it closes.
    static std::shared_ptr<FRYSocket> initWithSocket(int socketFD, EventHandler readEventHandler);
    ~FRYSocket();
    FRYSocket(const FRYSocket&) = delete;
    FRYSocket& operator=(const FRYSocket&) = delete;

    // Starts delivery of frames; call once.
    void resumeReadSource();
    // Shuts the socket down and cancels the source; the descriptor closes in its cancel
    // handler. No event handler call follows. Idempotent.
    void invalidate();

    // One frame's object (a data object for data frames); blocking.
    std::optional<platform::Value> readDataOrDictionaryWithError(platform::Error* error);
    bool writeDictionary(const platform::Dictionary& dictionary, platform::Error* error);
    bool writeShutdownMessageWithError(platform::Error* error);

    bool readSourceIsRunning() const { return readSourceIsRunning_; }
    bool invalidated() const { return invalidated_; }
    // -1 once the source has been cancelled.
    int socketFD() const { return socketFD_; }
    const std::shared_ptr<platform::hop::HOPSocket>& deviceConnection() const {
        return deviceConnection_;
    }
    const platform::hop::HOPMessageContext& boostingMessageContext() const {
        return boostingMessageContext_;
    }
    const std::shared_ptr<platform::dispatch::Queue>& socketQueue() const { return socketQueue_; }

private:
    FRYSocket(int socketFD, std::shared_ptr<platform::hop::HOPSocket> connection,
              platform::hop::HOPMessageContext context, EventHandler handler);
    static std::shared_ptr<FRYSocket> make(int socketFD,
                                           std::shared_ptr<platform::hop::HOPSocket> connection,
                                           platform::hop::HOPMessageContext context,
                                           EventHandler handler,
                                           std::function<void()> closeConnection);
    void _setUpSocketReadSource(const std::shared_ptr<FRYSocket>& self,
                                std::function<void()> closeConnection);
    void readEvent();

    std::atomic<bool> readSourceIsRunning_{false};
    std::atomic<bool> invalidated_{false};
    std::atomic<int> socketFD_;
    const EventHandler eventHandler_;
    const std::shared_ptr<platform::hop::HOPSocket> deviceConnection_;
    const platform::hop::HOPMessageContext boostingMessageContext_;
    std::shared_ptr<platform::dispatch::Queue> socketQueue_;
    std::shared_ptr<platform::dispatch::ReadSource> socketReadSource_;
};

// Writes every byte (a zero-byte send is logged and retried).
bool _WriteBytes(int fd, const uint8_t* bytes, size_t length, platform::Error* error);
// Exactly `length` bytes, or none with the failure.
std::optional<platform::Data> _ReadData(int fd, size_t length, platform::Error* error);

} // namespace appinstall
