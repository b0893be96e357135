#include "platform/notify/FrameReader.h"

#include "platform/foundation/PropertyList.h"
#include "tests/platform/notify/NotifyTestSupport.h"

#include <gtest/gtest.h>

using namespace platform;
using platform::notify::encodeFrame;
using platform::notify::FrameReader;
using platform::notify::kMaxFrameBodyBytes;

static Data plist(const Value& v) {
    return writeBinaryPropertyList(v).value();
}

TEST(FrameReader, MessagesSurviveAnySplitOfTheStream) {
    Dictionary first{{"op", "post"}, {"name", "a.b"}, {"userInfo", Dictionary{{"k", 1}}}};
    Dictionary second{{"op", "set"}, {"state", uint64_t(UINT64_MAX)}};
    Data stream = encodeFrame(first).value();
    Data more = encodeFrame(second).value();
    stream.insert(stream.end(), more.begin(), more.end());

    FrameReader reader;
    std::vector<Dictionary> got;
    for (uint8_t byte : stream) {
        reader.append({&byte, 1});
        auto m = reader.next();
        ASSERT_TRUE(m.ok());
        if (*m)
            got.push_back(**m);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(Value(got[0]), Value(first));
    EXPECT_EQ(got[1].at("state").asUInt(), UINT64_MAX);
    EXPECT_EQ(reader.buffered(), 0u);
}

TEST(FrameReader, RejectsWhatIsNotOneOfOurFrames) {
    Value deep = Dictionary{};
    for (int i = 0; i < 40; ++i)
        deep = Array{deep};
    struct Case {
        const char* name;
        Data bytes;
    } cases[] = {
        {"empty body", {0, 0, 0, 0}},
        {"length over the bound", {0x7f, 0xff, 0xff, 0xff, 'b', 'p'}},
        {"body is no property list", notifytest::rawFrame({'h', 'e', 'l', 'l', 'o'})},
        {"body is an array", notifytest::rawFrame(plist(Array{1, 2}))},
        {"nesting deeper than the bound", notifytest::rawFrame(plist(Dictionary{{"x", deep}}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameReader reader;
        reader.append(c.bytes);
        EXPECT_FALSE(reader.next().ok());
    }
}

TEST(FrameReader, RefusesToEncodeAnOversizedMessage) {
    Dictionary big{{"userInfo", Dictionary{{"blob", Data(kMaxFrameBodyBytes + 1)}}}};
    EXPECT_FALSE(encodeFrame(big).ok());
}
