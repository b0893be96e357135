#pragma once

#include "activity/app/RGDetailChartView.h"

namespace ringdial {

// The stand ring's day chart: hours, with its own defaults.
class RGDetailActiveHoursChartView : public RGDetailChartView {
public:
    std::string className() const override { return "RGDetailActiveHoursChartView"; }
};

} // namespace ringdial
