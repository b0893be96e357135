#include "containers/protection/QRVApplicationTerminationAssertion.h"

#include "platform/simkernel/SimKernelControl.h"
#include "platform/termination/TerminationAssertion.h"
#include "tests/containers/storage/StorageFixture.h"

#include <cerrno>

namespace {

using crated::QRVApplicationTerminationAssertion;
using platform::termination::TerminationEvent;

std::vector<std::string> eventNames() {
    std::vector<std::string> names;
    for (const TerminationEvent& event : platform::termination::recordedTerminationEvents())
        names.push_back(event.event + " " + event.bundleId + " " + event.reason);
    return names;
}

class QRVApplicationTerminationAssertionTest : public storagetest::StorageFixture {};

TEST_F(QRVApplicationTerminationAssertionTest, HeldOnlyWhenThePlatformGrantsIt) {
    enum class Platform { Grants, Refuses, GivesNoObject };
    struct Case {
        const char* name;
        Platform platform;
        uint32_t reason;
        bool held;
        std::vector<std::string> events;
    } cases[] = {
        {"granted", Platform::Grants, 0, true, {"acquired com.velbin.app installation"}},
        {"cache deletion", Platform::Grants, 1, true, {"acquired com.velbin.app cacheDeletion"}},
        {"critical", Platform::Grants, 255, true, {"acquired com.velbin.app critical"}},
        {"refused: the platform's object is invalidated",
         Platform::Refuses,
         0,
         false,
         {"refused com.velbin.app installation", "invalidated com.velbin.app installation"}},
        {"no object", Platform::GivesNoObject, 0, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(platform::DevicePath(platform::termination::kRecordPath));
        if (c.platform == Platform::Refuses) {
            ASSERT_TRUE(platform::simkernel::armFault(platform::termination::kRefusalFault, EBUSY)
                            .ok());
        }
        if (c.platform == Platform::GivesNoObject) {
            ASSERT_TRUE(
                platform::simkernel::armFault(platform::termination::kNoObjectFault, ENODEV).ok());
        }
        auto assertion = QRVApplicationTerminationAssertion::initWithBundleIdentifier(
            "com.velbin.app", c.reason);
        EXPECT_EQ(assertion != nullptr, c.held);
        if (assertion) {
            EXPECT_TRUE(assertion->held());
        }
        EXPECT_EQ(eventNames(), c.events);
    }
}

TEST_F(QRVApplicationTerminationAssertionTest, InvalidateReleasesOnce) {
    auto assertion =
        QRVApplicationTerminationAssertion::initWithBundleIdentifier("com.velbin.app", 0);
    ASSERT_TRUE(assertion);
    assertion->invalidate();
    EXPECT_FALSE(assertion->held());
    assertion->invalidate();
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"acquired com.velbin.app installation",
                                                      "invalidated com.velbin.app installation"}));
}

} // namespace
