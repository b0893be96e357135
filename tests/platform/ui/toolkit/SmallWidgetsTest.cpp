#include "platform/ui/gfx/RecordingContext.h"
#include "platform/ui/toolkit/DRUISAlertPlatterView.h"
#include "platform/ui/toolkit/DRUISBulletinLongLookLayoutAttributes.h"
#include "platform/ui/toolkit/WUPageControl.h"
#include "platform/ui/toolkit/ZUICAlertSheetController.h"
#include "platform/ui/toolkit/ZUICContentUnavailableView.h"
#include "platform/ui/toolkit/ZUICPageIndicatorView.h"
#include "platform/ui/toolkit/ZUICStatusBarCubicTitleView.h"
#include "platform/ui/toolkit/ZUICVignetteView.h"
#include "tests/platform/ui/toolkit/SampleAppFixture.h"

#include <cmath>

using namespace platform::ui;
using platform::gfx::RecordingContext;

namespace {
using SmallWidgetsTest = testsupport::SampleAppFixture;
} // namespace

TEST_F(SmallWidgetsTest, ASheetsButtonTakesTheSheetAwayThenRunsItsHandler) {
    std::vector<std::string> log;
    auto ok = ZUICAlertSheetAction::actionWithTitle(
        "OK", ZUICAlertSheetAction::Style::Default, [&](ZUICAlertSheetAction& a) {
            log.push_back(a.title() +
                          (delegate->controller->presentedViewController() ? " shown" : " gone"));
        });
    auto sheet =
        ZUICAlertSheetController::alertSheetControllerWithActions({ok}, "Explained here", 0);
    delegate->controller->presentViewController(sheet, true);
    EXPECT_EQ(sheet->messageLabel().text, "Explained here");
    ASSERT_TRUE(driver->tap("ZUICAlertSheetController/WUButton"));
    EXPECT_EQ(log, std::vector<std::string>{"OK gone"});
    EXPECT_FALSE(delegate->controller->presentedViewController());
}

TEST_F(SmallWidgetsTest, PageDotsSizeToTheirPagesAndKeepTheCurrentOneAmongThem) {
    ZUICPageIndicatorView dots;
    struct Case {
        int pages, asked, current;
        Size size;
    } cases[] = {
        {0, 0, 0, {0, 0}},  {1, 0, 0, {6, 6}},   {2, 1, 1, {16, 6}},
        {5, 9, 4, {46, 6}}, {5, -3, 0, {46, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        dots.setNumberOfPages(c.pages);
        dots.setCurrentPage(c.asked);
        EXPECT_EQ(dots.currentPage(), c.current);
        EXPECT_EQ(dots.sizeThatFits({100, 100}), c.size);
    }
    // Fewer pages pull the current page back.
    dots.setCurrentPage(4);
    dots.setNumberOfPages(2);
    EXPECT_EQ(dots.currentPage(), 1);
    dots.setFrame(makeRect(0, 0, 40, 10));
    RecordingContext ctx;
    dots.drawRect(ctx, dots.bounds());
    const auto colors = ctx.opsNamed("fillColor");
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors[1].args, (std::vector<double>{1, 1, 1, 1})); // the current one lit
    EXPECT_EQ(ctx.opsNamed("ellipse")[0].args, (std::vector<double>{12, 2, 6, 6}));
}

TEST_F(SmallWidgetsTest, TappingBesideTheCurrentDotTurnsAPageAndTellsTheTarget) {
    auto control = std::make_shared<WUPageControl>(makeRect(0, 100, 120, 20));
    control->setNumberOfPages(5);
    std::vector<int> changes;
    control->addTarget(
        this,
        [&](WUControl& c, unsigned) {
            changes.push_back(static_cast<WUPageControl&>(c).currentPage());
        },
        WUControlEventValueChanged);
    screen().addSubview(control);
    ASSERT_TRUE(driver->tap(Point{110, 110})); // right: on
    ASSERT_TRUE(driver->tap(Point{110, 110}));
    ASSERT_TRUE(driver->tap(Point{5, 110})); // left: back
    control->setCurrentPage(0);              // a program's change is not an event
    ASSERT_TRUE(driver->tap(Point{5, 110})); // already first: nothing
    EXPECT_EQ(changes, (std::vector<int>{1, 2, 1}));
    control->setCurrentPage(12);
    EXPECT_EQ(control->currentPage(), 4);
    EXPECT_EQ(control->sizeForNumberOfPages(5).width, 5 * 7 + 4 * 9);
}

TEST_F(SmallWidgetsTest, AVignetteDarkensItsInsetBandsOverTheContentOnlyWhileVisible) {
    auto vignette = std::make_shared<ZUICVignetteView>(makeRect(0, 0, 100, 40));
    vignette->setVignetteInsets({3, 0, 4, 0});
    auto content = std::make_shared<WUView>(makeRect(0, 0, 100, 40));
    content->setBackgroundColor(WUColor::white());
    vignette->addSubview(content); // after the bands, still below them
    screen().addSubview(vignette);
    EXPECT_EQ(vignette->topVignetteRect(), makeRect(0, 0, 100, 3));
    EXPECT_EQ(vignette->bottomVignetteRect(), makeRect(0, 36, 100, 4));
    struct Case {
        bool visible;
        size_t gradients;
    } cases[] = {{false, 0}, {true, 2}, {false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visible);
        vignette->setVignetteVisible(c.visible);
        vignette->layoutIfNeeded();
        RecordingContext ctx;
        vignette->render(ctx);
        EXPECT_EQ(ctx.opsNamed("fillGradient").size(), c.gradients);
        if (c.gradients) { // drawn after the content's white
            const auto& ops = ctx.ops();
            auto white = std::find_if(ops.begin(), ops.end(), [](const auto& op) {
                return op.name == "fillColor" && op.args == std::vector<double>{1, 1, 1, 1};
            });
            auto band = std::find_if(ops.begin(), ops.end(),
                                     [](const auto& op) { return op.name == "fillGradient"; });
            EXPECT_LT(white - ops.begin(), band - ops.begin());
        }
    }
    // The bands never take a touch meant for the content.
    vignette->setVignetteVisible(true);
    EXPECT_EQ(vignette->hitTest({50, 1}), content.get());
}

TEST_F(SmallWidgetsTest, TheCubicTitleTurnsInProportionToItsProgress) {
    ZUICStatusBarCubicTitleView title(makeRect(0, 0, 80, 20));
    struct Case {
        double progress, current, incoming;
    } cases[] = {{0, 0, 20}, {0.5, -10, 10}, {1, -20, 0}, {7, -20, 0}, {std::nan(""), 0, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        title.setIncomingTitle("Tue", "Mon", c.progress);
        EXPECT_DOUBLE_EQ(title.currentLabel().frame().minY(), c.current);
        EXPECT_DOUBLE_EQ(title.incomingLabel().frame().minY(), c.incoming);
        EXPECT_DOUBLE_EQ(title.incomingLabel().alpha(), -c.current / 20);
        EXPECT_DOUBLE_EQ(title.currentLabel().alpha() + title.incomingLabel().alpha(), 1);
    }
    EXPECT_EQ(title.incomingLabel().text, "Tue");
}

TEST_F(SmallWidgetsTest, APlatterRoundsOnlyTheCornersOfItsMask) {
    using Centres = std::vector<Point>;
    struct Case {
        const char* name;
        unsigned mask;
        Centres arcCentres;
        Point start;
    } cases[] = {
        {"both bottom corners", 12, {{90, 40}, {10, 40}}, {0, 0}},
        {"all", DRUISRectCornerAllCorners, {{90, 10}, {90, 40}, {10, 40}, {10, 10}}, {10, 0}},
        {"none", 0, {}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DRUISAlertPlatterView platter(makeRect(0, 0, 100, 50), c.mask, WUColor::rgb(38, 38, 38));
        RecordingContext ctx;
        platter.drawRect(ctx, platter.bounds());
        Centres centres;
        for (const auto& arc : ctx.opsNamed("arc"))
            centres.push_back({arc.args[0], arc.args[1]});
        EXPECT_EQ(centres, c.arcCentres);
        EXPECT_EQ(ctx.opsNamed("moveTo").at(0).args, (std::vector<double>{c.start.x, c.start.y}));
        EXPECT_EQ(ctx.opsNamed("fill").size(), 1u);
    }
    EXPECT_GT(DRUISBulletinLongLookLayoutAttributes::sharedInstance().platterLeftRightInset(), 0);

    ZUICContentUnavailableView empty(makeRect(0, 0, 140, 170));
    empty.setTitle("No World Clocks");
    empty.setMessage("Add some.");
    empty.layoutIfNeeded();
    EXPECT_LT(empty.titleLabel().frame().maxY(), empty.messageLabel().frame().minY());
    EXPECT_NEAR(empty.titleLabel().frame().minY() - 0, 170 - empty.messageLabel().frame().maxY(),
                1);
}
