/*
 * Turns the health records between two dates into four chart series. run takes the current time
 * and calls chartsFor, which sorts amounts into fixed intervals and gets the stand points from
 * standHourInfos, which reads the store again. The handler is called on the thread that called
 * run, before run returns, unless stop was called first.
 */
#include "platform/health/VGUIActivityChartQuery.h"

#include "platform/dispatch/Clock.h"

#include <algorithm>
#include <cmath>

namespace {

using Date = VTActivitySummary::Date;

int64_t secondsOf(Date date) {
    return std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
}

// Adds up the amounts of one kind per interval, times scale. Intervals without records stay in the
// result with 0.
VGUIChartData buckets(const std::vector<HealthQuantityRecord>& records, VTQuantityKind kind,
                      Date start, Date end, double interval, double scale) {
    VGUIChartData points;
    // Written as a negation so that NaN is refused as well as intervals under one second.
    if (!(interval >= 1) || end <= start)
        return points;
    int64_t from = secondsOf(start), span = secondsOf(end) - from;
    // Rounded up so that a remainder gets its own shorter bucket: 4500 s in steps of 1800 s gives
    // 3 buckets, the last covering 900 s.
    auto count = size_t(std::ceil(double(span) / interval));
    for (size_t i = 0; i < count; ++i)
        points.push_back({start + std::chrono::seconds(int64_t(double(i) * interval)), 0});
    // The time check also keeps the index in range: with a span of 4500 s the last offset, 4499,
    // falls in bucket 2 of 0 to 2.
    for (const HealthQuantityRecord& record : records)
        if (record.kind == kind && record.when >= from && record.when < from + span)
            points[size_t(double(record.when - from) / interval)].y += record.baseValue * scale;
    return points;
}

} // namespace

std::vector<_VTActivityStatisticsStandHourInfo>
VGUIActivityChartQuery::standHourInfos(VTHealthStore& store, Date start, Date end, Date now) {
    auto records = store.recordsBetween(start, end);
    std::vector<_VTActivityStatisticsStandHourInfo> infos;
    // The hour that contains now is included: with a start at midnight and now at 10:20 there are
    // 11 entries. Hours are steps of 3600 s from start, not clock hours.
    for (Date hour = start; hour < end && hour <= now; hour += std::chrono::hours(1)) {
        int64_t from = secondsOf(hour), to = from + 3600;
        bool stood = std::any_of(records.begin(), records.end(), [&](const auto& record) {
            return record.kind == VTQuantityKind::VelbinStandHours && record.baseValue > 0 &&
                   record.when >= from && record.when < to;
        });
        infos.emplace_back(hour, stood ? _VTActivityStatisticsStandHourInfo::Stood
                                       : _VTActivityStatisticsStandHourInfo::Idle);
    }
    return infos;
}

VGUIActivityChartQuery::Charts VGUIActivityChartQuery::chartsFor(VTHealthStore& store, Date start,
                                                                 Date end, double moveInterval,
                                                                 double exerciseInterval,
                                                                 Date now) {
    auto records = store.recordsBetween(start, end);
    Charts charts;
    charts.move = buckets(records, VTQuantityKind::ActiveEnergyBurned, start, end, moveInterval, 1);
    // Exercise amounts are scaled from seconds to minutes: 300 becomes 5.
    charts.exercise = buckets(records, VTQuantityKind::VelbinExerciseTime, start, end,
                              exerciseInterval, 1.0 / 60);
    // Steps share the move interval, so both series have the same x values.
    charts.steps = buckets(records, VTQuantityKind::StepCount, start, end, moveInterval, 1);
    for (const auto& info : standHourInfos(store, start, end, now))
        charts.stand.push_back({info.timeStamp, info.state == info.Stood ? 1.0 : 0.0});
    return charts;
}

void VGUIActivityChartQuery::run(VTHealthStore& store) {
    if (stopped_)
        return;
    auto charts = chartsFor(store, start_, end_, moveInterval_, exerciseInterval_,
                            platform::Clock::wallNow());
    // Checked again because stop may be called from another thread while the store is read.
    if (!stopped_)
        handler_(charts.move, charts.exercise, charts.stand, charts.steps);
}
