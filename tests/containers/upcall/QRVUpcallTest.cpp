// The kernel upcall answered in this process: message checks, request keys, containers made.
#include "containers/upcall/QRVUpcall.h"

#include "containers/codesigning/QRVCodeSigningEntry.h"
#include "containers/codesigning/QRVCodeSigningMapping.h"
#include "containers/upcall/QRVPackBuffer.h"
#include "containers/upcall/QRVUpcallRequest.h"
#include "tests/containers/storage/StorageFixture.h"

#include <cstring>

namespace {

using crated::QRVUpcallReplyMessage;
using crated::QRVUpcallRequestMessage;

// Releases the buffer when its unique_ptr goes, so the helpers below can return copied bytes
// without a cleanup step.
struct Free {
    void operator()(sb_packbuff* pb) const { sb_packbuff_free(pb); }
};

// A request item: a string or a number under a value type.
struct Item {
    // The string decides the kind: when it is set the item is packed as text and the number is
    // ignored.
    uint16_t valueType;
    std::optional<std::string> string;
    uint32_t number = 0;
};

// Packs the items in the order given. An empty list still gives 8 bytes, the end item, which is a
// valid request. EXPECT is used because ASSERT cannot return from a function with a result.
std::vector<uint8_t> packed(const std::vector<Item>& items) {
    std::unique_ptr<sb_packbuff, Free> pb(sb_packbuff_new(64));
    for (const Item& item : items) {
        if (item.string)
            EXPECT_EQ(sb_packbuff_pack_string(pb.get(), item.valueType, item.string->c_str(),
                                              uint32_t(item.string->size())),
                      0);
        else
            EXPECT_EQ(sb_packbuff_pack_uint32(pb.get(), item.valueType, item.number), 0);
    }
    const auto* bytes = static_cast<const uint8_t*>(sb_packbuff_get_bytes(pb.get()));
    return std::vector<uint8_t>(bytes, bytes + sb_packbuff_get_size(pb.get()));
}

// Overwrites four bytes in host order without a bounds check: offset + 4 must lie within bytes.
void putWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
}

// The message as the transport hands it over, from the sender with pid.
QRVUpcallRequestMessage message(std::vector<uint8_t> data, uint32_t pid = 0) {
    QRVUpcallRequestMessage request;
    // The size is read here, before data is moved away below. The 0x707 is looked for again at
    // offset 8 of the reply.
    request.header = crated::QRVUpcallMakeRequestHeader(0x707, uint32_t(data.size()));
    // Grows the 52-byte header by a zeroed trailer: its format word is at 52, its size at 56.
    request.header.resize(crated::kQRVUpcallMessageWithTrailerSize, 0);
    putWord(request.header, 56, uint32_t(crated::kQRVUpcallTrailerSize));
    // The pid is the sixth word of the token, hence + 20. Pid 0 is the kernel; the tests change
    // this word to be refused.
    putWord(request.header, crated::kQRVUpcallAuditTokenOffset + 20, pid);
    request.outOfLine = std::move(data);
    return request;
}

// An error reply has a fixed size and carries its code at offset 32. A reply with items has
// another size and fails the check here.
int32_t returnCode(const QRVUpcallReplyMessage& reply) {
    EXPECT_EQ(reply.header.size(), crated::kQRVUpcallErrorReplySize);
    return int32_t(crated::QRVUpcallReadWord(reply.header, 32));
}

// The reply's items in order: value type and text (numbers as decimal text).
std::vector<std::pair<uint16_t, std::string>> itemsOf(std::vector<uint8_t> data) {
    std::vector<std::pair<uint16_t, std::string>> items;
    // The buffer reads from data, taken by value so that it lives until the function returns.
    std::unique_ptr<sb_packbuff, Free> pb(sb_packbuff_init_with_buffer(
        data.data(), uint32_t(data.size()), true, SB_PACKBUFF_DEALLOC_NONE));
    uint16_t type = 0;
    // Stops at the end item, which has no value type to give. Value type 0 is read as a number and
    // the others as strings.
    while (pb && sb_packbuff_get_item_value_type(pb.get(), &type)) {
        int error = 0;
        if (type == 0) {
            items.emplace_back(type, std::to_string(sb_packbuff_unpack_uint32(pb.get(), &error)));
        } else {
            const char* text = sb_packbuff_unpack_string(pb.get(), nullptr, &error);
            items.emplace_back(type, text ? text : "");
        }
        // A refused read leaves the cursor where it was, so without this break the loop would
        // never end.
        if (error != 0)
            break;
    }
    return items;
}

class QRVUpcallTest : public storagetest::StorageFixture {
protected:
    void SetUp() override {
        StorageFixture::SetUp();
        // A skip in the base set-up returns only from that function, so it has to be looked at
        // again here.
        if (IsSkipped())
            return;
        // The mapping is shared by the whole process. Without the reset, one used by an earlier
        // test would answer for this test's device.
        crated::QRVCodeSigningMapping::resetSharedInstanceForTesting();
    }
};

TEST_F(QRVUpcallTest, MalformedMessagesGetTheirReturnCodes) {
    struct Case {
        const char* name;
        size_t offset; // the word or byte changed
        uint32_t value;
        bool byte;
        int32_t code;
    };
    // Each row spoils one field of an otherwise good message. 0x13 lacks the top bit; the
    // descriptor type is a single byte at 39, written alone to keep its neighbours; a count of 3
    // disagrees with the 8 bytes an empty request packs to.
    const Case cases[] = {
        {"no complex bit", 0, 0x13, false, -304},
        {"a message size other than 52", 4, 56, false, -304},
        {"two descriptors", 24, 2, false, -304},
        {"a descriptor of another type", 39, 2, true, -300},
        {"a data count unlike the size", 48, 3, false, -300},
        {"a trailer of another format", 52, 1, false, -309},
        {"a trailer too short for the token", 56, 16, false, -309},
        {"a sender that is not the kernel", crated::kQRVUpcallAuditTokenOffset + 20, 4242, false,
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QRVUpcallRequestMessage request = message(packed({}));
        if (c.byte)
            request.header[c.offset] = uint8_t(c.value);
        else
            putWord(request.header, c.offset, c.value);
        QRVUpcallReplyMessage reply;
        // True even for a refused message, because there is a reply to send: the one holding the
        // error code.
        EXPECT_TRUE(crated::demux_server(request, &reply));
        EXPECT_EQ(returnCode(reply), c.code);
        // The reply's id is the request's 322514900 plus 100, also on a refusal.
        EXPECT_EQ(crated::QRVUpcallReadWord(reply.header, 20), 322515000u);
        EXPECT_EQ(crated::QRVUpcallReadWord(reply.header, 8), 0x707u);
    }

    // One past the served id: demux_server returns false but still fills in a reply with -303. An
    // id far from it, below, gets no reply at all.
    QRVUpcallRequestMessage unserved = message(packed({}));
    putWord(unserved.header, 20, 322514901);
    QRVUpcallReplyMessage reply;
    EXPECT_FALSE(crated::demux_server(unserved, &reply));
    EXPECT_EQ(returnCode(reply), -303);

    QRVUpcallRequestMessage foreign = message(packed({}));
    putWord(foreign.header, 20, 1234);
    QRVUpcallReplyMessage untouched;
    EXPECT_FALSE(crated::demux_server(foreign, &untouched));
    EXPECT_TRUE(untouched.header.empty());
}

TEST_F(QRVUpcallTest, RequestsThatCannotBeReadGetTheirReturnCodes) {
    std::vector<uint8_t> badString = packed({{0, std::string("abcd")}});
    // The text starts after the 8-byte header and "abcd" takes four bytes, so its zero is at 12.
    // The length still says 5, so only the terminator is wrong.
    badString[8 + 4] = 'e'; // the terminating zero
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int32_t code;
    };
    // Only the unknown value type gives 4. A known one whose item is damaged or of the wrong kind
    // gives 5.
    const Case cases[] = {
        {"an unknown value type", packed({{9, std::nullopt, 1}}), 4},
        {"a string without its zero", badString, 5},
        {"a persona that is no number", packed({{3, std::string("501")}}), 5},
        {"a container type that is no number", packed({{5, std::string("1")}}), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QRVUpcallReplyMessage reply;
        EXPECT_TRUE(crated::demux_server(message(c.data), &reply));
        EXPECT_EQ(returnCode(reply), c.code);
    }
}

TEST_F(QRVUpcallTest, EmptyRequestGetsRootsHomeAndStatus) {
    QRVUpcallReplyMessage reply;
    ASSERT_TRUE(crated::demux_server(message(packed({})), &reply));
    ASSERT_EQ(reply.header.size(), crated::kQRVUpcallMessageSize);
    // The bit marks a message with out-of-line data; the word at 48 must then equal the size of
    // that data.
    EXPECT_EQ(crated::QRVUpcallReadWord(reply.header, 0) & crated::kQRVUpcallComplexBit,
              crated::kQRVUpcallComplexBit);
    EXPECT_EQ(crated::QRVUpcallReadWord(reply.header, 20), 322515000u);
    EXPECT_EQ(crated::QRVUpcallReadWord(reply.header, 48), reply.outOfLine.size());
    const auto items = itemsOf(reply.outOfLine);
    // Even with nothing asked for, the reply has root's home under 100 and the closing status 1
    // under 0.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].first, 100);
    EXPECT_EQ(items[0].second, at("/private/var/root"));
    EXPECT_EQ(items[1], std::make_pair(uint16_t(0), std::string("1")));
}

TEST_F(QRVUpcallTest, NewPluginProcessGetsItsContainersMade) {
    // Stored as an app, started as a plug-in.
    ASSERT_EQ(crated::QRVCodeSigningMapping::sharedInstance().processCodeSigningInfo(
                  platform::Value(platform::Dictionary{{crated::kQRVCodeSigningEntitlementsKey,
                                                        platform::Value(platform::Dictionary{})}}),
                  platform::Value("com.example.x"),
                  platform::Value(platform::Dictionary{
                      {crated::kQRVOptionDataContainerClass, platform::Value(uint64_t(2))}})),
              1u);
    // The items are the identifier (0), the persona (3), the container type (5) and a group (4).
    // The type 1 sent here differs from the class 2 stored above.
    QRVUpcallReplyMessage reply;
    ASSERT_TRUE(crated::demux_server(message(packed({{0, std::string("com.example.x")},
                                                     {3, std::nullopt, 501},
                                                     {5, std::nullopt, 1},
                                                     {4, std::string("group.com.example.g")}})),
                                     &reply));
    ASSERT_EQ(reply.header.size(), crated::kQRVUpcallMessageSize);
    const auto items = itemsOf(reply.outOfLine);
    std::vector<uint16_t> types;
    for (const auto& item : items)
        types.push_back(item.first);
    // The reply has its own order, whatever the order of the request: root's home, the data
    // container, its tmp, the group's name and path, and the status last.
    EXPECT_EQ(types, (std::vector<uint16_t>{100, 1, 2, 3, 4, 0}));
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[5].second, "1");
    // The container type in the request decides the class, not the stored one: with class 2 the
    // path would not be under AddonKitPlugin.
    EXPECT_NE(items[1].second.find("/Containers/Data/AddonKitPlugin/"), std::string::npos)
        << items[1].second;
    EXPECT_EQ(items[2].second, items[1].second + "/tmp");
    EXPECT_EQ(items[3].second, "group.com.example.g");
    EXPECT_TRUE(std::filesystem::is_directory(items[1].second));
    EXPECT_TRUE(std::filesystem::is_directory(items[4].second));
    platform::Error error;
    // The cache must hold the container under the plug-in class for the same user, and at the path
    // the kernel was given.
    auto record = crated::QRVContainerCache::sharedInstance().containerForUser(
        501, crated::kQRVContainerClassDataAddonKitPlugin, "com.example.x", false, &error);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->url().path(), items[1].second);
}

} // namespace
