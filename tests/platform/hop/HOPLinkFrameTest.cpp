/*
 * Sends link frames of several kinds through the encoder and back through the decoder, then checks
 * what each side refuses. Bodies for the round trip go through encodeLinkFrame, which takes the
 * kind separately and puts a length in front. Bad bodies go through plist instead, which skips the
 * encoder's checks, so they reach the decoder as they are and must name their kind under "K"
 * themselves.
 */
#include "platform/hop/HOPLinkFrame.h"

#include "platform/foundation/PropertyList.h"
#include "platform/hop/HOPConstants.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;
using namespace platform::hop;

// A hello needs a well-formed UUID as its id: "../../etc" and "x" are both refused below.
const char* kPairing = "6F1C2B1E-9A55-4E0B-8D3A-0C4A3C9E7B21";

Data plist(const Value& v) {
    auto bytes = writeBinaryPropertyList(v);
    EXPECT_TRUE(bytes.ok());
    return *bytes;
}

// This must stay a valid send. The refusal cases built on it change one field each, and if the
// base were bad they would be refused for the wrong reason.
Dictionary goodSend() {
    return Dictionary{{"K", "send"},
                      {"ident", "a"},
                      {"svc", "com.velbin.x"},
                      {"type", "message"},
                      {"payload", Dictionary{{"k", 1}}},
                      {"prio", 200}};
}

TEST(HOPLinkFrame, EncodedFramesDecodeToTheirKindAndFields) {
    struct Case {
        HOPFrameKind kind;
        Dictionary body;
    };
    const Case cases[] = {
        {HOPFrameKind::Hello, {{"id", kPairing}, {"name", "P"}, {"props", Dictionary{}}}},
        {HOPFrameKind::Hello, {{"id", kPairing}}}, // no name: the pairing keeps its own
        {HOPFrameKind::Switch, {{"id", kPairing}}},
        {HOPFrameKind::Unpair, {{"id", kPairing}}},
        {HOPFrameKind::Send,
         {{"ident", "a"},
          {"svc", "s"},
          {"type", "data"},
          {"payload", Data{1, 2}},
          {"prio", 300},
          {"inresp", "b"}}},
        {HOPFrameKind::Ack, {{"ident", "a"}, {"ok", false}, {"code", 23}}},
        {HOPFrameKind::Resource,
         {{"ident", "r"},
          {"svc", "s"},
          {"size", 3},
          {"meta", Dictionary{{"n", "f"}}},
          {"prio", 100}}},
        {HOPFrameKind::Chunk, {{"ident", "r"}, {"data", Data{1, 2, 3}}}},
        {HOPFrameKind::Stream, {{"name", "S"}}},
        {HOPFrameKind::Attach, {{"id", kPairing}, {"name", "S"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kindName(c.kind));
        auto bytes = encodeLinkFrame(c.kind, c.body);
        ASSERT_TRUE(bytes.ok()) << bytes.error().description();
        // The length is big-endian and counts the payload without its own four bytes: 00 00 01 02
        // means 258 in a buffer of 262. The casts come before the shifts because a byte promotes
        // to a signed int, which a top byte of 0x80 or more would overflow at 24 bits.
        uint32_t n = uint32_t((*bytes)[0]) << 24 | uint32_t((*bytes)[1]) << 16 |
                     uint32_t((*bytes)[2]) << 8 | (*bytes)[3];
        ASSERT_EQ(n + 4, bytes->size());
        auto frame = decodeLinkFrame(std::span(*bytes).subspan(4));
        ASSERT_TRUE(frame.ok()) << frame.error().description();
        EXPECT_EQ(frame->kind, c.kind);
        // The comparison goes from the body to the frame, so the decoded frame may hold further
        // fields.
        for (const auto& [key, value] : c.body)
            EXPECT_EQ(*frame->find(key.c_str()), value) << key;
    }
}

TEST(HOPLinkFrame, BadPayloadsAreRefused) {
    // Replaces a field goodSend has, such as "prio", or adds one it lacks, such as "opts".
    auto with = [](const char* key, Value v) {
        Dictionary d = goodSend();
        d[key] = std::move(v);
        return plist(d);
    };
    // The key must be one that goodSend holds, since erase is given whatever find returns.
    auto without = [](const char* key) {
        Dictionary d = goodSend();
        d.erase(d.find(key));
        return plist(d);
    };
    struct Case {
        const char* name;
        Data bytes;
    };
    // INT64_MAX is cast to unsigned before 1 is added, as the sum would overflow a signed integer.
    // The result, 2^63, reads back as INT64_MIN when taken as signed, and UINT64_MAX reads back as
    // -1. A payload must also suit its type: Data is accepted for "data" in the round trip above
    // but refused for "message" here.
    const Case cases[] = {
        {"not a property list", Data{'n', 'o', 'p', 'e'}},
        {"xml, not binary", *writeXmlPropertyList(Value(goodSend()))},
        {"not a dictionary", plist(Array{1, 2})},
        {"no kind", plist(Dictionary{{"ident", "a"}})},
        {"unknown kind", with("K", "teleport")},
        {"kind not a string", with("K", 3)},
        {"identifier missing", without("ident")},
        {"priority a string", with("prio", "high")},
        {"options not a dictionary", with("opts", Array{})},
        {"message payload is data", with("payload", Data{1})},
        {"unknown payload type", with("type", "resource")},
        {"hello with a pairing id that is no UUID",
         plist(Dictionary{{"K", "hello"}, {"id", "../../etc"}, {"name", "P"}})},
        {"ack without a result", plist(Dictionary{{"K", "ack"}, {"ident", "a"}})},
        {"resource of negative size",
         plist(Dictionary{
             {"K", "resource"}, {"ident", "r"}, {"svc", "s"}, {"size", -1}, {"prio", 100}})},
        {"resource of a size unsigned past the signed range",
         plist(Dictionary{{"K", "resource"},
                          {"ident", "r"},
                          {"svc", "s"},
                          {"size", uint64_t(INT64_MAX) + 1},
                          {"prio", 100}})},
        // What the far end reads back as a negative number.
        {"send priority unsigned past the signed range", with("prio", uint64_t(INT64_MAX) + 1)},
        {"protobuf type unsigned past the signed range", with("ptype", UINT64_MAX)},
        {"ack code unsigned past the signed range",
         plist(Dictionary{{"K", "ack"}, {"ident", "a"}, {"ok", false}, {"code", UINT64_MAX}})},
        {"refusal code unsigned past the signed range",
         plist(Dictionary{{"K", "refused"}, {"code", uint64_t(INT64_MAX) + 1}, {"why", "w"}})},
        {"resource priority unsigned past the signed range",
         plist(Dictionary{{"K", "resource"},
                          {"ident", "r"},
                          {"svc", "s"},
                          {"size", 3},
                          {"prio", uint64_t(INT64_MAX) + 1}})},
        {"attach without a name", plist(Dictionary{{"K", "attach"}, {"id", kPairing}})},
        {"chunk of text", plist(Dictionary{{"K", "chunk"}, {"ident", "r"}, {"data", "bytes"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decodeLinkFrame(c.bytes).ok());
    }
}

TEST(HOPLinkFrame, OversizeFramesAreRefusedBothWays) {
    // The payload alone is as long as the limit, so the keys and other fields around it take the
    // frame past it.
    Dictionary body{{"ident", "a"},
                    {"svc", "s"},
                    {"type", "data"},
                    {"payload", Data(kHOPMaxFrameBytes, 7)},
                    {"prio", 100}};
    EXPECT_FALSE(encodeLinkFrame(HOPFrameKind::Send, body).ok());
    EXPECT_FALSE(decodeLinkFrame(Data(kHOPMaxFrameBytes + 1, 0)).ok());
}

// The encoder applies field rules the decoder also has, so a bad body fails at the sender: an ack
// without "ok", and a hello whose id is no UUID though its name is present.
TEST(HOPLinkFrame, EncodingChecksTheFieldsToo) {
    EXPECT_FALSE(encodeLinkFrame(HOPFrameKind::Ack, Dictionary{{"ident", "a"}}).ok());
    EXPECT_FALSE(encodeLinkFrame(HOPFrameKind::Hello, Dictionary{{"id", "x"}, {"name", "P"}}).ok());
}

} // namespace
