/*
 * Checks that the chunk writer gives the same bytes as the general link-frame encoder, and that
 * its in-place reader turns down frames laid out otherwise. laidOut runs the writer in the order
 * it needs: prepare makes room, the caller fills it, and finish closes the frame over the bytes
 * that came. generic builds the reference frame from a dictionary. A frame starts with a four-byte
 * length, which view and decodeLinkFrame do not take, so the tests cut it off first.
 */
#include "platform/hop/HOPChunkFrame.h"

#include "platform/hop/HOPLinkFrame.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace platform;
using namespace platform::hop;

// The step of 7 shares no factor with 256, so the pattern repeats only after 256 bytes and a lost
// or shifted byte shows in a comparison.
Data bytesOf(size_t n, uint8_t seed) {
    Data d(n);
    for (size_t i = 0; i < n; ++i)
        d[i] = uint8_t(seed + i * 7);
    return d;
}

Data generic(const std::string& identifier, const Data& data) {
    auto frame = encodeLinkFrame(
        HOPFrameKind::Chunk, Dictionary{{frame::kIdentifier, identifier}, {frame::kData, data}});
    EXPECT_TRUE(frame.ok());
    return frame.ok() ? *frame : Data{};
}

Data payloadOf(const Data& frame) {
    return Data(frame.begin() + 4, frame.end());
}

Data laidOut(HOPChunkFrame& chunk, const std::string& identifier, const Data& data, size_t room) {
    auto space = chunk.prepare(identifier, room);
    EXPECT_GE(space.size(), data.size());
    std::copy(data.begin(), data.end(), space.begin());
    auto frame = chunk.finish(data.size());
    return Data(frame.begin(), frame.end());
}

// The counts and offsets change width at these sizes; the identifiers are short and long,
// non-ASCII, and the frame's own strings (which the property list shares).
TEST(HOPChunkFrame, MatchesTheGenericEncoderByteForByte) {
    // Lengths 14 and 15 straddle a property list limit: a count up to 14 fits in the marker byte,
    // a larger one needs an integer after it.
    const std::string identifiers[] = {"",
                                       "a",
                                       "0123456789abcd",
                                       "0123456789abcde",
                                       "6F1C2B1E-9A55-4E0B-8D3A-0C4A3C9E7B21",
                                       std::string(300, 'x'),
                                       "caf\xc3\xa9",
                                       "K",
                                       "data",
                                       "ident",
                                       "chunk"};
    const size_t sizes[] = {0, 1, 14, 15, 255, 256, 65535, 65536, 65536 + 7};
    HOPChunkFrame chunk; // one for all, as a file's chunks share it
    // Sizes rise to 65543 and start again at 0 for the next identifier, so an empty chunk follows
    // the largest one in the same object and leftovers would show.
    for (const auto& identifier : identifiers)
        for (size_t size : sizes) {
            SCOPED_TRACE(identifier + " " + std::to_string(size));
            const Data data = bytesOf(size, uint8_t(size));
            EXPECT_EQ(laidOut(chunk, identifier, data, size), generic(identifier, data));
        }
}

// A file that shrank under the sender: fewer bytes than there was room for.
TEST(HOPChunkFrame, AShortFillIsTheFrameOfWhatCame) {
    struct Case {
        size_t room, filled;
    };
    // The count must shrink to what came, not stay as wide as the room asked for: 65536 needs four
    // bytes, 65535 two, 200 one, and 14 none beyond the marker.
    const Case cases[] = {{65536, 65535}, {65536, 200}, {65536, 14}, {300, 0}, {20, 20}};
    HOPChunkFrame chunk;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.room) + " " + std::to_string(c.filled));
        const Data data = bytesOf(c.filled, 3);
        const Data frame = laidOut(chunk, "id", data, c.room);
        EXPECT_EQ(frame, generic("id", data));
        auto decoded = decodeLinkFrame(std::span<const uint8_t>(frame).subspan(4));
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded->find(frame::kData)->asData(), data);
    }
}

// The phone takes a chunk's data in place only from the writer's own layout; any other
// frame, even a valid chunk laid out otherwise, is left to the decoder.
TEST(HOPChunkFrame, ViewsOnlyTheWritersOwnLayout) {
    HOPChunkFrame chunk;
    for (size_t size : {size_t(0), size_t(14), size_t(15), size_t(65536)}) {
        SCOPED_TRACE(size);
        const Data data = bytesOf(size, 9);
        const Data frame = laidOut(chunk, "6F1C2B1E-9A55-4E0B-8D3A-0C4A3C9E7B21", data, size);
        auto view = HOPChunkFrame::view(std::span<const uint8_t>(frame).subspan(4));
        ASSERT_TRUE(view);
        EXPECT_EQ(view->identifier, "6F1C2B1E-9A55-4E0B-8D3A-0C4A3C9E7B21");
        EXPECT_TRUE(std::equal(view->data.begin(), view->data.end(), data.begin(), data.end()));
    }
    // The positions changed below hold only for this two-character identifier and these 40 bytes;
    // other lengths would move them.
    const Data good = laidOut(chunk, "id", bytesOf(40, 1), 40);
    auto changed = [&](size_t at, uint8_t to) {
        Data d = payloadOf(good);
        d[at] = to;
        return d;
    };
    struct Case {
        const char* name;
        Data payload;
    };
    // Positions count from the payload's start. The data object begins at 34 with a marker, an
    // integer marker and the count 40, so its bytes fill 37 to 76 and the identifier's marker is
    // at 77. The last offset entry ends just before the 32-byte trailer.
    const Case cases[] = {
        {"empty", Data{}},
        {"truncated", Data(good.begin() + 4, good.end() - 1)},
        {"one byte more",
         [&] {
             Data d = payloadOf(good);
             d.push_back(0);
             return d;
         }()},
        {"a wider count", changed(35, 0x11)},
        {"an offset changed", changed(good.size() - 4 - 32 - 1, 0)},
        {"the identifier's count changed", changed(34 + 3 + 40, 0x53)},
        {"another kind", changed(29, 'x')},
        {"the identifier shared with a key", payloadOf(generic("data", bytesOf(3, 1)))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(HOPChunkFrame::view(c.payload));
    }
    auto send = encodeLinkFrame(HOPFrameKind::Ack,
                                Dictionary{{frame::kIdentifier, "a"}, {frame::kSuccess, true}});
    ASSERT_TRUE(send.ok());
    EXPECT_FALSE(HOPChunkFrame::view(std::span<const uint8_t>(*send).subspan(4)));
}

} // namespace
