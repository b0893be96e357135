/*
 * Pins the byte layout of a packed list: a 32-bit count, then for each buffer a 32-bit length and
 * its bytes, zero-filled to a multiple of four.
 */
#include "keybag/keystore/PackedBufferList.h"

#include <gtest/gtest.h>
#include <vector>

namespace lockvaultd {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(PackedBufferListTest, LayoutTable) {
    static const char kEmpty[] = "";
    struct Case {
        const char* name;
        std::initializer_list<JPKBuffer> buffers;
        Bytes expected;
    };
    // The length word holds the real size, not the padded one: abcde gives 5 followed by 8 bytes.
    // A null pointer is not counted whatever its length says, while a non-null one with length 0
    // is.
    const Case cases[] = {
        {"no buffers", {}, {0, 0, 0, 0}},
        {"one padded to four",
         {{"abcde", 5}},
         {1, 0, 0, 0, 5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 0, 0}},
        {"exact multiple", {{"abcd", 4}}, {1, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 'd'}},
        {"null in the middle is left out",
         {{"a", 1}, {nullptr, 7}, {"b", 1}},
         {2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 1, 0, 0, 0, 'b', 0, 0, 0}},
        {"empty buffer keeps its place",
         {{kEmpty, 0}, {"z", 1}},
         {2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'z', 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WipedBuffer list;
        ASSERT_TRUE(jpk_pack_buffers(c.buffers, &list));
        EXPECT_EQ(Bytes(list.data(), list.end()), c.expected);
    }
}

TEST(PackedBufferListTest, LengthIsLittleEndian) {
    Bytes big(0x0102, 'x');
    WipedBuffer list;
    ASSERT_TRUE(jpk_pack_buffers({{big.data(), big.size()}}, &list));
    // 0x0102 bytes are padded to 0x0104, after a 4-byte count and a 4-byte length.
    ASSERT_EQ(list.size(), 4 + 4 + 0x0104u);
    EXPECT_EQ(Bytes(list.data() + 4, list.data() + 8), (Bytes{0x02, 0x01, 0, 0}));
}

} // namespace
} // namespace lockvaultd
