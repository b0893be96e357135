// Every connectivity message against libprotobuf's code for an equivalent .proto: random
// well-formed encodings of each field table read and write back the same bytes on both sides.
#include "TQDProtoTestSupport.h"

#include <gtest/gtest.h>
#include <random>

namespace connectivity {
namespace {

using platform::protobuf::PBDataWriter;
using platform::protobuf::PBField;
using platform::protobuf::PBFieldType;
using test::Bytes;

// Fields in increasing number, each present or not, in their canonical encoding.
static Bytes randomEncoding(std::span<const PBField> fields, std::mt19937& rng) {
    // Values around the varint length steps: 127 takes one byte, 128 two, 16384 three, and the
    // last two take five.
    static constexpr uint32_t kEdges[] = {0, 1, 127, 128, 16384, 0x7fffffff, 0xffffffff};
    PBDataWriter w;
    // Table order becomes byte order. libprotobuf writes fields by increasing number, so a table
    // in another order would break the byte comparison.
    for (const PBField& f : fields) {
        if (rng() & 1)
            continue;
        switch (f.type) {
        case PBFieldType::Bool:
            w.writeKey(f.number, 0);
            // A 0 is written out too, so both sides must keep a present false and write it back.
            w.writeVarint(rng() & 1);
            break;
        case PBFieldType::Uint32:
            w.writeKey(f.number, 0);
            w.writeVarint(rng() & 1 ? kEdges[rng() % std::size(kEdges)] : rng());
            break;
        default: {
            // Runs of 0 to 299 characters include the empty value and lengths above 127, which
            // need a two-byte length. The text is ASCII, so it is valid UTF-8 for string fields.
            const std::string text =
                rng() & 1 ? std::string(rng() % 300, 'd') : "id-" + std::to_string(rng());
            w.writeKey(f.number, 2);
            w.writeLengthDelimited(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        }
        }
    }
    return w.takeData();
}

// Each type parameter pairs O, this library's class, with T, the libprotobuf class generated for
// the equivalent message.
template <class P> class TQDProtoOracleTest : public ::testing::Test {};
TYPED_TEST_SUITE(TQDProtoOracleTest, test::AllMessages);

TYPED_TEST(TQDProtoOracleTest, BothSidesReadAndWriteTheSameBytes) {
    using Ours = typename TypeParam::O;
    // The fixed seed makes each run draw the same encodings, so a failure can be repeated.
    std::mt19937 rng(6106);
    for (int i = 0; i < 200; ++i) {
        const Bytes bytes = randomEncoding(Ours::fieldTable(), rng);
        SCOPED_TRACE(test::toHex(bytes));
        Ours ours;
        ASSERT_TRUE(test::readInto(ours, bytes));
        typename TypeParam::T theirs;
        ASSERT_TRUE(theirs.ParseFromString(std::string(bytes.begin(), bytes.end())));
        // Both outputs are compared with the input, so they also equal each other.
        EXPECT_EQ(ours.data(), bytes);
        EXPECT_EQ(theirs.SerializeAsString(), std::string(bytes.begin(), bytes.end()));
    }
}

// The same through each side's own setters.
TEST(TQDProtoOracleTest, SettersGiveLibprotobufsBytes) {
    TQDProtoMessageRequest ours;
    ours.setVersion(1);
    // The data ends in a zero byte. The libprotobuf side therefore passes the length 3 explicitly,
    // as the literal alone would stop before it.
    ours.setClientData(Bytes{0x62, 0x70, 0x00});
    ours.setExpectsResponse(true);
    ours.setDictionaryMessage(false);
    ours.setIsInUse(true);
    tqdgolden::MessageRequest theirs;
    theirs.set_version(1);
    theirs.set_client_data(std::string("bp\0", 3));
    theirs.set_expects_response(true);
    theirs.set_dictionary_message(false);
    theirs.set_is_in_use(true);
    const Bytes bytes = ours.data();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), theirs.SerializeAsString());

    platform::tetherlink::TQDProtoUserInfoTransfer transfer;
    transfer.setVersion(1);
    transfer.setTransferIdentifier("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    tqdgolden::UserInfoTransfer theirTransfer;
    theirTransfer.set_version(1);
    theirTransfer.set_transfer_identifier("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    const Bytes transferBytes = transfer.data();
    EXPECT_EQ(std::string(transferBytes.begin(), transferBytes.end()),
              theirTransfer.SerializeAsString());
}

} // namespace
} // namespace connectivity
