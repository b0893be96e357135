/*
 * Renders whole screens of the launched app and compares them with stored golden images. Variant,
 * layout direction and stored settings are put in place before launch(), so that the first layout
 * already follows them.
 */
#include "RingdialAppFixture.h"
#include "platform/ui/WUImage.h"
#include "tests/support/GoldenImage.h"

namespace {

class RingdialScreensTest : public RingdialAppFixture {
protected:
    // A failed ASSERT here leaves shoot() but not the test that called it, so the remaining cases
    // still run.
    void shoot(const std::string& name) {
        const std::string path = ::testing::TempDir() + "/" + name + ".png";
        ASSERT_TRUE(driver_->renderPNG(path));
        auto image = platform::ui::WUImage::fromPNG(path, 2);
        ASSERT_TRUE(image);
        EXPECT_TRUE(testsupport::matchesGolden(*image, name));
    }
};

} // namespace

TEST_F(RingdialScreensTest, TheRingsPageOfAWalker) {
    struct Case {
        int variant;
        bool rtl;
        std::string golden;
    };
    const std::vector<Case> cases = {
        {0, false, "ringdial-rings-0"},
        {1, false, "ringdial-rings-1"},
        {0, true, "ringdial-rings-rtl-0"},
    };
    for (const Case& c : cases) {
        platform::ui::WUScreen::setDeviceVariant(c.variant);
        platform::ui::WUView::setUserInterfaceLayoutDirection(
            c.rtl ? platform::ui::WULayoutDirection::RightToLeft
                  : platform::ui::WULayoutDirection::LeftToRight);
        load("walker");
        VGUISetHasPresentedRingExplanation();
        launch();
        driver_->advance(2); // the rings' fill has ended
        shoot(c.golden);
        // The next case needs its own launch under another variant or direction, hence the app is
        // ended and its root renewed.
        quit();
        freshRoot();
    }
}

TEST_F(RingdialScreensTest, TheTrackingDisabledScreen) {
    load("walker");
    VGUISetFitnessTrackingEnabled(false);
    launch();
    shoot("ringdial-disabled-0");
}
