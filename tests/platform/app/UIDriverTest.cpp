#include "platform/app/UIDriver.h"

#include "SampleApp.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/WUImage.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/WUScrollView.h"
#include "platform/ui/ZUICStatusBarItem.h"
#include "tests/support/GoldenImage.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

using namespace platform::app;
using platform::Clock;
using platform::ui::WUColor;
using platform::ui::WUImage;
using platform::ui::WUScreen;

namespace {

class UIDriverTest : public ::testing::Test {
protected:
    void launch(int variant, bool rtl = false) {
        WUScreen::setDeviceVariant(variant);
        app = std::make_unique<WUApplication>();
        app->setUserInterfaceLayoutDirection(rtl ? 1 : 0);
        app->setDelegate(delegate);
        app->launch();
        driver = std::make_unique<UIDriver>(*app, clock.get());
    }
    void TearDown() override {
        WUScreen::setDeviceVariant(0);
        platform::ui::WUView::setUserInterfaceLayoutDirection(
            platform::ui::WULayoutDirection::LeftToRight);
    }

    std::unique_ptr<platform::ManualClock> clock = Clock::installManual();
    std::shared_ptr<sample::SampleDelegate> delegate = std::make_shared<sample::SampleDelegate>();
    std::unique_ptr<WUApplication> app;
    std::unique_ptr<UIDriver> driver;
};

void expectColor(const WUImage& image, double x, double y, const WUColor& c) {
    const WUColor got = image.colorAt(static_cast<int>(x * 2), static_cast<int>(y * 2));
    EXPECT_NEAR(got.red, c.red, 0.02);
    EXPECT_NEAR(got.green, c.green, 0.02);
    EXPECT_NEAR(got.blue, c.blue, 0.02);
}

} // namespace

TEST_F(UIDriverTest, TapsByClassPathOrPointAndTurnsTheCrown) {
    launch(0);
    EXPECT_TRUE(driver->tap("SampleController/WUButton"));
    EXPECT_TRUE(driver->tap(platform::ui::Point{20, 60}));
    EXPECT_EQ(delegate->controller->taps, 2);
    EXPECT_FALSE(driver->tap("WUButton[1]"));
    EXPECT_FALSE(driver->tap("WUButton[x"));
    EXPECT_EQ(driver->findView("WULabel[0]"), delegate->controller->title.get());
    EXPECT_TRUE(driver->rotateCrown(0.5));
    EXPECT_DOUBLE_EQ(delegate->controller->dial->turned, 0.5);
}

TEST_F(UIDriverTest, StatusBarTapPostsItsNotification) {
    launch(0);
    int taps = 0;
    auto& center = platform::notify::NotificationCenter::defaultCenter();
    auto token = center.addObserver(platform::ui::ZUICStatusBarTitleTappedNotification,
                                    [&](const auto&) { ++taps; });
    EXPECT_FALSE(driver->tapStatusBarTitle());
    delegate->controller->zuic_applicationStatusBarItem().interactiveTitle = true;
    EXPECT_TRUE(driver->tapStatusBarTitle());
    center.removeObserver(token);
    EXPECT_EQ(taps, 1);
}

TEST_F(UIDriverTest, TheSampleScreenRendersInBothVariantsAndRightToLeft) {
    struct Case {
        const char* name;
        int variant;
        bool rtl;
    } cases[] = {{"compact", 0, false}, {"large", 1, false}, {"right to left", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launch(c.variant, c.rtl);
        const auto size = WUScreen::sizeForVariant(c.variant);
        const std::string path =
            ::testing::TempDir() + "/sample-" + std::to_string(c.variant) + ".png";
        ASSERT_TRUE(driver->renderPNG(path));
        auto image = WUImage::fromPNG(path, 2);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), size.width * 2);
        EXPECT_EQ(image->pixelHeight(), size.height * 2);
        // The button spans the width; the dial sits at the leading edge.
        expectColor(*image, 10, 68, WUColor::rgb(0, 200, 80));
        expectColor(*image, size.width - 10, 68, WUColor::rgb(0, 200, 80));
        const double dialX = c.rtl ? size.width - 20 : 20;
        expectColor(*image, dialX, 112, WUColor{0, 0, 1, 1});
        expectColor(*image, c.rtl ? 20 : size.width - 20, 112, WUColor::black());
        EXPECT_TRUE(testsupport::matchesGolden(*image, std::string("sample-screen-") +
                                                           (c.rtl ? "rtl-" : "") +
                                                           std::to_string(c.variant)));
        const auto* title = delegate->controller->title.get();
        EXPECT_DOUBLE_EQ(c.rtl ? size.width - title->frame().maxX() : title->frame().minX(), 8);
    }
}

TEST_F(UIDriverTest, AScriptRunsItsLinesAndWritesItsShots) {
    launch(0);
    const std::string shots = ::testing::TempDir() + "/shots";
    std::filesystem::remove_all(shots);
    std::filesystem::create_directories(shots);
    const auto script = UIScript::parse("tap SampleController/WUButton\n"
                                        "fly away\n"
                                        "wait 2\n"
                                        "tap NoSuchView\n"
                                        "crown 1\n"
                                        "shot first\n");
    const auto start = Clock::now();
    const auto report = driver->run(script, shots);
    EXPECT_EQ(report, (std::vector<std::string>{"line 2: unknown verb \"fly\"; skipped",
                                                "line 4: no view NoSuchView"}));
    EXPECT_EQ(delegate->controller->taps, 1);
    EXPECT_GE(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(std::filesystem::exists(shots + "/first.png"));
}

TEST_F(UIDriverTest, ADragComesToRestAtTheDelegatesAdjustedTarget) {
    launch(0);
    // Pages of 100 points: the delegate snaps the proposed resting place to a page.
    struct Pager : platform::ui::WUScrollViewDelegate {
        std::vector<std::string> log;
        platform::ui::Point proposed;
        void scrollViewWillEndDragging(platform::ui::WUScrollView&, platform::ui::Point,
                                       platform::ui::Point* target) override {
            proposed = *target;
            target->y = std::round(target->y / 100) * 100;
            log.push_back("willEndDragging");
        }
        void scrollViewDidEndDragging(platform::ui::WUScrollView&, bool decelerate) override {
            log.push_back(decelerate ? "didEndDragging decelerating" : "didEndDragging");
        }
        void scrollViewDidEndDecelerating(platform::ui::WUScrollView&) override {
            log.push_back("didEndDecelerating");
        }
    };
    auto pager = std::make_shared<Pager>();
    auto scroll =
        std::make_shared<platform::ui::WUScrollView>(platform::ui::makeRect(0, 0, 136, 100));
    scroll->contentSize = {136, 500};
    scroll->delegate = pager;
    auto& root = *delegate->controller->view();
    root.addSubview(scroll);
    EXPECT_TRUE(driver->swipe({60, 90}, {60, 20}));
    EXPECT_EQ(pager->log,
              (std::vector<std::string>{"willEndDragging", "didEndDragging decelerating"}));
    EXPECT_GT(pager->proposed.y, 70); // past the finger: the drag's speed carries it on
    const double target = std::round(pager->proposed.y / 100) * 100;
    driver->advance(platform::ui::WUScrollView::kDecelerationSeconds);
    EXPECT_EQ(pager->log.back(), "didEndDecelerating");
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, target);
    EXPECT_DOUBLE_EQ(scroll->presentationBounds().origin.y, target);
}

namespace {

// A page that offers a one-item menu naming itself, unless told it has none.
class MenuPage : public platform::ui::WUViewController {
public:
    MenuPage(std::string name, std::vector<std::string>& chosen) : name_(name), chosen_(chosen) {}
    bool canProvideActionController() const override { return offers; }
    std::shared_ptr<platform::ui::ZUICActionController> actionController() override {
        auto pick = [this](const char* what) {
            return platform::ui::ZUICActionItem::actionItemWithImage(
                nullptr, what, [this, what] { chosen_.push_back(name_ + " " + what); });
        };
        return std::make_shared<platform::ui::ZUICActionController>(
            std::vector{pick("Sort"), pick("Clear")});
    }
    bool offers = true;

private:
    std::string name_;
    std::vector<std::string>& chosen_;
};

} // namespace

TEST_F(UIDriverTest, AForcePressOpensTheMenuOfThePageOnScreenAndPicksItsItem) {
    launch(0);
    std::vector<std::string> chosen;
    EXPECT_FALSE(driver->forcePress(0)); // the sample screen offers nothing
    auto& root = *delegate->controller;
    const platform::ui::Rect screen = root.view()->bounds();
    // Two pages side by side: only the one in view answers the press.
    auto offScreen = std::make_shared<MenuPage>("left", chosen);
    auto inView = std::make_shared<MenuPage>("middle", chosen);
    offScreen->view()->setFrame(
        platform::ui::makeRect(-screen.size.width, 0, screen.size.width, screen.size.height));
    inView->view()->setFrame(screen);
    for (const auto& page : {offScreen, inView}) {
        root.addChildViewController(page);
        root.view()->addSubview(page->view());
    }
    EXPECT_TRUE(driver->forcePress(1));
    EXPECT_TRUE(driver->forcePress()); // opened and closed with nothing chosen
    ASSERT_TRUE(driver->lastActionController());
    EXPECT_EQ(driver->lastActionController()->actionItems().at(0)->title(), "Sort");
    EXPECT_FALSE(driver->forcePress(2));
    EXPECT_EQ(chosen, std::vector<std::string>{"middle Clear"});

    inView->offers = false;
    const auto report = driver->run(UIScript::parse("forcepress 0\n"), "");
    EXPECT_EQ(report, std::vector<std::string>{"line 1: the screen offers no actions"});
    inView->offers = true;
    EXPECT_EQ(driver->run(UIScript::parse("forcepress 7\nforcepress 0\n"), ""),
              std::vector<std::string>{"line 1: the menu has no item 7"});
    EXPECT_EQ(chosen, (std::vector<std::string>{"middle Clear", "middle Sort"}));
}
