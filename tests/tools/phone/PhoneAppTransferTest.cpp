// How the phone cuts an app's archive: as many frames as asked, more where a frame would be
// longer than the watch reads, and nothing lost or repeated.
#include "tools/phone/PhoneAppTransfer.h"

#include <gtest/gtest.h>

namespace {

using phone::PhoneAppTransfer;
using platform::Data;

TEST(PhoneAppTransferTest, EachFrameKeepsToTheLimit) {
    struct Case {
        size_t bytes;
        size_t frames;
        size_t longest;
        size_t pieces;
    };
    const Case cases[] = {
        {100, 4, 1000, 4}, {100, 4, 10, 10}, // the limit wins over the count asked for
        {101, 1, 10, 11},  {5, 20, 1000, 5}, // no empty frames
        {0, 3, 10, 0},     {10, 0, 1000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " bytes in " + std::to_string(c.frames));
        Data bytes(c.bytes);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 7);
        const auto pieces = PhoneAppTransfer::split(bytes, c.frames, c.longest);
        EXPECT_EQ(pieces.size(), c.pieces);
        Data joined;
        for (const auto& piece : pieces) {
            EXPECT_LE(piece.size(), c.longest);
            EXPECT_FALSE(piece.empty());
            joined.insert(joined.end(), piece.begin(), piece.end());
        }
        EXPECT_EQ(joined, bytes);
    }
}

TEST(PhoneAppTransferTest, TheWatchsRefusalIsSaidInWords) {
    EXPECT_EQ(PhoneAppTransfer::refusalText(29),
              "the watch lacks a capability the app needs (error 29)");
    EXPECT_EQ(PhoneAppTransfer::refusalText(12345), "error 12345");
}

} // namespace
