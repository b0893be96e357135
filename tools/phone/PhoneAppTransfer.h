#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace phone {

class PhoneLink;

// The phone's side of an app transfer on the watch's install conduit: it asks for a stream,
// then speaks the conduit's frames over it (a type byte, a little-endian 32-bit length, the
// payload: a binary property list or raw archive bytes).
class PhoneAppTransfer {
public:
    // The longest frames the watch reads; a longer one ends the transfer.
    static constexpr size_t kMaxDictionaryFrameLength = 524288;
    static constexpr size_t kMaxDataFrameLength = size_t(8) << 20;

    // Asks the watch for a stream on the conduit's service and attaches it.
    static platform::Result<PhoneAppTransfer>
    open(PhoneLink& link, const std::string& pairingID,
         std::chrono::milliseconds timeout = std::chrono::seconds(20));
    explicit PhoneAppTransfer(platform::FileDescriptor stream) : stream_(std::move(stream)) {}

    // Fails, writing nothing, for a frame over the watch's limit.
    platform::Status sendDictionary(const platform::Dictionary& message);
    platform::Status sendData(const platform::Data& bytes);
    // The watch's next dictionary; none when the stream ends, the watch shuts it down, or
    // nothing comes within the time-out.
    std::optional<platform::Dictionary>
    next(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    int stream() const { return stream_.get(); }
    // The last frame was the watch's orderly shutdown.
    bool shutDown() const { return shutDown_; }

    // A directory packed as a tar archive (directories, regular files with their modes,
    // symbolic links), as the phone streams an app.
    static platform::Result<platform::Data> packDirectory(const std::string& directory);
    // The bytes cut into `frames` pieces of about equal size, more when a piece would be
    // longer than `longest`.
    static std::vector<platform::Data> split(const platform::Data& bytes, size_t frames,
                                             size_t longest = kMaxDataFrameLength);
    // What the watch's refusal code in its answers (ER) means.
    static std::string refusalText(int64_t code);

private:
    platform::Status writeFrame(uint8_t type, const uint8_t* bytes, size_t length, size_t longest);
    platform::FileDescriptor stream_;
    bool shutDown_ = false;
};

} // namespace phone
