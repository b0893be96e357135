#pragma once

#include "platform/ui/JXAttributedString.h"
#include "platform/ui/JXTextAttributes.h"
#include "platform/ui/WUImageView.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/fitness/VGUIMetricColors.h"
#include "platform/ui/fitness/VGUITileView.h"
#include "platform/ui/fitness/VTRingsView.h"

#include <memory>
#include <optional>
#include <string>

namespace ringdial {

// One ring in detail: a small ring with its arrow on the leading side, and beside it a header
// (title and percent) over a total line (value/goal and unit). Made plain by the tiled layout
// and set up for a ring type afterwards, as often as the tile is handed out.
class RGActivityRingDetailsView : public platform::ui::VGUITileView {
public:
    // No real reading is this small, so the first one always draws.
    static constexpr double kNotDrawn = 2.2250738585072014e-308;

    explicit RGActivityRingDetailsView(platform::ui::Rect frame = {});
    std::string className() const override { return "RGActivityRingDetailsView"; }

    // 0 move, 1 exercise, 2 stand.
    void setupForRingType(int ringType);
    int ringType() const { return ringType_; }
    void setWheelchairUser(bool wheelchairUser);
    bool isWheelchairUser() const { return wheelchairUser_; }
    // The only drawing update; the percentage is a fraction, 1 for a closed ring.
    void setValue(double value, double goal, double percentage, bool animated);
    // These only store the number.
    void setValue(double value) { value_ = value; }
    void setGoal(double goal) { goal_ = goal; }
    void setPercentage(double percentage) { percentage_ = percentage; }
    double value() const { return value_; }
    double goal() const { return goal_; }
    double percentage() const { return percentage_; }
    // Whether the last update that drew moved the ring.
    bool animated() const { return animated_; }
    const std::string& formatString() const { return formatString_; }

    const std::shared_ptr<platform::ui::VTRingsView>& ringView() const { return ringView_; }
    const std::shared_ptr<platform::ui::WUImageView>& arrowImageView() const {
        return arrowImageView_;
    }
    const std::shared_ptr<platform::ui::WULabel>& percentLabel() const { return percentLabel_; }
    const std::shared_ptr<platform::ui::WULabel>& totalLabel() const { return totalLabel_; }

    // The total line: `number` in the format's placeholder, its slash short, the unit words
    // around it in small capitals, all in `color`.
    static platform::ui::JXAttributedString
    _attributedStringWithFormat(const std::string& format, const std::string& number,
                                const platform::ui::WUColor& color);

    void layoutSubviews() override;

private:
    void rebuildForRingType();
    std::shared_ptr<platform::ui::WUImageView> _imageView(const std::string& imageName) const;
    void _setupLabels();
    void _setupStringAttributes();
    void _updateTitleLabelWithTitle(const std::string& title, double percentage);
    platform::ui::JXAttributedString
    _attributedStringForHeader(const std::string& title, double percentage,
                               const platform::ui::WUColor& color) const;
    std::string standTitle() const;
    static platform::ui::WUFont totalFont();

    int ringType_ = -1;
    bool setupComplete_ = false;
    std::string title_;
    std::string formatString_;
    const platform::ui::VGUIMetricColors* colors_ = nullptr;
    std::shared_ptr<platform::ui::VTRingsView> ringView_;
    std::shared_ptr<platform::ui::WUImageView> arrowImageView_;
    std::shared_ptr<platform::ui::WULabel> percentLabel_;
    std::shared_ptr<platform::ui::WULabel> totalLabel_;
    std::optional<platform::ui::JXTextAttributes> headerStringAttributes_;
    bool wheelchairUser_ = false;
    double value_ = kNotDrawn, goal_ = kNotDrawn, percentage_ = kNotDrawn;
    bool animated_ = false;
};

} // namespace ringdial
