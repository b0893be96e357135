/*
 * Checks how the raw activation strings become a list of named descriptors: each row of a table
 * goes through parse with 42 as the process's own pid, and the names and descriptor numbers that
 * come back are compared.
 */
#include "platform/tube/SocketActivation.h"

#include <gtest/gtest.h>

namespace platform::tube {
namespace {

TEST(SocketActivation, ParsesTheEnvironmentForThisProcessOnly) {
    struct Case {
        const char* name;
        const char* pid;
        const char* fds;
        const char* names;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"two named", "42", "2", "a.svc:b.svc", {"a.svc", "b.svc"}},
        {"names missing read as unknown", "42", "2", "a.svc", {"a.svc", "unknown"}},
        {"no names at all", "42", "1", nullptr, {"unknown"}},
        {"another process's", "41", "1", "a.svc", {}},
        {"no pid", nullptr, "1", "a.svc", {}},
        {"count not a number", "42", "x", "a.svc", {}},
        {"negative count", "42", "-1", "a.svc", {}},
        {"zero", "42", "0", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto entries = SocketActivation::parse(c.pid, c.fds, c.names, 42);
        std::vector<std::string> names;
        for (size_t i = 0; i < entries.size(); ++i) {
            names.push_back(entries[i].name);
            // Descriptors are numbered without gaps from kFirstFd in the order of the names, so in
            // the first case a.svc is kFirstFd and b.svc is kFirstFd + 1.
            EXPECT_EQ(entries[i].fd, SocketActivation::kFirstFd + int(i));
        }
        EXPECT_EQ(names, c.expected);
    }
}

} // namespace
} // namespace platform::tube
