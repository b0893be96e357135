#pragma once

#include "platform/ui/WULabel.h"
#include "platform/ui/fitness/VUScrollWheel.h"
#include "platform/ui/toolkit/WUTableViewCell.h"

#include <memory>
#include <string>

namespace ringdial {

// A set-up metric's crown-driven wheel inside a green frame, under a small green badge. The
// subclasses feed the wheel and turn its rows into values.
class RGGSMetricsCell : public platform::ui::WUTableViewCell,
                        public platform::ui::VUScrollWheelDataSource,
                        public platform::ui::VUScrollWheelDelegate {
public:
    static platform::ui::WUColor systemGreenColor() {
        return platform::ui::WUColor::rgb(48, 209, 88);
    }

    // A cell of the class, its wheel fed by it.
    template <class Cell> static std::shared_ptr<Cell> make() {
        auto cell = std::make_shared<Cell>();
        cell->attachWheel(cell);
        return cell;
    }
    RGGSMetricsCell();
    std::string className() const override { return "RGGSMetricsCell"; }

    void setTitle(const std::string& title);
    platform::ui::VUScrollWheel& picker() { return *picker_; }
    platform::ui::WULabel& titleLabel() { return *titleLabel_; }
    const platform::ui::LQLayer& greenBorderLayer() const { return *greenBorderLayer_; }

    void layoutSubviews() override;

protected:
    // Moves the wheel, then takes the row's value, as a turn of the wheel would.
    void selectIndex(int index);
    virtual void setUpWheel() {}

private:
    void attachWheel(const std::shared_ptr<RGGSMetricsCell>& self);

    std::shared_ptr<platform::ui::VUScrollWheel> picker_;
    std::shared_ptr<platform::ui::WULabel> titleLabel_;
    std::shared_ptr<platform::ui::LQLayer> greenBorderLayer_;
};

} // namespace ringdial
