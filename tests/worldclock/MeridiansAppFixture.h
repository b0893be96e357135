/*
 * Runs the app's delegate inside the test process and hands tests the objects behind it. SetUp
 * captures the log before anything launches; launch() then makes the model, the application, the
 * delegate and the UI driver in that order, the later ones built on the earlier. stack() and
 * list() read the delegate's navigation controller, so they need a launch first. TearDown puts
 * process-wide settings back before the base fixture ends.
 */
#pragma once

#include "WorldClockFixture.h"
#include "platform/app/UIDriver.h"
#include "platform/app/WUApplication.h"
#include "platform/log/LogSink.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/WUView.h"
#include "worldclock/MRDCityListManager.h"
#include "worldclock/MRDUserDefaults.h"
#include "worldclock/MeridiansAppDelegate.h"
#include "worldclock/WorldClockCityViewController.h"
#include "worldclock/WorldClockListViewController.h"

#include <optional>
#include <string>
#include <vector>

// The app in this process, driven on the manual clock: a fresh model, application and delegate
// per launch, and the world clock's log lines.
class MeridiansAppFixture : public WorldClockFixture {
protected:
    void SetUp() override {
        WorldClockFixture::SetUp();
        platform::log::setTestSink([this](const platform::log::LogLine& l) {
            if (l.category == "Meridians")
                lines.push_back(l.message);
        });
    }
    void TearDown() override {
        // The sink captured this fixture by pointer, so it must go before the fixture does; the
        // driver likewise goes before the application it was built on.
        platform::log::setTestSink({});
        driver.reset();
        app.reset();
        // Shared by the whole process: left set, a device variant or right-to-left layout would
        // carry over into the next test.
        platform::ui::WUScreen::setDeviceVariant(0);
        platform::ui::WUView::setUserInterfaceLayoutDirection(
            platform::ui::WULayoutDirection::LeftToRight);
        WorldClockFixture::TearDown();
    }
    void remember(int id) {
        auto defaults = meridians::MRDStandardUserDefaults();
        defaults.setObject(platform::Value(int64_t(id)), meridians::kSelectedCityKey);
        ASSERT_TRUE(defaults.synchronize());
    }
    // The delegate's answer to the launch.
    bool launch(const std::string& url = "", int variant = 0, bool rtl = false) {
        platform::ui::WUScreen::setDeviceVariant(variant);
        model = meridians::MRDCityListManager::create();
        app = std::make_unique<platform::app::WUApplication>();
        app->setUserInterfaceLayoutDirection(rtl ? 1 : 0);
        delegate = std::make_shared<meridians::MeridiansAppDelegate>(model);
        app->setDelegate(delegate);
        platform::Dictionary options;
        // Without a url the key is left out, which makes a plain launch rather than one with an
        // empty URL.
        if (!url.empty())
            options[platform::app::WUApplicationLaunchOptionsURLKey] = platform::Value(url);
        const bool launched = delegate->applicationDidFinishLaunching(*app, options);
        app->window().layoutIfNeeded();
        driver = std::make_unique<platform::app::UIDriver>(*app, clock_.get());
        return launched;
    }
    // "list" and the city id of each page, bottom first.
    std::vector<std::string> stack() const {
        std::vector<std::string> names;
        // A launch that built no navigation controller gives an empty vector, distinct from one
        // holding just "list". Pages of other types are skipped below.
        if (!delegate->navigationController())
            return names;
        for (const auto& c : delegate->navigationController()->viewControllers()) {
            if (auto* page = dynamic_cast<meridians::WorldClockCityViewController*>(c.get()))
                names.push_back(std::to_string(page->city()->ktCityId()));
            else if (dynamic_cast<meridians::WorldClockListViewController*>(c.get()))
                names.push_back("list");
        }
        return names;
    }
    meridians::WorldClockListViewController& list() const {
        // The reference cast throws std::bad_cast if the bottom page is of another type, so a test
        // fails here instead of going on with a null pointer.
        return dynamic_cast<meridians::WorldClockListViewController&>(
            *delegate->navigationController()->viewControllers().front());
    }

    std::vector<std::string> lines;
    std::shared_ptr<meridians::MRDCityListManager> model;
    std::unique_ptr<platform::app::WUApplication> app;
    std::shared_ptr<meridians::MeridiansAppDelegate> delegate;
    std::unique_ptr<platform::app::UIDriver> driver;
};
