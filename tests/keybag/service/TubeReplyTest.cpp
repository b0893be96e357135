#include "keybag/service/LVSecretPage.h"
#include "keybag/service/LVTUBEProtocol.h"
#include "keybag/service/LVTUBEService.h"
#include "platform/tube/ErrorCoding.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace lockvaultd {
namespace {

using platform::Array;
using platform::Value;

TEST(TubeProtocolTest, InterfaceHoldsEveryOperationInProtocolOrder) {
    auto interface = lv_tube_interface();
    ASSERT_EQ(interface->methods().size(), 56u);
    for (const auto& operation : lv_tube_operations()) {
        SCOPED_TRACE(operation.selector);
        EXPECT_EQ(lv_tube_operation(operation.number), &operation);
        EXPECT_EQ(lv_tube_operation(operation.selector), &operation);
        EXPECT_NE(interface->find(operation.selector), nullptr);
    }
}

// Whatever the work hands back, the reply has the shape the client's interface checks.
TEST(TubeReplyTest, ValuesAreFittedToTheReplyTypes) {
    struct Case {
        const char* name;
        int number;
        LVOperationResult result;
        Array expected; // without the error
    };
    const Case cases[] = {
        {"error only", 1, {{Value(7)}, 0}, {}},
        {"integer given", 12, {{Value(3)}, 0}, {Value(3)}},
        {"integer missing reads 0", 12, {{}, 5}, {Value(0)}},
        {"mistyped integer reads 0", 15, {{Value("x")}, 0}, {Value(0)}},
        {"data missing reads null", 2, {{}, 0}, {Value()}},
        {"dictionary given",
         17,
         {{Value(platform::Dictionary{{"k", Value(1)}})}, 0},
         {Value(platform::Dictionary{{"k", Value(1)}})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Array reply = lv_tube_reply(*lv_tube_operation(c.number), c.result);
        ASSERT_EQ(reply.size(), c.expected.size() + 1);
        EXPECT_EQ(Array(reply.begin(), reply.end() - 1), c.expected);
        auto error = platform::tube::errorFromValue(reply.back());
        if (c.result.error == 0) {
            EXPECT_TRUE(reply.back().isNull());
            continue;
        }
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain(), platform::kPOSIXErrorDomain);
        EXPECT_EQ(error->code(), c.result.error);
        EXPECT_TRUE(error->userInfo().empty()) << "errors carry no details";
    }
}

TEST(SecretPageTest, ReadsExactlyTheAnnouncedLengthInOneRead) {
    struct Case {
        const char* name;
        std::string sent;
        uint32_t announced;
        int code;
    };
    const Case cases[] = {
        {"exact", "1234", 4, 0},
        {"fewer bytes than announced", "12", 4, 1},
        {"zero length reads nothing", "1234", 0, 1},
        {"a full slot", std::string(LVSecretPage::kSlotSize, 'x'), LVSecretPage::kSlotSize, 0},
    };
    auto page = LVSecretPage::reserve();
    ASSERT_NE(page, nullptr);
    ASSERT_GE(page->size(), LVSecretPage::kSlotSize * LVSecretPage::kSlots);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ASSERT_EQ(::write(fds[1], c.sent.data(), c.sent.size()), ssize_t(c.sent.size()));
        ::close(fds[1]);
        EXPECT_EQ(retrievePasscodeFromFileHandle(fds[0], c.announced, page->slot(1)), c.code);
        if (c.code == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(page->slot(1)), c.announced), c.sent);
        }
        ::close(fds[0]);
    }
}

} // namespace
} // namespace lockvaultd
