#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::hop {

// A chunk frame of a file to the phone, laid out in one buffer kept from chunk to chunk so
// that the file's bytes are read straight into their place: the very bytes encodeLinkFrame
// gives, without a dictionary, two copies and two allocations per chunk. An identifier the
// short layout cannot hold (not ASCII, or one of the frame's own strings, which the property
// list would share) goes through encodeLinkFrame.
class HOPChunkFrame {
public:
    struct View {
        std::string identifier;
        std::span<const uint8_t> data; // within the payload viewed
    };
    // A chunk payload (after its length prefix) in exactly the layout above: its identifier
    // and its data, without a copy. Anything else, valid or not, is for decodeLinkFrame.
    static std::optional<View> view(std::span<const uint8_t> payload);

    // Room for `size` bytes of the next chunk of `identifier`, for the caller to fill.
    std::span<uint8_t> prepare(const std::string& identifier, size_t size);
    // The whole frame, length prefix included, once the first `filled` bytes of that room
    // hold the chunk; valid until the next prepare. Empty when the frame cannot be encoded.
    std::span<const uint8_t> finish(size_t filled);

private:
    std::span<const uint8_t> finishGeneric(size_t filled);

    std::vector<uint8_t> buffer_; // kept at its largest: a resize only ever grows it
    std::string identifier_;
    size_t dataAt_ = 0;    // where the room begins in the buffer
    bool generic_ = false; // the room is a plain buffer for encodeLinkFrame
    Data encoded_;         // encodeLinkFrame's frame
};

} // namespace platform::hop
