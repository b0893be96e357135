/*
 * Checks the weekly summary from the raw dictionary up to the rendered screen: the values read
 * from it, the graph of daily totals, the digest sentence, the totals rows, the goal panel, the
 * bulletin that stacks them, and the controller that presents it. Views are mostly built directly
 * with an explicit formatting manager and asked for strings and frames, while the graph draws into
 * a recorder whose calls are examined. Tests that use the page or present a screen launch the app
 * first. Week start, layout direction, units and device variant are shared settings, so they are
 * set before the view that depends on them is built.
 */
#include "RingdialAppFixture.h"
#include "activity/app/RGWeeklyGoalBulletinView.h"
#include "activity/app/RGWeeklyGoalGraphLayer.h"
#include "activity/app/RGWeeklySummaryViewController.h"
#include "platform/foundation/JXDateFormatter.h"
#include "platform/health/VGUIUnitManager.h"
#include "platform/health/VTFitnessWeek.h"
#include "platform/health/VTWeeklySummaryInfo.h"
#include "platform/ui/WUImage.h"
#include "platform/ui/ZUICStatusBarItem.h"
#include "platform/ui/gfx/RecordingContext.h"
#include "tests/support/GoldenImage.h"

#include <cmath>

using namespace ringdial;
using platform::Dictionary;
using platform::Value;
using platform::gfx::RecordingContext;
using platform::ui::WUColor;

namespace {

// Every call kept, with the colour of each text drawn.
class GraphRecorder final : public platform::gfx::Context {
public:
    // Calls are passed on to this recorder, which keeps name and numeric arguments in drawing
    // order. The tests read it through strokes() and opsNamed().
    RecordingContext ops;
    // In drawing order, so with seven day names index i is the i-th day of the week shown.
    std::vector<std::pair<std::string, WUColor>> texts;

    void save() override { ops.save(); }
    void restore() override { ops.restore(); }
    void concatTransform(const platform::ui::AffineTransform& t) override {
        ops.concatTransform(t);
    }
    void setAlpha(double a) override { ops.setAlpha(a); }
    void setBlendMode(platform::gfx::BlendMode m) override { ops.setBlendMode(m); }
    void setFillColor(const WUColor& c) override { ops.setFillColor(c); }
    void setStrokeColor(const WUColor& c) override { ops.setStrokeColor(c); }
    void setLineWidth(double w) override { ops.setLineWidth(w); }
    void setLineCap(platform::gfx::LineCap c) override { ops.setLineCap(c); }
    void setLineDash(const std::vector<double>& d, double p) override { ops.setLineDash(d, p); }
    void moveTo(platform::ui::Point p) override { ops.moveTo(p); }
    void lineTo(platform::ui::Point p) override { ops.lineTo(p); }
    void addArc(platform::ui::Point c, double r, double s, double e) override {
        ops.addArc(c, r, s, e);
    }
    void addRect(const platform::ui::Rect& r) override { ops.addRect(r); }
    void addRoundedRect(const platform::ui::Rect& r, double radius) override {
        ops.addRoundedRect(r, radius);
    }
    void addEllipse(const platform::ui::Rect& r) override { ops.addEllipse(r); }
    void closePath() override { ops.closePath(); }
    void fillPath() override { ops.fillPath(); }
    void strokePath() override { ops.strokePath(); }
    void clipPath() override { ops.clipPath(); }
    void fillPathWithLinearGradient(platform::ui::Point s, platform::ui::Point e, const WUColor& f,
                                    const WUColor& t) override {
        ops.fillPathWithLinearGradient(s, e, f, t);
    }
    void strokePathWithLinearGradient(platform::ui::Point s, platform::ui::Point e,
                                      const WUColor& f, const WUColor& t) override {
        ops.strokePathWithLinearGradient(s, e, f, t);
    }
    void drawImage(const platform::ui::WUImage& i, const platform::ui::Rect& r) override {
        ops.drawImage(i, r);
    }
    void drawText(const platform::gfx::TextRun& run) override {
        ops.drawText(run);
        texts.emplace_back(run.text, run.color);
    }
};

// Each stroke's colour and the y its path ends at.
struct Stroke {
    WUColor color;
    double endY;
};

// Walks the calls once, remembering the last stroke colour and the last line end, and notes both
// at each stroke. Save and restore are not followed, so a stroke gets the colour most recently
// set.
std::vector<Stroke> strokes(const RecordingContext& rec) {
    std::vector<Stroke> out;
    WUColor color;
    // NaN equals nothing, so a stroke that comes before any line cannot match an expected height
    // by chance.
    double y = NAN;
    for (const auto& op : rec.ops()) {
        if (op.name == "strokeColor")
            color = {op.args[0], op.args[1], op.args[2], op.args[3]};
        else if (op.name == "lineTo")
            y = op.args[1];
        else if (op.name == "stroke")
            out.push_back({color, y});
    }
    return out;
}

// The goal and totals are plain Values so that a test can pass a wrong type. The other entries are
// fixed, and some tests count on them, such as the 54000 steps.
Dictionary week(std::optional<Value> goal, Value totals) {
    Dictionary info;
    // Without a goal the key is left out altogether, which is a different input from a goal of 0.
    if (goal)
        info[kVTWeeklySummaryInfoMostRecentGoalKey] = *goal;
    info[kVTWeeklySummaryInfoGoalAchievedCountKey] = Value(3);
    info[kVTWeeklySummaryInfoDailyTotalsKey] = std::move(totals);
    info[kVTWeeklySummaryInfoTotalEnergyBurnKey] = Value(2100.0);
    info[kVTWeeklySummaryInfoTotalStepsKey] = Value(54000);
    info[kVTWeeklySummaryInfoWheelchairUseKey] = Value(1);
    info[kVTWeeklySummaryInfoTotalPushCountKey] = Value(0);
    info[kVTWeeklySummaryInfoTotalDistanceKey] = Value(36000.0);
    info[kVTWeeklySummaryInfoFlightsClimbedKey] = Value(60);
    info[kVTWeeklySummaryInfoTotalBriskMinutesKey] = Value(125.0);
    return info;
}

platform::Array totals(std::vector<double> days) {
    platform::Array a;
    for (double d : days)
        a.push_back(Value(d));
    return a;
}

class RingdialWeeklySummaryTest : public RingdialAppFixture {
protected:
    std::shared_ptr<VGUIFormattingManager> formatting() {
        return VGUISharedApplication().formattingManager();
    }
    // The main queue is drained before returning, so that work the unit change posts there has run
    // when the caller reads the labels.
    void useKilojoules(bool on) {
        VGUISharedApplication().unitManager()->setUserActiveEnergyBurnedUnit(
            on ? VTUnit::kilojouleUnit() : VTUnit::kilocalorieUnit());
        drainMain();
    }
    // Presented without animation and laid out at once, so frames can be read as soon as this
    // returns. The page must be free: a caller that presents again closes the previous screen
    // first.
    std::shared_ptr<RGWeeklySummaryViewController> present(std::optional<Dictionary> info) {
        auto screen = std::make_shared<RGWeeklySummaryViewController>(info, formatting());
        page().presentViewController(screen, false);
        app_->window().layoutIfNeeded();
        return screen;
    }
    void launchOnPage(const std::string& fixture = "walker") {
        load(fixture);
        // Set before launch, so that the app comes up on the activity page and not on the
        // explanation of the rings.
        VGUISetHasPresentedRingExplanation();
        launch();
        ASSERT_TRUE(root().showingActivity());
    }
};

} // namespace

TEST_F(RingdialWeeklySummaryTest, TheGraphScalesTheWeekBetweenItsLowestAndHighestDay) {
    const double W = 124, H = 47.5;
    const auto& colors = platform::ui::VGUIMetricColors::energyColors();
    // Draws the layer straight into the recorder, with no window or render pass. The frame comes
    // first because the scale and the columns derive from its size.
    auto draw = [&](std::vector<double> days, double goal, GraphRecorder& rec) {
        auto graph = RGWeeklyGoalGraphLayer::initWithDailyTotals(days, goal, colors);
        graph->setFrame(platform::ui::makeRect(0, 0, W, H));
        graph->drawLayerInContext(*graph, rec);
        return graph;
    };
    {
        GraphRecorder rec;
        auto graph = draw({0, 0, 500, 0, 0, 0, 0}, 400, rec);
        // The bottom of the range is nine tenths of the lowest value, with the goal counted and
        // days of 0 left out: 400 x 0.9 = 360. The top is the larger of the best day and the goal
        // plus a tenth, here 500 over 440.
        EXPECT_EQ(graph->minRange(), 360);
        EXPECT_EQ(graph->maxRange(), 500);
        const auto s = strokes(rec.ops);
        ASSERT_EQ(s.size(), 2u) << "the goal line and one bar";
        // Points per unit of energy: the height less 3 points at the top, over the range 500 -
        // 360. The goal lies 40 above the bottom, so its line is at floor(47.5 - 40 x 44.5 / 140)
        // = 34, and the day of 500 reaches up to y = 3.
        const float k = float(H - 3) / float(140);
        EXPECT_EQ(s[0].endY, std::floor(H - 40 * k));
        EXPECT_EQ(s[0].color, graph->goalColor());
        // A day above the goal has its own colour; the days below it in the next block share the
        // goal line's colour.
        EXPECT_EQ(s[1].color, colors.nonGradientTextColor);
        EXPECT_EQ(s[1].endY, 3);
        const auto moves = rec.ops.opsNamed("moveTo");
        ASSERT_EQ(moves.size(), 2u);
        // The first moveTo belongs to the goal line, the second to the bar. Two columns of 124 / 7
        // plus half a column make 44.28, so the bar stands at x = 44.5.
        EXPECT_EQ(moves[1].args[0], std::floor(2 * W / 7 + W / 14) + 0.5) << "the third column";
    }
    {
        GraphRecorder rec;
        auto graph = draw({100, 200, 300, 350, 390, 0, 380}, 400, rec);
        EXPECT_EQ(graph->minRange(), 90);
        EXPECT_EQ(graph->maxRange(), 440) << "floor(goal x 1.1)";
        const auto s = strokes(rec.ops);
        // The goal line and six bars, since the day of 0 gets none.
        ASSERT_EQ(s.size(), 7u);
        // With no day above the goal the range still ends at 440, which leaves room over the line:
        // floor(47.5 - 310 x 44.5 / 350) = 8.
        EXPECT_GT(s[0].endY, 3) << "the goal line under the top";
        for (size_t i = 1; i < s.size(); ++i)
            EXPECT_EQ(s[i].color, graph->goalColor()) << i;
    }
    {
        GraphRecorder rec;
        draw({450, 300, 420}, 400, rec);
        ASSERT_EQ(rec.texts.size(), 7u);
        // The names of all seven days are drawn even when three totals are given; days without a
        // total yet are grey.
        for (size_t i = 0; i < 7; ++i)
            EXPECT_EQ(rec.texts[i].second, i < 3 ? WUColor::white() : (WUColor{0.3, 0.3, 0.3, 1}))
                << i;
        EXPECT_EQ(strokes(rec.ops).size(), 4u);
    }
    {
        GraphRecorder rec;
        draw({450, 300, 420}, 0, rec);
        EXPECT_TRUE(rec.ops.ops().empty()) << "a goal of 0 draws nothing";
    }
    {
        // A goal too small for a range still draws finite lines.
        GraphRecorder rec;
        auto graph = draw({1, 1}, 1, rec);
        // The range is what the height is divided by, so a width of at least 1 keeps the scale
        // finite when goal and days nearly coincide.
        EXPECT_EQ(graph->maxRange(), graph->minRange() + 1);
        for (const auto& op : rec.ops.ops())
            for (double a : op.args)
                EXPECT_TRUE(std::isfinite(a)) << op.name;
    }
}

TEST_F(RingdialWeeklySummaryTest, TheGraphNamesTheDaysFromTheFirstOfTheFitnessWeek) {
    const auto symbols = platform::JXDateFormatter().veryShortWeekdaySymbols();
    ASSERT_EQ(symbols.size(), 7u);
    struct Case {
        int firstDay;
        bool rtl;
    };
    // firstDay counts from 1 and the symbols from 0. With firstDay 2 the first name is symbols[1]
    // and the last is symbols[(2 + 5) % 7], which wraps round to symbols[0].
    for (const Case& c : std::vector<Case>{{1, false}, {2, false}, {2, true}}) {
        ASSERT_TRUE(VTSetFirstDayOfWeekForWeeklyGoalCalculations(c.firstDay));
        platform::ui::WUView::setUserInterfaceLayoutDirection(
            c.rtl ? platform::ui::WULayoutDirection::RightToLeft
                  : platform::ui::WULayoutDirection::LeftToRight);
        auto graph = RGWeeklyGoalGraphLayer::initWithDailyTotals(
            {500}, 400, platform::ui::VGUIMetricColors::energyColors());
        graph->setFrame(platform::ui::makeRect(0, 0, 124, 47.5));
        GraphRecorder rec;
        graph->drawLayerInContext(*graph, rec);
        ASSERT_EQ(rec.texts.size(), 7u);
        EXPECT_EQ(rec.texts[0].first, symbols[size_t(c.firstDay - 1)]) << c.firstDay;
        EXPECT_EQ(rec.texts[6].first, symbols[size_t((c.firstDay + 5) % 7)]) << c.firstDay;
        // The names are drawn in the same order in both directions; right to left mirrors the x
        // position alone. That is why the checks on texts above hold for either.
        const auto first = rec.ops.opsNamed("text")[0];
        if (c.rtl) {
            EXPECT_GT(first.args[0], 100) << "the first column at the right edge";
        } else {
            EXPECT_LT(first.args[0], 20);
        }
    }
}

TEST_F(RingdialWeeklySummaryTest, TheTotalsPanelShowsTheRowsTheWearerHas) {
    struct Case {
        std::string name;
        bool wheelchair, floors;
        std::vector<std::string> titles;
        double height0, height1;
    };
    // The height follows the number of rows: 4, 5 and 6 rows take 204, 245 and 286 on variant 0,
    // which is 41 more for each row, and 43 more on variant 1.
    const std::vector<Case> cases = {
        {"walker",
         false,
         true,
         {"ACTIVE CALORIES", "AVERAGE CALORIES", "STEPS", "DISTANCE", "FLIGHTS CLIMBED",
          "ACTIVE TIME"},
         286,
         300},
        {"no floor counting",
         false,
         false,
         {"ACTIVE CALORIES", "AVERAGE CALORIES", "STEPS", "DISTANCE", "ACTIVE TIME"},
         245,
         257},
        {"wheelchair",
         true,
         true,
         {"ACTIVE CALORIES", "AVERAGE CALORIES", "PUSHES", "ACTIVE TIME"},
         204,
         214},
    };
    for (const Case& c : cases) {
        // Decides whether the flights row is there, so it is set before the panel is built. A
        // wheelchair user gets neither flights nor distance, even with floor counting available.
        WMPedometer::setFloorCountingAvailableForFixture(c.floors);
        RGWeeklyTotals t;
        t.energyInCalories = 2100;
        t.briskMinutes = 125;
        t.steps = 54000;
        // Steps and pushes are both filled in for every case, so the flag and not a missing value
        // decides which one is shown.
        t.isWheelchairUser = c.wheelchair;
        t.pushCount = 1200;
        t.flights = 60;
        t.distanceInMeters = 36000;
        t.days = 7;
        for (int variant : {0, 1}) {
            platform::ui::WUScreen::setDeviceVariant(variant);
            auto stats = RGWeeklyGoalStatsView::initWithTotals(t, formatting());
            std::vector<std::string> titles;
            for (auto* row : stats->shownRows())
                titles.push_back(row->title());
            EXPECT_EQ(titles, c.titles) << c.name;
            EXPECT_EQ(stats->separators().size(), c.titles.size()) << c.name;
            // The offered height of 1000 is far more than needed, so the answer is the panel's own
            // height and not the limit.
            const auto size = stats->sizeThatFits({140, 1000});
            EXPECT_EQ(size.height, variant ? c.height1 : c.height0) << c.name;
            // Every row fits in the panel at the row pitch, each a line below its separator (to the
            // pixel).
            stats->setFrame(platform::ui::makeRect(0, 0, 140, size.height));
            stats->layoutIfNeeded();
            const auto rows = stats->shownRows();
            for (size_t i = 0; i < rows.size(); ++i) {
                // Rows are measured from the first separator, which is 1 point high, and follow at
                // a pitch of 42 or 44. The tolerance of a quarter point leaves room for rounding
                // to the pixel.
                EXPECT_NEAR(rows[i]->frame().origin.y,
                            stats->separators()[0]->frame().origin.y + 1 +
                                double(i) * (variant ? 44 : 42),
                            0.25)
                    << c.name << " row " << i;
            }
            EXPECT_LE(rows.back()->frame().maxY(), size.height + 0.5) << c.name;
        }
        platform::ui::WUScreen::setDeviceVariant(0);
        auto stats = RGWeeklyGoalStatsView::initWithTotals(t, formatting());
        // One item serves both kinds of wearer: it holds the push count for a wheelchair user and
        // the steps otherwise.
        EXPECT_EQ(stats->stepsItem().stringValue(), c.wheelchair ? "1,200" : "54,000");
        EXPECT_EQ(stats->energyItem().stringValue(), "2,100");
        // 2100 over 7 days.
        EXPECT_EQ(stats->averageItem().stringValue(), "300");
    }
}

TEST_F(RingdialWeeklySummaryTest, AveragesActiveTimeAndAUnitChangeReformatOnlyWhatTheyShould) {
    launchOnPage();
    RGWeeklyTotals t;
    t.energyInCalories = 2100;
    // With 0 days there is nothing to divide by, and the average reads 0.
    t.days = 0;
    t.briskMinutes = 125;
    t.steps = 54000;
    t.flights = 60;
    t.distanceInMeters = 36000;
    auto stats = RGWeeklyGoalStatsView::initWithTotals(t, formatting());
    EXPECT_EQ(stats->averageItem().stringValue(), "0") << "no days, no average";
    // Minutes are split into hours and two-digit minutes: 125 is 2 x 60 + 5. A fraction is cut off
    // and not rounded, so 59.9 stays below the hour.
    EXPECT_EQ(stats->activeTimeItem().stringValue(), "2h 05m");
    EXPECT_EQ(RGWeeklyGoalStatsView::activeTimeString(59.9), "0h 59m");

    const std::string steps = stats->stepsItem().stringValue();
    const std::string flights = stats->flightsItem().stringValue();
    const std::string time = stats->activeTimeItem().stringValue();
    const std::string distance = stats->distanceItem().stringValue();
    // Formatting the same steps again would give the same text and go unnoticed. A text that no
    // formatter would produce survives only if the item is left alone.
    stats->stepsItem().setStringValue("marker");
    useKilojoules(true);
    // 2100 kcal x 4.184 = 8786.4 kJ. The titles change with the unit, too.
    EXPECT_EQ(stats->energyItem().stringValue(), "8,786");
    EXPECT_EQ(stats->energyItem().title(), "ACTIVE KILOJOULES");
    EXPECT_EQ(stats->averageItem().title(), "AVERAGE KILOJOULES");
    EXPECT_EQ(stats->distanceItem().stringValue(), distance);
    EXPECT_EQ(stats->stepsItem().stringValue(), "marker") << "steps are not formatted again";
    EXPECT_EQ(stats->flightsItem().stringValue(), flights);
    EXPECT_EQ(stats->activeTimeItem().stringValue(), time);
    (void)steps;
}

TEST_F(RingdialWeeklySummaryTest, TheGoalPanelRecommendsAndStepsWithoutRepeating) {
    launchOnPage();
    struct Case {
        std::string name;
        VTQuantity goal;
        bool show;
        std::string recommendation;
        std::string afterPlus;
    };
    // The sentence cuts 523.7 down to 523, and one press of plus goes to the round 530, not to
    // 533.7. From 9995 the next ten would be 10,000, but the goal ends at 9,999. Minutes cannot be
    // read as energy, so the sentence falls back to the general one even though a recommendation
    // was asked for.
    const std::vector<Case> cases = {
        {"recommended", VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 523.7), true,
         "We suggest 523 calories a day.", "530 kcal"},
        {"near the top", VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 9995), false,
         "Choose a daily Move goal.", "9,999 kcal"},
        {"not an energy", VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), 30), true,
         "Choose a daily Move goal.", ""},
    };
    for (const Case& c : cases) {
        clearLines();
        std::vector<std::string> errors;
        // The sink writes into the errors of this pass by reference, so it has to be taken out
        // again before the vector goes out of scope.
        platform::log::setTestSink([&](const platform::log::LogLine& l) {
            if (l.category == "coaching")
                errors.push_back(l.message);
        });
        auto panel =
            RGWeeklyGoalSettingView::initWithRecommendedNewGoal(c.goal, c.show, formatting());
        EXPECT_EQ(panel->recommendedGoalLabel().text, c.recommendation) << c.name;
        // An empty afterPlus marks the case whose goal is not an energy: it logs one line, the
        // others none.
        EXPECT_EQ(errors.size(), c.afterPlus.empty() ? 1u : 0u) << c.name;
        platform::log::setTestSink({});
        if (c.afterPlus.empty())
            continue;
        // The sequencer starts from the exact goal, 523.7, although the sentence shows whole
        // calories.
        EXPECT_EQ(panel->inputSequencer().offset(),
                  c.goal.doubleValueForUnit(VTUnit::kilocalorieUnit()));
        panel->incrementEnergy();
        EXPECT_EQ(panel->energyLabel().text, c.afterPlus) << c.name;
        const double value = panel->weeklyGoal().doubleValueForUnit(VTUnit::kilocalorieUnit());
        // Two seconds would be enough for a held button to repeat. One call to incrementEnergy()
        // has to remain one step.
        driver_->advance(2);
        EXPECT_EQ(panel->weeklyGoal().doubleValueForUnit(VTUnit::kilocalorieUnit()), value)
            << "no repeat";
        const double h = panel->sizeThatFits({140, 1000}).height;
        panel->setFrame(platform::ui::makeRect(0, 0, 140, h));
        panel->layoutIfNeeded();
        // The panel ends 10 points below the energy view.
        EXPECT_EQ(panel->energyView().frame().maxY() + 10, h) << c.name;
        EXPECT_EQ(panel->plusButton().frame(), platform::ui::makeRect(101, 0, 30, 30));
    }
}

TEST_F(RingdialWeeklySummaryTest, TheSummaryScreenShowsTheWeekOrTooLittleData) {
    launchOnPage();
    struct Case {
        std::string name;
        std::optional<Dictionary> info;
        bool enough;
    };
    // Only a goal that is a number above 0 counts as enough data. The text "400" is not converted,
    // and daily totals alone do not help.
    const std::vector<Case> cases = {
        {"seven days", week(Value(400.0), totals({450, 300, 420, 0, 500, 410, 380})), true},
        {"no goal", week(std::nullopt, totals({450})), false},
        {"goal 0", week(Value(0.0), totals({450})), false},
        {"goal not a number", week(Value("400"), totals({450})), false},
        {"NaN goal", week(Value(NAN), totals({450})), false},
        {"no dictionary", std::nullopt, false},
    };
    for (const Case& c : cases) {
        auto screen = present(c.info);
        // The bulletin and the label exclude each other: exactly one of them exists for any input
        // here.
        EXPECT_EQ(bool(screen->weeklyGoalSummaryView()), c.enough) << c.name;
        EXPECT_EQ(bool(screen->notEnoughDataLabel()), !c.enough) << c.name;
        if (!c.enough) {
            EXPECT_EQ(screen->notEnoughDataLabel()->text,
                      "Wear your watch for a few more days to see a weekly summary.");
        }
        EXPECT_EQ(screen->zuic_applicationStatusBarItem().title, "Done");
        if (c.enough) {
            auto& bulletin = *screen->weeklyGoalSummaryView();
            EXPECT_FALSE(bulletin.settingView()) << "no goal setting here";
            // The bulletin is as high as its content asks for, not as high as the scroll view, and
            // the scrollable area matches it.
            EXPECT_EQ(bulletin.frame().size.height,
                      bulletin.sizeThatFits(screen->scrollView()->bounds().size).height);
            EXPECT_EQ(screen->scrollView()->contentSize, bulletin.frame().size);
            // Digest and totals are stacked with a gap of 2 between them and 8 points below. No
            // goal panel adds to the height here.
            EXPECT_EQ(bulletin.bounds().size.height, bulletin.digestView().frame().size.height + 2 +
                                                         bulletin.statsView().frame().size.height +
                                                         8);
        }
        ASSERT_TRUE(screen->zuic_applicationStatusBarItem().tapTitle());
        // Lets the dismissal finish, which also frees the page for the next case.
        driver_->advance(1);
        EXPECT_FALSE(page().presentedViewController()) << c.name << ": Done closes it";
    }
}

TEST_F(RingdialWeeklySummaryTest, TheDigestSentenceFollowsTheDayOfTheWeekAndTheUnit) {
    launchOnPage();
    // The cases are placed relative to the start of the current fitness week, so they hold
    // whichever day the clock begins on.
    const auto first = vt_startOfFitnessWeekBeforeDate(platform::Clock::wallNow());
    struct Case {
        std::string name;
        VTActivitySummary::Date now;
        double goal;
        std::string sentence;
    };
    // On the first day of a new week the count is told as last week's, and from then on as this
    // week's; the second case is three days later. The goal of 300.7 is cut to 300.
    const std::vector<Case> cases = {
        {"first day", first + std::chrono::hours(9), 300.7,
         "Last week you beat your goal 3 times. Goal: 300 calories."},
        {"later day", first + std::chrono::hours(24 * 3 + 9), 300.7,
         "This week you beat your goal 3 times. Goal: 300 calories."},
    };
    for (const Case& c : cases) {
        // The wall clock is set before the digest is built, as the sentence depends on the day.
        clock_->setWallNow(c.now);
        auto digest = RGWeeklyGoalDigestView::initWithMostRecentWeeklyGoal(
            c.goal, 3, {450, 300}, platform::ui::DRUISRectCornerAllCorners, formatting());
        EXPECT_EQ(digest->digestLabel().text, c.sentence) << c.name;
    }
    // A unit change rewrites the sentence alone.
    auto digest = RGWeeklyGoalDigestView::initWithMostRecentWeeklyGoal(
        300.7, 3, {450, 300}, platform::ui::DRUISRectCornerAllCorners, formatting());
    const std::string title = digest->titleLabel().text;
    useKilojoules(true);
    // The unrounded goal is converted: 300.7 x 4.184 = 1258.1, while the 300 shown before would
    // give 1255. The clock still stands on the later day, hence "This week".
    EXPECT_EQ(digest->digestLabel().text,
              "This week you beat your goal 3 times. Goal: 1,258 kilojoules.");
    EXPECT_EQ(digest->titleLabel().text, title);
}

TEST_F(RingdialWeeklySummaryTest, TheSummaryOfAWeekAndOfTooLittleData) {
    for (int variant : {0, 1}) {
        for (bool enough : {true, false}) {
            // The variant has to be in place before the app launches, so each of the four images
            // gets a launch of its own, ended by quit() and freshRoot().
            platform::ui::WUScreen::setDeviceVariant(variant);
            launchOnPage();
            present(enough ? week(Value(400.0), totals({450, 300, 420, 0, 500, 410, 380}))
                           : week(std::nullopt, totals({})));
            // Gives the screen a second to come to rest before it is rendered.
            driver_->advance(1);
            const std::string name = std::string("ringdial-weekly-") +
                                     (enough ? "week-" : "no-data-") + std::to_string(variant);
            const std::string path = ::testing::TempDir() + "/" + name + ".png";
            ASSERT_TRUE(driver_->renderPNG(path));
            auto image = platform::ui::WUImage::fromPNG(path, 2);
            ASSERT_TRUE(image);
            EXPECT_TRUE(testsupport::matchesGolden(*image, name));
            quit();
            freshRoot();
        }
    }
}

TEST_F(RingdialWeeklySummaryTest, OddSummaryValuesReadAsZeroOrAreSkipped) {
    struct Case {
        std::string name;
        Dictionary info;
        double goal;
        std::vector<double> days;
        int32_t steps;
    };
    // The goal is NaN, and text stands where an array and a number belong. Such entries read as 0
    // or as no days at all.
    Dictionary odd = week(Value(NAN), Value("seven"));
    odd[kVTWeeklySummaryInfoTotalStepsKey] = Value("many");
    // Two days too many, and a step count far beyond 32 bits: the first seven days are kept and
    // the steps stop at INT32_MAX.
    Dictionary huge = week(Value(400.0), totals({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    huge[kVTWeeklySummaryInfoTotalStepsKey] = Value(1e300);
    // NaN is a number and keeps its place as 0, while the text is dropped, so {100, NaN, "x", 300}
    // becomes {100, 0, 300}.
    platform::Array mixed = totals({100, NAN});
    mixed.push_back(Value("x"));
    mixed.push_back(Value(300.0));
    const std::vector<Case> cases = {
        {"empty", Dictionary{}, 0, {}, 0},
        {"wrong types and NaN", odd, 0, {}, 0},
        {"more than seven days, steps too large", huge, 400, {1, 2, 3, 4, 5, 6, 7}, INT32_MAX},
        {"mixed days", week(Value(400), mixed), 400, {100, 0, 300}, 54000},
    };
    launchOnPage();
    for (const Case& c : cases) {
        const auto v = RGWeeklySummaryValues::fromDictionary(c.info);
        EXPECT_EQ(v.mostRecentGoal, c.goal) << c.name;
        EXPECT_EQ(v.dailyTotals, c.days) << c.name;
        // The day count is that of the days kept, not of the entries passed in.
        EXPECT_EQ(v.totals.days, int32_t(c.days.size())) << c.name;
        EXPECT_EQ(v.totals.steps, c.steps) << c.name;
        // And the screen shows them without trouble.
        auto screen = present(c.info);
        driver_->advance(1);
        // A positive goal is enough for the summary, whatever became of the days.
        EXPECT_EQ(bool(screen->weeklyGoalSummaryView()), c.goal > 0) << c.name;
        page().dismissViewControllerAnimated(false);
    }
}

TEST_F(RingdialWeeklySummaryTest, TheBulletinOffersAGoalOnlyWithARecommendation) {
    launchOnPage();
    struct Case {
        double recommended;
        bool setting;
        double goalKcal;
        std::string text;
    };
    // A negative recommendation means no goal panel. With 0 the panel appears without a suggestion
    // and starts from the week's own goal of 400; with 520 it suggests that number and starts from
    // it.
    const std::vector<Case> cases = {
        {-1, false, 0, ""},
        {0, true, 400, "Choose a daily Move goal."},
        {520, true, 520, "We suggest 520 calories a day."},
    };
    const auto info = week(Value(400.0), totals({450, 300, 420}));
    for (const Case& c : cases) {
        auto bulletin =
            RGWeeklyGoalBulletinView::initWithFrame({}, info, c.recommended, 0, formatting());
        EXPECT_EQ(bool(bulletin->settingView()), c.setting) << c.recommended;
        // Inside the bulletin the digest rounds its lower corners alone, whether or not a goal
        // panel follows.
        EXPECT_EQ(bulletin->digestView().platter().roundedCorners(),
                  unsigned(platform::ui::DRUISRectCornerBottomLeft |
                           platform::ui::DRUISRectCornerBottomRight));
        const auto size = bulletin->sizeThatFits({136, 1000});
        bulletin->setFrame(platform::ui::makeRect(0, 0, size.width, size.height));
        bulletin->layoutIfNeeded();
        // Layout must not change the height that sizeThatFits() promised, with or without the goal
        // panel.
        EXPECT_EQ(bulletin->bounds().size.height, size.height) << c.recommended;
        if (!c.setting) {
            // The goal comes from the panel, so without one there is none to return, although the
            // week has a goal of 400.
            EXPECT_FALSE(bulletin->weeklyGoal());
            continue;
        }
        EXPECT_EQ(bulletin->weeklyGoal()->doubleValueForUnit(VTUnit::kilocalorieUnit()),
                  c.goalKcal);
        EXPECT_EQ(bulletin->settingView()->recommendedGoalLabel().text, c.text);
        // The goal panel comes last, 2 points below the totals.
        EXPECT_EQ(bulletin->settingView()->frame().minY(),
                  bulletin->statsView().frame().maxY() + 2);
    }
}
