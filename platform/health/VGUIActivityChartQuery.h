#pragma once

#include "platform/health/VTHealthStore.h"

#include <atomic>
#include <functional>
#include <vector>

// One point of a chart: the start of its bucket and the amount in it.
struct VGUIChartPointNumeric {
    VTActivitySummary::Date x;
    double y = 0;
    bool operator==(const VGUIChartPointNumeric&) const = default;
};
using VGUIChartData = std::vector<VGUIChartPointNumeric>;

// An hour of the day and whether the wearer stood in it.
struct _VTActivityStatisticsStandHourInfo {
    enum State { Idle = 0, Stood = 1 };
    _VTActivityStatisticsStandHourInfo(VTActivitySummary::Date timeStamp, State state)
        : timeStamp(timeStamp), state(state) {}
    VTActivitySummary::Date timeStamp;
    State state;
};

// The day's charts: energy (kcal) per move interval, exercise minutes per exercise interval,
// one stand point an hour up to `now` (y 1 stood, 0 not), and steps per move interval, each
// from `start` in whole intervals (the last one cut at `end`: a day with a clock change has
// 46 or 50 half hours).
class VGUIActivityChartQuery {
public:
    using Handler = std::function<void(const VGUIChartData& move, const VGUIChartData& exercise,
                                       const VGUIChartData& stand, const VGUIChartData& steps)>;
    struct Charts {
        VGUIChartData move, exercise, stand, steps;
    };

    VGUIActivityChartQuery(VTActivitySummary::Date start, VTActivitySummary::Date end,
                           double moveIntervalSeconds, double exerciseIntervalSeconds,
                           Handler handler)
        : start_(start), end_(end), moveInterval_(moveIntervalSeconds),
          exerciseInterval_(exerciseIntervalSeconds), handler_(std::move(handler)) {}

    static Charts chartsFor(VTHealthStore& store, VTActivitySummary::Date start,
                            VTActivitySummary::Date end, double moveIntervalSeconds,
                            double exerciseIntervalSeconds, VTActivitySummary::Date now);
    static std::vector<_VTActivityStatisticsStandHourInfo>
    standHourInfos(VTHealthStore& store, VTActivitySummary::Date start, VTActivitySummary::Date end,
                   VTActivitySummary::Date now);

    void run(VTHealthStore& store);
    void stop() { stopped_ = true; }

private:
    VTActivitySummary::Date start_, end_;
    double moveInterval_, exerciseInterval_;
    Handler handler_;
    std::atomic<bool> stopped_ = false;
};
