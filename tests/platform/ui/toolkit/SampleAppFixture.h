#pragma once

#include "platform/app/UIDriver.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/ui/WUScreen.h"
#include "tests/platform/app/SampleApp.h"

#include <gtest/gtest.h>
#include <memory>

namespace testsupport {

// The sample app launched on a manual clock, with a driver; widgets go on its screen.
class SampleAppFixture : public ::testing::Test {
protected:
    void SetUp() override { launch(0); }
    void TearDown() override { platform::ui::WUScreen::setDeviceVariant(0); }

    void launch(int variant) {
        platform::ui::WUScreen::setDeviceVariant(variant);
        app = std::make_unique<platform::app::WUApplication>();
        app->setDelegate(delegate);
        app->launch();
        driver = std::make_unique<platform::app::UIDriver>(*app, clock.get());
    }
    platform::ui::WUView& screen() { return *delegate->controller->view(); }

    std::unique_ptr<platform::ManualClock> clock = platform::Clock::installManual();
    std::shared_ptr<sample::SampleDelegate> delegate = std::make_shared<sample::SampleDelegate>();
    std::unique_ptr<platform::app::WUApplication> app;
    std::unique_ptr<platform::app::UIDriver> driver;
};

} // namespace testsupport
