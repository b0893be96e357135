#pragma once

#include "platform/foundation/Date.h"
#include "platform/ui/WUColor.h"
#include "platform/ui/WUFont.h"

#include <string>
#include <vector>

namespace platform::ui {

// The time labels under a chart: one every `axisSpacing` seconds from the interval's start,
// as the locale writes an hour ("6 AM", "18").
class VGUIChartTimeAxisDescriptor {
public:
    struct Label {
        platform::Date date;
        std::string text;
    };

    WUColor highlightedLabelColor = WUColor::white();
    WUColor unhighlightedLabelColor = WUColor::systemGray();
    int textStyle = 0;
    WUFont labelFont = WUFont::systemFontOfSize(9);
    double axisDescriptorPadding = 0;
    double axisSpacing() const { return spacing_; }
    // Spacing that is not a positive number is ignored.
    void setAxisSpacing(double seconds);

    // Cached per interval; the cache goes with the locale.
    const std::vector<Label>& labelsForInterval(const platform::Date& start,
                                                const platform::Date& end);
    void invalidateCaches() { cache_.clear(); }

private:
    double spacing_ = 6 * 3600;
    platform::Date cachedStart_, cachedEnd_;
    std::vector<Label> cache_;
};

} // namespace platform::ui
