// The sandbox's user state as the kernel serves it: malformed requests get an error and
// change nothing.
#include "platform/simkernel/SandboxKernelCalls.h"
#include "platform/simkernel/SimKernelChannel.h"
#include "platform/simkernel/SimKernelProtocol.h"
#include "tests/platform/simkernel/SimKernelTestSupport.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

namespace sk = platform::simkernel;
namespace proto = platform::simkernel::protocol;
using platform::Array;
using platform::Dictionary;
using platform::Value;

class SandboxStateTest : public simkerneltest::SimKernelTest {};

TEST_F(SandboxStateTest, MalformedRequestsAreRefusedAndChangeNothing) {
    // One valid mapping goes in first, so the end of the test can show that no refused request
    // removed or replaced it.
    ASSERT_EQ(sk::sandboxApplyEdits({{501, 1, "com.kept", "/kept"}}), 0);
    // A complete item that would be accepted alone. A row that pairs it with a bad one can
    // therefore fail only because of the other.
    const Dictionary good{{proto::kUid, int64_t(501)},
                          {proto::kType, uint64_t(1)},
                          {proto::kIdentifier, "com.new"},
                          {proto::kPath, "/new"}};
    // Works on a copy of the good item, so an override made for one row doesn't reach the next.
    auto with = [&](const char* key, Value value) {
        Dictionary entry = good;
        entry[key] = std::move(value);
        return Value(entry);
    };
    // Two rows put the valid item before the bad one: a kernel that applied items as it read them
    // would have stored com.new before it met the error. The uid 1 << 40 has 32 zero low bits, so
    // cutting it to 32 bits would turn it into uid 0 instead of an error.
    struct Case {
        const char* name;
        const char* op;
        Value items;
    } cases[] = {
        {"no item array", proto::kOpSandboxSet, Value("items")},
        {"an item that is no dictionary", proto::kOpSandboxSet, Array{Value(good), Value(7)}},
        {"a negative uid", proto::kOpSandboxSet, Array{with(proto::kUid, int64_t(-1))}},
        {"a uid past 32 bits", proto::kOpSandboxSet, Array{with(proto::kUid, int64_t(1) << 40)}},
        {"an identifier that is no text", proto::kOpSandboxSet,
         Array{Value(good), with(proto::kIdentifier, int64_t(3))}},
        {"a path that is no text", proto::kOpSandboxSet, Array{with(proto::kPath, Value(true))}},
        {"a home item without a type", proto::kOpSandboxSend,
         Array{Value(Dictionary{{proto::kUid, int64_t(501)}})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply =
            sk::SimKernelChannel::shared().request({{proto::kOp, c.op}, {proto::kItems, c.items}});
        // ok() says only that a reply came back; the refusal itself travels inside the reply.
        ASSERT_TRUE(reply.ok());
        // The fallback is 0, so a reply without an error number fails this check instead of
        // passing it.
        EXPECT_EQ(sk::replyInt(*reply, proto::kErrno, 0), EINVAL);
    }
    // Several rows carry com.new, so finding it here would mean that part of a refused request was
    // kept.
    EXPECT_EQ(sk::sandboxMapping(501, 1, "com.new"), std::nullopt);
    EXPECT_EQ(sk::sandboxMapping(501, 1, "com.kept"), "/kept");
    // The row without a type was a send for user 501, and it must not have started a home record.
    EXPECT_TRUE(sk::sandboxHome(501).empty());
    auto reply = sk::SimKernelChannel::shared().request({{proto::kOp, proto::kOpSandboxGet}});
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(sk::replyInt(*reply, proto::kErrno, 0), EINVAL) << "no uid";
}

// What a send does to each user's home record: the last send's item numbers, the values it
// gave, and a removal item clearing what was there.
TEST_F(SandboxStateTest, HomeItemsApplyInOrderPerUser) {
    const Value home("/private/var/users/503");
    // One send mixes two users. User 503 gets 17, 18 and 20 in that order, and the 16 between them
    // goes to 504 alone.
    ASSERT_EQ(sk::sandboxSendHomeItems({{503, 17, Value(int64_t(1))},
                                        {503, 18, home},
                                        {504, 16, Value()},
                                        {503, 20, Value()}}),
              0);
    Dictionary state = sk::sandboxHome(503);
    EXPECT_EQ(state["Items"],
              Value(Array{Value(int64_t(17)), Value(int64_t(18)), Value(int64_t(20))}));
    // HomeDir comes from item 18 and BootedInto from item 17. Item 20 carries an empty value, yet
    // its number is still listed.
    EXPECT_EQ(state["HomeDir"], home);
    EXPECT_EQ(state["BootedInto"], Value(int64_t(1)));
    EXPECT_EQ(sk::sandboxHome(504)["Items"], Value(Array{Value(int64_t(16))}));

    // Item 16 with an empty value is the removal. User 504 got the same item above with no home to
    // remove, and there it was simply listed.
    ASSERT_EQ(sk::sandboxSendHomeItems({{503, 16, Value()}}), 0);
    // Read again, since state still holds the record from before this send. The list is now 16
    // alone: a send replaces the earlier numbers and doesn't add to them.
    state = sk::sandboxHome(503);
    EXPECT_EQ(state["Items"], Value(Array{Value(int64_t(16))}));
    EXPECT_FALSE(state.count("HomeDir")) << "the removal dropped the home";
}

} // namespace
