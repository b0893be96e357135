// One minute tick of the world clock for 100 cities, as its display caches do it: each city's
// offset from the device's zone, which day it is there (against the day's bounds here) and
// its time of day as text, through the platform's zones and the clock framework's formatter.
// Beside it, the same values from ICU's own calls (TimeZone::getOffset, a Gregorian calendar,
// SimpleDateFormat::format on formatters made beforehand). Reports the peer's time over ours
// (goal: at least 0.8).
#include "platform/foundation/JXLocale.h"
#include "platform/foundation/JXTimeZone.h"
#include "platform/hourkit/TMKDate.h"
#include "platform/hourkit/TMKTimeFormatter.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// The ten names below are dealt out in turn, so with 100 cities each zone is used by ten of them,
// each with its own zone handle and formatter.
constexpr int kCities = 100;
constexpr int kTicks = 50;
const char* const kZones[] = {
    "America/New_York", "Europe/London",     "Asia/Kolkata",       "Asia/Kathmandu",
    "Asia/Tokyo",       "Australia/Sydney",  "Pacific/Kiritimati", "Pacific/Pago_Pago",
    "Europe/Berlin",    "America/Sao_Paulo",
};

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sums of what each side worked out. They are compared after every iteration, and adding to them
// also keeps the results from being discarded as unused.
struct Tally {
    long offsets = 0;
    long days = 0;
    size_t textBytes = 0;
};

struct OurCity {
    std::shared_ptr<const platform::JXTimeZone> zone;
    std::shared_ptr<platform::hourkit::TMKTimeFormatter> formatter;
};

double tickOurs(std::vector<OurCity>& cities, double unixNow, Tally& tally) {
    using namespace platform::hourkit;
    const auto start = Clock::now();
    const platform::Date now = platform::Date::fromUnix(unixNow);
    // The offset is the city's distance from the device's zone, not from GMT. New York seen from
    // Los Angeles in winter is -18000 - (-28800) = 10800 seconds. Moving now by that much gives an
    // instant that reads on the device's clock as the city's wall time, which is why it can be
    // held against the device's own day bounds.
    for (auto& c : cities) {
        const int offset = c.zone->secondsFromGMTForDate(now) -
                           platform::JXTimeZone::systemTimeZone()->secondsFromGMTForDate(now);
        const platform::Date shifted(now.secondsSinceReference() + offset);
        // Both comparisons are strict, so a city exactly at the next midnight still counts as
        // today. tickPeer draws the same lines, and the day totals agree only while both do.
        const int day = shifted < TMKStartOfDayForDate(now)       ? -1
                        : shifted > TMKStartOfNextDayForDate(now) ? 1
                                                                  : 0;
        c.formatter->setOverrideDate(now);
        tally.offsets += offset;
        tally.days += day;
        // The length of the AM/PM range is added to that of the text, so a misplaced or missing
        // range shows up in the total as well.
        tally.textBytes += c.formatter->timeAndDesignatorText().size() +
                           c.formatter->designatorRangeInTimeAndDesignatorText().length;
    }
    return since(start);
}

struct PeerCity {
    std::unique_ptr<icu::TimeZone> zone;
    std::unique_ptr<icu::SimpleDateFormat> formatter;
};

// Reads the date in the calendar's zone, wipes every field and sets only the date again. The
// clear() is what drops the time of day; without it the result would keep the hour and minute of
// when. The caller's calendar is left standing at that midnight.
UDate startOfDay(icu::GregorianCalendar& cal, UDate when) {
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(when, status);
    const int y = cal.get(UCAL_EXTENDED_YEAR, status), m = cal.get(UCAL_MONTH, status),
              d = cal.get(UCAL_DATE, status);
    cal.clear();
    cal.set(UCAL_EXTENDED_YEAR, y);
    cal.set(UCAL_MONTH, m);
    cal.set(UCAL_DATE, d);
    return cal.getTime(status);
}

double tickPeer(std::vector<PeerCity>& cities, icu::TimeZone& here, icu::GregorianCalendar& cal,
                double unixNow, Tally& tally) {
    const auto start = Clock::now();
    const UDate now = unixNow * 1000;
    UErrorCode status = U_ZERO_ERROR;
    for (auto& c : cities) {
        int32_t raw = 0, dst = 0, hereRaw = 0, hereDst = 0;
        // The false says that now is UTC and not local wall time. ICU gives the standard offset
        // and the daylight saving part separately, in milliseconds: for Kathmandu against a Los
        // Angeles winter, (20700000 + 28800000) / 1000 = 49500 seconds.
        c.zone->getOffset(now, false, raw, dst, status);
        here.getOffset(now, false, hereRaw, hereDst, status);
        const int offset = (raw + dst - hereRaw - hereDst) / 1000;
        const UDate shifted = now + offset * 1000.0;
        const UDate dayStart = startOfDay(cal, now);
        // Thirty-six hours after midnight falls inside the next day whether this one has 23, 24 or
        // 25 hours. Adding 24 would land at 23:00 of the same day when the clocks go back.
        const UDate nextStart = startOfDay(cal, dayStart + 36 * 3600 * 1000.0);
        const int day = shifted < dayStart ? -1 : shifted > nextStart ? 1 : 0;
        icu::UnicodeString text;
        icu::FieldPosition designator(UDAT_AM_PM_FIELD);
        c.formatter->format(now, text, designator);
        std::string utf8;
        text.toUTF8String(utf8);
        tally.offsets += offset;
        tally.days += day;
        tally.textBytes += utf8.size() + (designator.getEndIndex() - designator.getBeginIndex());
    }
    return since(start);
}

void BM_MinuteTickOfAHundredCities(benchmark::State& state) {
    // Both are process-wide settings, fixed here so that the texts and day bounds don't depend on
    // the machine's own locale and zone.
    platform::JXLocale::setCurrentLocaleIdentifier("en_US");
    platform::JXTimeZone::setSystemTimeZone(
        platform::JXTimeZone::timeZoneWithName("America/Los_Angeles"));
    std::vector<OurCity> ours;
    std::vector<PeerCity> peers;
    const icu::Locale locale("en_US");
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    // In a skeleton, j stands for the hour in the locale's preferred cycle, so en_US gets a
    // 12-hour pattern with an AM/PM field.
    const icu::UnicodeString pattern = generator->getBestPattern(u"jmm", status);
    for (int i = 0; i < kCities; ++i) {
        const char* zone = kZones[i % std::size(kZones)];
        auto formatter = std::make_shared<platform::hourkit::TMKTimeFormatter>();
        formatter->setTimeZone(platform::JXTimeZone::timeZoneWithName(zone));
        formatter->setPaused(true, "AlwaysPaused");
        ours.push_back({platform::JXTimeZone::timeZoneWithName(zone), formatter});
        PeerCity peer;
        peer.zone.reset(icu::TimeZone::createTimeZone(zone));
        peer.formatter = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        // The formatter takes ownership of the calendar, and the calendar's zone is what makes it
        // print the city's time.
        peer.formatter->adoptCalendar(new icu::GregorianCalendar(*peer.zone, locale, status));
        peers.push_back(std::move(peer));
    }
    std::unique_ptr<icu::TimeZone> here(icu::TimeZone::createTimeZone("America/Los_Angeles"));
    icu::GregorianCalendar calendar(*here, locale, status);
    if (U_FAILURE(status)) {
        state.SkipWithError("ICU could not make the peer's formatters");
        return;
    }
    double ourSeconds = 0, peerSeconds = 0;
    // Kept outside the loop, so each iteration goes on from the minute the last one reached: ten
    // iterations of 50 ticks cover 500 different minutes, and none is served twice.
    double minute = std::floor(1798567500.0 / 60) * 60;
    for (auto _ : state) {
        Tally a, b;
        double o = 0, p = 0;
        // The two sides take turns tick by tick, so a change in the machine's load falls on both.
        for (int t = 0; t < kTicks; ++t, minute += 60) {
            o += tickOurs(ours, minute, a);
            p += tickPeer(peers, *here, calendar, minute, b);
        }
        // A ratio between two different pieces of work would mean nothing, so unequal totals end
        // the run with an error.
        if (a.offsets != b.offsets || a.days != b.days || a.textBytes != b.textBytes) {
            state.SkipWithError("ours and ICU's disagree");
            return;
        }
        // Only our time is reported as the iteration's; the peer's goes into the counters.
        state.SetIterationTime(o);
        ourSeconds += o;
        peerSeconds += p;
    }
    const double ticks = double(state.iterations()) * kTicks;
    state.counters["ticks_per_s"] = ticks / ourSeconds;
    state.counters["icu_ticks_per_s"] = ticks / peerSeconds;
    state.counters["speed_vs_icu"] = peerSeconds / ourSeconds;
}

} // namespace

BENCHMARK(BM_MinuteTickOfAHundredCities)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK_MAIN();
