#include "housekeeping/Hoardtrim/OperationState.h"

#include "housekeeping/Hoardtrim/PathObject.h"
#include "platform/log/LogSink.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>

namespace hoardtrim {
namespace {

TEST(OperationStateTest, ACancelBeforeBeginRefusesThatBeginOnly) {
    OperationState state;
    state.cancel();
    EXPECT_FALSE(state.begin());
    EXPECT_EQ(state.operationRefcount(), 0);
    EXPECT_TRUE(state.begin());
    EXPECT_EQ(state.operationRefcount(), 1);
    // A cancel while running is read once.
    state.cancel();
    EXPECT_TRUE(state.cancelled());
    EXPECT_FALSE(state.cancelled());
}

TEST(OperationStateTest, EndWithoutBeginStaysAtZeroAndSaysSo) {
    std::atomic<int> unbalanced = 0;
    platform::log::setTestSink([&](const platform::log::LogLine& line) {
        if (line.message == "UNBALANCED: operation refcount went below zero, resetting to zero")
            ++unbalanced;
    });
    OperationState state;
    state.end();
    platform::log::setTestSink({});
    EXPECT_EQ(state.operationRefcount(), 0);
    EXPECT_EQ(unbalanced, 1);
}

TEST(PathObjectTest, PathsOf1024BytesOrMoreAreRefused) {
    const std::string base = "/private/var/mobile";
    struct Case {
        const char* name;
        size_t componentBytes;
        bool made;
    };
    const size_t longest = PathObject::kMaxPathBytes - 1 - base.size() - 1;
    const Case cases[] = {
        {"1023 bytes", longest, true},
        {"1024 bytes", longest + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string component(c.componentBytes, 'c');
        auto path = PathObject::pathObjectWithPath(base.c_str(), component.c_str());
        ASSERT_EQ(path != nullptr, c.made);
        if (path) {
            EXPECT_EQ(path->description(), base + "/" + component);
        }
    }
    EXPECT_EQ(PathObject::pathObjectWithPath(base.c_str(), nullptr)->len(), int32_t(base.size()));
}

} // namespace
} // namespace hoardtrim
