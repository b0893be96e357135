#include "keybag/service/LVCallSecrets.h"
#include "keybag/service/LVSecretPage.h"
#include "keybag/service/LVTUBEProtocol.h"
#include "platform/tube/Protocol.h"
#include "tests/keybag/support/KeybagWireTable.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace lockvaultd {
namespace {

using platform::tube::ArgType;
using platform::tube::Param;

// The letter a wire parameter stands for in the table; '?' for one the table has no letter for.
char letterOf(const Param& p) {
    switch (p.type) {
    case ArgType::Fd:
        return p.nullable ? 'f' : '?';
    case ArgType::Integer:
        return p.nullable ? '?' : 'i';
    case ArgType::Bool:
        return p.nullable ? '?' : 'b';
    case ArgType::Data:
        return p.nullable ? 'd' : '?';
    case ArgType::Dictionary:
        return p.nullable ? 'D' : '?';
    case ArgType::String:
        return p.nullable ? 's' : '?';
    case ArgType::Array:
        return p.nullable ? 'a' : '?';
    case ArgType::Error:
        return 'e'; // null is an error slot's success either way
    default:
        return '?';
    }
}

std::string lettersOf(const std::vector<Param>& params) {
    std::string letters;
    for (const Param& p : params)
        letters += letterOf(p);
    return letters;
}

// The typed protocol puts on the wire exactly the table its clients were built against.
TEST(TubeProtocolTest, InterfaceIsTheWireTableInProtocolOrder) {
    auto interface = platform::tube::interfaceOf<LVTUBEProtocol>();
    EXPECT_EQ(interface->name(), "LVTUBEProtocol");
    ASSERT_EQ(interface->methods().size(), std::size(testing::kKeybagWireTable));
    for (const auto& operation : testing::kKeybagWireTable) {
        SCOPED_TRACE(operation.selector);
        const platform::tube::Method& method = interface->methods().at(operation.number - 1);
        EXPECT_EQ(method.selector, operation.selector);
        EXPECT_TRUE(method.hasReply);
        EXPECT_EQ(lettersOf(method.arguments), operation.arguments);
        EXPECT_EQ(lettersOf(method.reply), operation.reply);
    }
}

struct SecretCase {
    const char* name;
    std::vector<std::string> sent; // one per handle; "<none>" sends no handle
    std::vector<int64_t> announced;
    int plain;   // the code of most operations
    int session; // the code of 22, 24 and 25
};

// Secrets are read before the work runs; each failure answers the operation's own code.
TEST(CallSecretsTest, ReadsEachSecretOrAnswersTheOperationsCode) {
    const SecretCase cases[] = {
        {"both read", {"old", "new"}, {3, 3}, 0, 0},
        {"zero length is no secret", {"<none>"}, {0}, 0, 0},
        {"short read", {"ab"}, {4}, EINVAL, EIO},
        {"second short", {"old", "n"}, {3, 3}, EINVAL, EIO},
        {"no handle but a length", {"<none>"}, {4}, EINVAL, EIO},
        {"negative length", {"old"}, {-1}, EINVAL, EIO},
        {"past the slot", {"old", "new"}, {int64_t(LVSecretPage::kSlotSize) + 1, 3}, EINVAL, EIO},
    };
    for (const auto& c : cases) {
        for (auto codes : {LVCallSecrets::Codes::Plain, LVCallSecrets::Codes::Session}) {
            SCOPED_TRACE(std::string(c.name) +
                         (codes == LVCallSecrets::Codes::Session ? " (session)" : ""));
            std::vector<int> fds;
            std::vector<LVCallSecrets::Announced> announced;
            for (size_t i = 0; i < c.sent.size(); ++i) {
                int fd = -1;
                if (c.sent[i] != "<none>") {
                    int pipe[2];
                    ASSERT_EQ(::pipe(pipe), 0);
                    ASSERT_EQ(::write(pipe[1], c.sent[i].data(), c.sent[i].size()),
                              ssize_t(c.sent[i].size()));
                    ::close(pipe[1]);
                    fd = pipe[0];
                    fds.push_back(fd);
                }
                announced.push_back({fd, c.announced[i]});
            }
            LVCallSecrets secrets;
            int code = secrets.read("op", codes, announced);
            EXPECT_EQ(code, codes == LVCallSecrets::Codes::Session ? c.session : c.plain);
            if (code == 0) {
                for (size_t i = 0; i < c.sent.size(); ++i) {
                    LVSecret s = secrets.secret(i);
                    if (c.announced[i] == 0) {
                        EXPECT_EQ(s.bytes, nullptr);
                        EXPECT_EQ(s.length, 0u);
                    } else {
                        EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.bytes), s.length),
                                  c.sent[i]);
                    }
                }
            }
            for (int fd : fds)
                ::close(fd);
        }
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
