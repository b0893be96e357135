#include "platform/progresswindow/ZUIProgressWindow.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "tests/support/TempDir.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using platform::progresswindow::recordedProgressWindowChanges;

class ZUIProgressWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::createFreshDeviceRoot(root_).ok());
        platform::setDeviceRoot(root_);
    }

    std::vector<std::string> changesOf(const ZUIProgressWindow& window) {
        std::vector<std::string> changes;
        for (const auto& entry : recordedProgressWindowChanges())
            if (entry.window == window.identifier())
                changes.push_back(entry.change);
        return changes;
    }

    testsupport::TempDir dir_{"progresswindow"};
    std::string root_ = dir_.file("root");
};

TEST_F(ZUIProgressWindowTest, EveryChangeIsLoggedInOrder) {
    std::vector<std::string> changes;
    {
        ZUIProgressWindow window(5, kZUIDefaultContextLevel, 0);
        window.setVisible(true);
        for (float value : {0.0f, 0.25f, 0.5f, 1.0f})
            window.setProgressValue(value);
        window.setVisible(false);
        changes = changesOf(window);
        EXPECT_FALSE(window.visible());
        EXPECT_EQ(window.progressValue(), 1.0f);
    }
    EXPECT_EQ(changes, (std::vector<std::string>{"created options=5 level=1000 appearance=0",
                                                 "visible 1", "progress 0", "progress 0.25",
                                                 "progress 0.5", "progress 1", "visible 0"}));
    EXPECT_EQ(recordedProgressWindowChanges().back().change, "closed");
}

TEST_F(ZUIProgressWindowTest, TheOtherInitialiserAndTwoWindowsKeepApart) {
    ZUIProgressWindow first(true, 2.5, false);
    ZUIProgressWindow second(false, kZUIDefaultContextLevel, true);
    first.setProgressValue(0.1f);
    second.setVisible(true);
    EXPECT_NE(first.identifier(), second.identifier());
    EXPECT_EQ(changesOf(first), (std::vector<std::string>{
                                    "created progressBar=1 level=2.5 inverted=0", "progress 0.1"}));
    EXPECT_EQ(changesOf(second), (std::vector<std::string>{
                                     "created progressBar=0 level=1000 inverted=1", "visible 1"}));
}

TEST_F(ZUIProgressWindowTest, ProgressOutsideTheBarIsKeptWithinIt) {
    struct Case {
        float given, kept;
    } cases[] = {{-0.5f, 0.0f}, {1.5f, 1.0f}, {NAN, 0.0f}, {INFINITY, 1.0f}, {0.75f, 0.75f}};
    ZUIProgressWindow window(5, kZUIDefaultContextLevel, 0);
    for (const auto& c : cases) {
        window.setProgressValue(c.given);
        EXPECT_EQ(window.progressValue(), c.kept) << c.given;
    }
}

} // namespace
