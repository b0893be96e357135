#pragma once

#include "platform/foundation/Date.h"

namespace platform::ui {

// One point of a chart series: a moment and a number.
class VGUIChartPointNumeric {
public:
    const platform::Date& xValue() const { return x_; }
    void setXValue(const platform::Date& x) { x_ = x; }
    double yValue() const { return y_; }
    void setYValue(double y) { y_ = y; }

private:
    platform::Date x_;
    double y_ = 0;
};

} // namespace platform::ui
