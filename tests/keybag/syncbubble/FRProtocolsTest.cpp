// The typed sync-bubble protocols put on the wire exactly what the bubble daemon was built
// against: these rows are the old hand-written tables.
#include "keybag/syncbubble/FRFrothd.h"
#include "keybag/syncbubble/FRLockvaultd.h"
#include "platform/tube/Interface.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lockvaultd {
namespace {

using platform::tube::ArgType;
using platform::tube::Param;

struct WireMethod {
    const char* selector;
    std::vector<Param> arguments;
    bool hasReply;
    std::vector<Param> reply;
};

void expectWire(const platform::tube::Interface& interface, const char* name,
                const std::vector<WireMethod>& wire) {
    EXPECT_EQ(interface.name(), name);
    ASSERT_EQ(interface.methods().size(), wire.size());
    auto same = [](const std::vector<Param>& a, const std::vector<Param>& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].type != b[i].type || a[i].nullable != b[i].nullable)
                return false;
        return true;
    };
    for (const WireMethod& m : wire) {
        SCOPED_TRACE(m.selector);
        const platform::tube::Method* built = interface.find(m.selector);
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->hasReply, m.hasReply);
        EXPECT_TRUE(same(built->arguments, m.arguments));
        EXPECT_TRUE(same(built->reply, m.reply));
    }
}

TEST(FRProtocolsTest, TheTypedProtocolsAreTheOldWireTables) {
    const Param kInteger{ArgType::Integer};
    expectWire(
        *FRLockvaultdInterface(), "FRLockvaultd",
        {
            {"fetchBootstrapServiceNameswithPID:WithUID:WithCompletionHandler:",
             {kInteger, kInteger},
             true,
             {Param(ArgType::Array, true)}},
            {"removeBootstrapServiceName:withPID:WithUID:",
             {Param(ArgType::String), kInteger, kInteger},
             false,
             {}},
            {"StopBubbleWithPID:WithUID:WithStatus:", {kInteger, kInteger, kInteger}, false, {}},
        });
    expectWire(*FRFrothdInterface(), "FRFrothd", {{"bubbleShouldPop", {}, false, {}}});
}

} // namespace
} // namespace lockvaultd
