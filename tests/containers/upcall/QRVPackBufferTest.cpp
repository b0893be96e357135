// The pack-buffer codec: item layout, growth, and reads that never leave the buffer.
#include "containers/upcall/QRVPackBuffer.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Lets unique_ptr own a buffer, so a test that returns early from a failed ASSERT still releases
// it. unique_ptr does not call the deleter on null.
struct Free {
    void operator()(sb_packbuff* pb) const { sb_packbuff_free(pb); }
};
using PackBuffer = std::unique_ptr<sb_packbuff, Free>;

// Copies the bytes out, so the result stays valid once the buffer grows or is freed. The size
// includes the end item: a buffer with nothing packed gives 8 bytes, not 0.
std::vector<uint8_t> bytesOf(const sb_packbuff* pb) {
    const auto* bytes = static_cast<const uint8_t*>(sb_packbuff_get_bytes(pb));
    return std::vector<uint8_t>(bytes, bytes + sb_packbuff_get_size(pb));
}

// An item header as the layout puts it: type, value type, value or length.
std::vector<uint8_t> header(uint16_t type, uint16_t valueType, uint32_t value) {
    // Fields are copied in host byte order. On a little-endian machine header(2, 7, 5) gives 02 00
    // 07 00 05 00 00 00.
    std::vector<uint8_t> h(8);
    std::memcpy(h.data(), &type, 2);
    std::memcpy(h.data() + 2, &valueType, 2);
    std::memcpy(h.data() + 4, &value, 4);
    return h;
}

std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(QRVPackBufferTest, StringItemIsPaddedAndFollowedByTheEndItem) {
    PackBuffer pb(sb_packbuff_new(0));
    ASSERT_TRUE(pb);
    EXPECT_EQ(pb->block_size, 256u);
    // The end item is there before anything is packed, and its 8 bytes count in the size.
    EXPECT_EQ(sb_packbuff_get_size(pb.get()), 8u);
    ASSERT_EQ(sb_packbuff_pack_string(pb.get(), 7, "abcd", 4), 0);
    // 8 bytes of header, 5 of text with its zero padded to 8, and 8 of end item make 24.
    EXPECT_EQ(sb_packbuff_get_size(pb.get()), 24u);
    const std::vector<uint8_t> data{'a', 'b', 'c', 'd', 0, 0, 0, 0};
    // The stored length is 5 because it counts the terminating zero, while unpacking below reports
    // 4.
    EXPECT_EQ(bytesOf(pb.get()), joined({header(2, 7, 5), data, header(0, 0, 0)}));

    // Reading starts at the cursor, so it is put back on the first item before the same buffer is
    // read.
    pb->item = pb->item_buffer;
    uint16_t valueType = 0;
    ASSERT_TRUE(sb_packbuff_get_item_value_type(pb.get(), &valueType));
    EXPECT_EQ(valueType, 7);
    uint32_t length = 0;
    // Starts at -1 so that a call which leaves the error unset cannot pass for one that reported
    // 0.
    int error = -1;
    const char* string = sb_packbuff_unpack_string(pb.get(), &length, &error);
    ASSERT_EQ(error, 0);
    EXPECT_STREQ(string, "abcd");
    EXPECT_EQ(length, 4u);
    // Now on the end item.
    EXPECT_FALSE(sb_packbuff_get_item_value_type(pb.get(), &valueType));
    // The end item is neither a string nor something to step over: both calls give 22 (EINVAL), so
    // a reader cannot walk past it.
    EXPECT_EQ(sb_packbuff_unpack_string(pb.get(), &length, &error), nullptr);
    EXPECT_EQ(error, 22);
    EXPECT_EQ(sb_packbuff_skip_item(pb.get()), 22);
}

TEST(QRVPackBufferTest, PackingRefusals) {
    PackBuffer pb(sb_packbuff_new(64));
    // With length 3 the byte at index 3 is 'd', and a string must have its zero exactly there.
    EXPECT_EQ(sb_packbuff_pack_string(pb.get(), 1, "abcd", 3), 22) << "no zero at length";
    // One more byte for the zero would wrap this length to 0.
    EXPECT_EQ(sb_packbuff_pack_string(pb.get(), 1, "abcd", UINT32_MAX), 22);
    EXPECT_EQ(sb_packbuff_pack_item(pb.get(), 9, 1, 0, nullptr, 0), 22) << "unknown type";
    // Rounding 0xFFFFFFF9 up to a multiple of 8 gives 0x100000000, which is 0 in 32 bits. The
    // source holds two bytes, so the refusal must come before the copy.
    EXPECT_EQ(sb_packbuff_pack_bytes(pb.get(), 1, "x", 0xFFFFFFF9), 34) << "pad overflows";
    EXPECT_EQ(sb_packbuff_get_size(pb.get()), 8u) << "nothing appended";

    // Memory of the caller's does not grow.
    uint8_t memory[16];
    // The flag false wraps the memory as room to write in. DEALLOC_NONE leaves the array to the
    // stack, which must outlive the wrapper; it does, being declared first.
    PackBuffer fixed(sb_packbuff_init_with_buffer_and_tag(memory, sizeof(memory), false,
                                                          SB_PACKBUFF_DEALLOC_NONE));
    ASSERT_TRUE(fixed);
    // The end item takes 8 of the 16 bytes and leaves 8, but this string needs 16: its header and
    // its padded text.
    EXPECT_EQ(sb_packbuff_pack_string(fixed.get(), 1, "abcd", 4), 45);
    EXPECT_EQ(sb_packbuff_pack_uint32(fixed.get(), 1, 5), 0) << "an 8-byte item still fits";
    // A number lives in its header, so the item before took the last 8 bytes. This one is refused
    // and the size stays 16.
    EXPECT_EQ(sb_packbuff_pack_uint32(fixed.get(), 1, 6), 45);
    EXPECT_EQ(sb_packbuff_get_size(fixed.get()), 16u);
}

TEST(QRVPackBufferTest, GrowingBufferRoundTripsEveryKind) {
    // Starts with room for 16 bytes and ends with 176, so packing must move to more memory on the
    // way.
    PackBuffer pb(sb_packbuff_new(16));
    const std::string big(100, 'x');
    // The zero in the middle would cut the value short if bytes were handled as a string.
    const uint8_t raw[3] = {1, 0, 2};
    ASSERT_EQ(sb_packbuff_pack_uint32(pb.get(), 3, 501), 0);
    ASSERT_EQ(sb_packbuff_pack_string(pb.get(), 0, big.c_str(), uint32_t(big.size())), 0);
    ASSERT_EQ(sb_packbuff_pack_bytes(pb.get(), 9, raw, sizeof(raw)), 0);
    ASSERT_EQ(sb_packbuff_pack_key_with_string_value(pb.get(), 3, "group", 4, "/path"), 0);
    // In order: end item 8, number 8, string 8 + 104 (101 padded), bytes 8 + 8 (3 padded), then
    // key and value at 8 + 8 each (6 padded). Together 176.
    EXPECT_EQ(sb_packbuff_get_size(pb.get()), 8u + 8 + 112 + 16 + 16 + 16);
    EXPECT_GE(pb->bytes_allocated, sb_packbuff_get_size(pb.get()));
    EXPECT_EQ(pb->bytes_remaining, pb->bytes_allocated - pb->bytes_used);

    // Read back from a copy wrapped as contents.
    std::vector<uint8_t> copy = bytesOf(pb.get());
    PackBuffer in(sb_packbuff_init_with_buffer(copy.data(), uint32_t(copy.size()), true,
                                               SB_PACKBUFF_DEALLOC_NONE));
    int error = -1;
    // A successful unpack moves the cursor to the next item, so these reads must follow the order
    // of packing.
    EXPECT_EQ(sb_packbuff_unpack_uint32(in.get(), &error), 501u);
    EXPECT_EQ(error, 0);
    uint32_t length = 0;
    EXPECT_EQ(sb_packbuff_unpack_string(in.get(), &length, &error), big);
    EXPECT_EQ(length, big.size());
    const void* bytes = sb_packbuff_unpack_bytes(in.get(), &length, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(std::memcmp(bytes, raw, sizeof(raw)), 0);
    EXPECT_EQ(length, 3u);
    const char* key = nullptr;
    const char* value = nullptr;
    uint16_t valueType = 0;
    // Key and value are two string items read by one call. The value type reported is the value's
    // 4, not the key's 3.
    ASSERT_EQ(sb_packbuff_unpack_key_with_string_value(in.get(), &key, &valueType, &value, &length),
              0);
    EXPECT_STREQ(key, "group");
    EXPECT_EQ(valueType, 4);
    EXPECT_STREQ(value, "/path");
    EXPECT_FALSE(sb_packbuff_get_item_value_type(in.get(), &valueType));
}

// The error of reading the cursor's item as the type.
int unpackAs(sb_packbuff* pb, uint16_t type) {
    // The -1 shows up as a mismatch if the unpack call sets no error. A type other than string or
    // bytes is read as a number.
    int error = -1;
    uint32_t length = 0;
    if (type == SB_PACKBUFF_ITEM_STRING)
        sb_packbuff_unpack_string(pb, &length, &error);
    else if (type == SB_PACKBUFF_ITEM_BYTES)
        sb_packbuff_unpack_bytes(pb, &length, &error);
    else
        sb_packbuff_unpack_uint32(pb, &error);
    return error;
}

// Buffers from outside: every read checks the header and the data lie inside first.
TEST(QRVPackBufferTest, MalformedItemsAreRefusedWithoutReadingPastTheBuffer) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint16_t askedType;
        // Unpacking judges the type and content as well, while skipping needs only a known type
        // and a sound length. That is why some rows have 22 here and 0 for the skip.
        int unpackError;
        int skipError;
    };
    const std::vector<uint8_t> abcNoZero{'a', 'b', 'c', 'd', 'e', 0, 0, 0};
    // A length of 64 runs past the 8 bytes left after the header. 0xFFFFFFFD padded to 8 wraps to
    // 0 and would look as if it fitted. The lone 8-byte item ends exactly where the buffer does,
    // with no end item after it, and is refused with 34 too.
    const Case cases[] = {
        {"a string whose last byte is not zero",
         joined({header(2, 0, 5), abcNoZero, header(0, 0, 0)}), SB_PACKBUFF_ITEM_STRING, 22, 0},
        {"an empty string", joined({header(2, 0, 0), header(0, 0, 0)}), SB_PACKBUFF_ITEM_STRING, 22,
         0},
        {"a length past the end", joined({header(2, 0, 64), header(0, 0, 0)}),
         SB_PACKBUFF_ITEM_STRING, 34, 34},
        {"a length that wraps when padded", joined({header(3, 0, 0xFFFFFFFD), header(0, 0, 0)}),
         SB_PACKBUFF_ITEM_BYTES, 34, 34},
        {"a header cut short", std::vector<uint8_t>{1, 0, 0, 0, 5, 0, 0}, SB_PACKBUFF_ITEM_UINT32,
         34, 34},
        {"an item that fills the buffer to its last byte", header(1, 0, 5), SB_PACKBUFF_ITEM_UINT32,
         34, 34},
        {"an unknown item type", joined({header(7, 0, 0), header(0, 0, 0)}),
         SB_PACKBUFF_ITEM_UINT32, 22, 22},
        {"another type than asked", joined({header(1, 0, 5), header(0, 0, 0)}),
         SB_PACKBUFF_ITEM_STRING, 22, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly the bytes given, so that a read past them is one past the allocation.
        auto memory = std::make_unique<uint8_t[]>(c.bytes.size());
        std::memcpy(memory.get(), c.bytes.data(), c.bytes.size());
        PackBuffer pb(sb_packbuff_init_with_buffer(memory.get(), uint32_t(c.bytes.size()), true,
                                                   SB_PACKBUFF_DEALLOC_NONE));
        ASSERT_TRUE(pb);
        EXPECT_EQ(unpackAs(pb.get(), c.askedType), c.unpackError);
        // Checked before the skip below, which has to look at the same item and would move the
        // cursor when it succeeds.
        EXPECT_EQ(pb->item, pb->item_buffer) << "the cursor stays on a refusal";
        EXPECT_EQ(sb_packbuff_skip_item(pb.get()), c.skipError);
    }
}

TEST(QRVPackBufferTest, VirtualMemoryBufferIsFreedAsARegion) {
    void* region = nullptr;
    ASSERT_EQ(sb_vmem_allocate(&region, 4096), 0);
    // Held as a raw pointer because freeing it is the step under test. The VMEM tag tells
    // sb_packbuff_free to give the region back, so the test does not deallocate it itself.
    sb_packbuff* pb =
        sb_packbuff_init_with_buffer_and_tag(region, 4096, false, SB_PACKBUFF_DEALLOC_VMEM);
    ASSERT_TRUE(pb);
    EXPECT_EQ(sb_packbuff_pack_uint32(pb, 0, 1), 0);
    sb_packbuff_free(pb);
    EXPECT_EQ(sb_vmem_deallocate(nullptr, 0), EINVAL);
}

} // namespace
