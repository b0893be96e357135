#include "platform/svcmgr/MessageReader.h"

#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

namespace platform::svcmgr {
namespace {

Data frameOf(const Data& body) {
    const auto n = uint32_t(body.size());
    Data out;
    out.reserve(4 + body.size());
    for (int shift : {24, 16, 8, 0})
        out.push_back(uint8_t(n >> shift));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(MessageReaderTest, ReassemblesMessagesSplitAnywhere) {
    Data stream = *encodeMessage({{"op", "list"}, {"seq", 1}});
    Data second = *encodeMessage({{"op", "fire"}, {"name", "x"}});
    stream.insert(stream.end(), second.begin(), second.end());
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        MessageReader reader;
        std::vector<Dictionary> got;
        auto drain = [&] {
            for (;;) {
                auto m = reader.next();
                ASSERT_TRUE(m.ok());
                if (!*m)
                    return;
                got.push_back(**m);
            }
        };
        reader.append({stream.data(), cut});
        drain();
        reader.append({stream.data() + cut, stream.size() - cut});
        drain();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].at("op").asString(), "list");
        EXPECT_EQ(got[1].at("name").asString(), "x");
    }
}

TEST(MessageReaderTest, RefusesBrokenFrames) {
    struct Case {
        const char* name;
        Data bytes;
    };
    const Case cases[] = {
        {"empty body", Data{0, 0, 0, 0}},
        {"over the bound", Data{0x7f, 0, 0, 0}},
        {"not a property list", frameOf(Data{'h', 'e', 'l', 'l', 'o'})},
        {"not a dictionary", frameOf(*writeBinaryPropertyList(Value(Array{1, 2})))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageReader reader;
        reader.append(c.bytes);
        EXPECT_FALSE(reader.next().ok());
    }
}

} // namespace
} // namespace platform::svcmgr
