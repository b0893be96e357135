#pragma once

#include "platform/ui/fitness/VGUITileView.h"
#include "platform/ui/fitness/VTRingsView.h"

#include <memory>

namespace ringdial {

// The full-screen tile of the three rings. Nothing is drawn until all three fractions have
// been given; the first drawing ends the app's extended launch test.
class RGThreeRingView : public platform::ui::VGUITileView {
public:
    // A fraction not yet given.
    static constexpr double kNotGiven = -1.0;

    explicit RGThreeRingView(platform::ui::Rect frame = {});
    std::string className() const override { return "RGThreeRingView"; }

    const std::shared_ptr<platform::ui::VTRingsView>& ringsView() const { return ringsView_; }
    double percentageActiveEnergy() const { return activeEnergy_; }
    double percentageBriskMinutes() const { return briskMinutes_; }
    double percentageActiveHours() const { return activeHours_; }

    // An animated call with the value already shown changes nothing.
    void setPercentageActiveEnergy(double fraction, bool animated);
    void setPercentageBriskMinutes(double fraction, bool animated);
    void setPercentageActiveHours(double fraction, bool animated);
    void setPercentages(double activeEnergy, double briskMinutes, double activeHours,
                        bool animated);

    void layoutSubviews() override;

    // The launch report happens once a process; tests of one process start it again.
    static void _resetLaunchReportForTesting();

private:
    void setOne(double& slot, double fraction, bool animated);
    void update(bool animated);
    static void reportExtendedLaunchTestOnce();

    double activeEnergy_ = kNotGiven;
    double briskMinutes_ = kNotGiven;
    double activeHours_ = kNotGiven;
    std::shared_ptr<platform::ui::VTRingsView> ringsView_;
};

} // namespace ringdial
