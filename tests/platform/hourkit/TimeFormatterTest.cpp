/*
 * Checks the text that time formatters, world clock helpers and time labels produce for chosen
 * instants, zones and locales. A formatter shows its override date when it has one and the manual
 * clock's time otherwise; ticks reach observers and labels only when advance runs the main queue.
 * Zone and locale defaults are process-wide, so the tests set them through use before reading
 * text, and the threaded test joins its workers before changing them.
 */
#include "HourkitFixture.h"
#include "platform/hourkit/TMKTextAttributes.h"
#include "platform/hourkit/TMKTimeFormatter.h"
#include "platform/hourkit/TMKUITimeLabel.h"
#include "platform/hourkit/TMKWorldClockTimeFormatter.h"

#include <thread>
#include <vector>

using namespace platform;
using namespace platform::hourkit;
using platform::ui::JXRange;
using namespace std::chrono_literals;

namespace {

class TimeFormatterTest : public HourkitFixture {};

struct CountingObserver : TMKTimeFormatterObserver {
    int changes = 0;
    void timeFormatterTextDidChange(TMKTimeFormatter&) override { ++changes; }
};

// Ranges count UTF-8 bytes, not characters. 3900 seconds past noon is 1:05 PM: four bytes of time
// and three for the narrow space put PM at 7, or at 4 with the space suppressed. The Korean
// designator comes first and its two syllables take six bytes. A 24-hour text has no designator,
// so its range is empty.
TEST_F(TimeFormatterTest, TimeTextAndDesignatorRangeIn12And24HourLocales) {
    const struct {
        const char* locale;
        bool suppress;
        std::string text;
        JXRange designator;
    } cases[] = {
        {"en_US", false, "1:05\u202fPM", {7, 2}},
        {"en_US", true, "1:05PM", {4, 2}},
        {"ko_KR", true, "\uc624\ud6c41:05", {0, 6}},
        {"de_DE", true, "13:05", {}},
        {"en_GB", false, "13:05", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + (c.suppress ? " suppressed" : ""));
        use("UTC", c.locale);
        auto f = std::make_shared<TMKTimeFormatter>();
        f->setSuppressesDesignatorWhitespace(c.suppress);
        f->setOverrideDate(Date::fromUnix(kNoonUTC + 3900));
        EXPECT_EQ(f->timeAndDesignatorText(), c.text);
        EXPECT_EQ(f->designatorRangeInTimeAndDesignatorText(), c.designator);
    }
    use("UTC");
    auto f = std::make_shared<TMKTimeFormatter>();
    f->setOverrideDate(Date::fromUnix(kNoonUTC));
    // The formatter's own zone wins over the system's UTC: 12:00 plus 5:45 gives 5:45PM.
    f->setTimeZone(JXTimeZone::timeZoneWithName("Asia/Kathmandu"));
    f->setSuppressesDesignatorWhitespace(true);
    EXPECT_EQ(f->timeAndDesignatorText(), "5:45PM");
}

// Formatters of one locale and zone share ICU's: each still shows its own zone, through
// changes of zone and of locale, and beside formatters on other threads.
TEST_F(TimeFormatterTest, SharedFormattersKeepEachZoneAndLocale) {
    use("UTC");
    const struct {
        const char* zone;
        const char* us;
        const char* gb;
    } zones[] = {
        {"UTC", "12:00PM", "12:00"},
        {"Asia/Tokyo", "9:00PM", "21:00"},
        {"Asia/Kathmandu", "5:45PM", "17:45"},
        {"America/New_York", "7:00AM", "07:00"},
        {"Pacific/Pago_Pago", "1:00AM", "01:00"},
    };
    const auto formatterIn = [](const char* zone) {
        auto f = std::make_shared<TMKTimeFormatter>();
        f->setSuppressesDesignatorWhitespace(true);
        f->setOverrideDate(Date::fromUnix(kNoonUTC));
        f->setTimeZone(JXTimeZone::timeZoneWithName(zone));
        return f;
    };
    auto moving = formatterIn("UTC");
    constexpr int kThreads = 4;
    // One slot per thread, so the workers write without a lock; the slots are read only after the
    // joins.
    std::vector<int> right(kThreads, 0);
    std::vector<std::thread> threads;
    // The index t is copied into each thread because the loop goes on changing it; the rest is
    // captured by reference and outlives the joins.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (const auto& z : zones)
                if (formatterIn(z.zone)->timeAndDesignatorText() == z.us)
                    ++right[size_t(t)];
        });
    // Runs while the workers build their own formatters. The second round returns the same
    // formatter to zones it has already shown, where text left over from another zone would be
    // noticed.
    for (int round = 0; round < 2; ++round)
        for (const auto& z : zones) {
            SCOPED_TRACE(z.zone);
            moving->setTimeZone(JXTimeZone::timeZoneWithName(z.zone));
            // A failed EXPECT carries on to the joins; leaving the test here with joinable threads
            // would terminate the process.
            EXPECT_EQ(moving->timeAndDesignatorText(), z.us);
        }
    // Must come before the locale changes below, since the workers compare against US texts.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(right, std::vector<int>(kThreads, int(std::size(zones))));
    use("UTC", "en_GB");
    for (const auto& z : zones) {
        SCOPED_TRACE(z.zone);
        moving->setTimeZone(JXTimeZone::timeZoneWithName(z.zone));
        // This formatter was created under en_US, so it has to pick up the new locale as well as
        // the zone.
        EXPECT_EQ(moving->timeAndDesignatorText(), z.gb);
        EXPECT_EQ(formatterIn(z.zone)->timeAndDesignatorText(), z.gb);
    }
}

// One formatter moved from each instant to the next shows each one's wall minute: the text it
// keeps for a minute is the zone's wall minute, which a clock change or an offset in seconds
// moves off the minutes of UTC.
TEST_F(TimeFormatterTest, EachWallMinuteGetsItsOwnText) {
    use("UTC");
    const struct {
        const char* zone;
        double unixSeconds;
        const char* text;
    } steps[] = {
        {"UTC", kNoonUTC + 59, "12:00PM"},
        {"UTC", kNoonUTC + 60, "12:01PM"},
        {"UTC", kNoonUTC + 119, "12:01PM"},
        {"America/New_York", 1772953199, "1:59AM"}, // the spring's change, one second before
        {"America/New_York", 1772953200, "3:00AM"},
        {"Africa/Monrovia", 44625629, "11:15AM"}, // -0:44:30, 12:00:29 UTC
        {"Africa/Monrovia", 44625631, "11:16AM"},
    };
    auto f = std::make_shared<TMKTimeFormatter>();
    f->setSuppressesDesignatorWhitespace(true);
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.zone) + " " + std::to_string(step.unixSeconds));
        // The zone is set only when it differs, so between steps in one zone nothing but the date
        // changes. The two Monrovia instants share the UTC minute 12:00 but read 11:15:59 and
        // 11:16:01 locally, so a text kept by UTC minute would be wrong for the second.
        if (f->timeZone()->name() != step.zone)
            f->setTimeZone(JXTimeZone::timeZoneWithName(step.zone));
        f->setOverrideDate(Date::fromUnix(step.unixSeconds));
        EXPECT_EQ(f->timeAndDesignatorText(), step.text);
    }
    // Following now, the text moves with the clock.
    setWall(kNoonUTC + 59);
    f->setOverrideDate(std::nullopt);
    f->setTimeZone(JXTimeZone::timeZoneWithName("UTC"));
    EXPECT_EQ(f->timeAndDesignatorText(), "12:00PM");
    // Unlike advance, setWall does not run the main queue, so the new minute has to show on
    // reading, without a tick.
    setWall(kNoonUTC + 60);
    EXPECT_EQ(f->timeAndDesignatorText(), "12:01PM");
}

TEST_F(TimeFormatterTest, APausedFormatterShowsItsOverrideDateAndDoesNotTick) {
    use("UTC");
    setWall(kNoonUTC);
    auto f = std::make_shared<TMKTimeFormatter>();
    auto observer = std::make_shared<CountingObserver>();
    f->addObserver(observer);
    f->setSuppressesDesignatorWhitespace(true);
    f->setPaused(true, "AlwaysPaused");
    f->setOverrideDate(Date::fromUnix(kNoonUTC - 3 * 3600 + 41 * 60));
    // The setters above may notify too, so the count is taken after them and only later changes
    // matter.
    const int afterSettings = observer->changes;
    advance(5min);
    EXPECT_EQ(f->timeAndDesignatorText(), "9:41AM");
    EXPECT_EQ(observer->changes, afterSettings);
    f->setOverrideDate(std::nullopt);
    f->setPaused(false, "AlwaysPaused");
    // The clock kept moving during the pause: noon plus five minutes, not the 9:41 of the
    // override.
    EXPECT_EQ(f->timeAndDesignatorText(), "12:05PM");
    const int resumed = observer->changes;
    advance(60s);
    // From 12:05:00, sixty seconds cross one minute boundary, which gives one notification.
    EXPECT_EQ(observer->changes, resumed + 1);
    // Any reason still held keeps it paused.
    f->setPaused(true, "a");
    f->setPaused(true, "b");
    f->setPaused(false, "a");
    EXPECT_TRUE(f->isPaused());
}

TEST_F(TimeFormatterTest, DayAndDifferenceTexts) {
    use("UTC");
    const struct {
        double now, offset;
        const char* day;
        const char* difference;
        // Where the unit begins, and with it the caps run: after the three characters of "-11", or
        // the five of "+5:45".
        size_t capsAt;
    } cases[] = {
        {kNoonUTC - 7 * 3600, -11 * 3600, "Yesterday", "-11HRS", 3},
        {kNoonUTC, -11 * 3600, "Today", "-11HRS", 3},
        {kNoonUTC, 14 * 3600, "Tomorrow", "+14HRS", 3},
        {kNoonUTC - 2 * 3600, 14 * 3600, "Today", "+14HRS", 3}, // exactly next midnight
        {kNoonUTC, 5 * 3600 + 2700, "Today", "+5:45HRS", 5},
        {kNoonUTC, -3600, "Today", "-1HR", 2},
        {kNoonUTC, 0, "Today", "+0HRS", 2},
    };
    // The day compares the clock's time plus the offset with today: 05:00 less 11 hours is 18:00
    // yesterday, and 12:00 plus 14 hours is 02:00 tomorrow. Landing exactly on the next midnight
    // still counts as today. The unit is singular for one hour, but plural for zero.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.difference);
        setWall(c.now);
        EXPECT_EQ(TMKWorldClockTimeFormatter::dayForOffset(c.offset), c.day);
        const auto text = TMKWorldClockTimeFormatter::differenceForOffset(c.offset, true);
        EXPECT_EQ(text.string(), c.difference);
        // Stops the test here if a run is absent, since both are indexed below.
        ASSERT_EQ(text.runs().size(), 2u);
        EXPECT_FALSE(text.runs()[0].attributes.hasMarker(TMKWorldClockCapsAttribute));
        EXPECT_EQ(text.runs()[1].range.location, c.capsAt);
        EXPECT_TRUE(text.runs()[1].attributes.hasMarker(TMKWorldClockCapsAttribute));
        EXPECT_EQ(TMKWorldClockTimeFormatter::differenceForOffset(c.offset, false).runs().size(),
                  1u);
    }
}

TEST_F(TimeFormatterTest, ALabelTicksEachMinuteUnlessPaused) {
    use("UTC");
    setWall(kNoonUTC + 10);
    auto label = TMKUITimeLabel::labelWithOptions(TMKUITimeLabelOptionTimeAndDesignator);
    label->timeFormatter()->setSuppressesDesignatorWhitespace(true);
    EXPECT_EQ(label->text, "12:00PM");
    ASSERT_TRUE(label->attributedText);
    // Index 5 is the P of "12:00PM", the first character of the designator.
    EXPECT_TRUE(label->attributedText->attributesAtIndex(5).hasMarker(TMKTimeDesignatorAttribute));
    EXPECT_TRUE(label->attributedText->attributesAtIndex(5).font->smallCaps());
    advance(50s);
    EXPECT_EQ(label->text, "12:01PM");
    label->setPaused(true);
    advance(2min);
    EXPECT_EQ(label->text, "12:01PM");
    label->timeFormatter()->setOverrideDate(Date::fromUnix(kNoonUTC + 3600));
    // A pause stops the ticks only: a new override date shows at once.
    EXPECT_EQ(label->text, "1:00PM");
    label->setPaused(false);
    label->timeFormatter()->setOverrideDate(std::nullopt);
    advance(60s);
    // The clock started at 12:00:10 and has moved 50, 120 and 60 seconds, the paused two minutes
    // included.
    EXPECT_EQ(label->text, "12:04PM");
}

} // namespace
