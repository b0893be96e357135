/*
 * Builds the frame, badge and wheel shared by the metric cells and connects the wheel to the cell.
 * Construction comes in two steps: the constructor makes the views, then attachWheel sets the cell
 * as data source and delegate, lets the subclass prepare its rows and loads them. Later choices,
 * by crown or by selectIndex, reach the subclass through scrollWheelDidChangeCurrentIndexTo.
 */
#include "activity/app/RGGSMetricsCell.h"

#include "platform/ui/WUScreen.h"

#include <cmath>

namespace ringdial {

using namespace platform::ui;

namespace {

bool largeVariant() {
    return WUScreen::zuic_deviceVariant() == 1;
}

} // namespace

RGGSMetricsCell::RGGSMetricsCell() {
    setBackgroundColor(WUColor::clear());
    picker_ = std::make_shared<VUScrollWheel>();
    picker_->scrollView().zuic_setCrownInputScrollDirection(
        WUScrollView::kCrownInputScrollDirectionVertical);
    addSubview(picker_);

    titleLabel_ = std::make_shared<WULabel>();
    titleLabel_->textAlignment = WUTextAlignment::Center;
    titleLabel_->font = WUFont::systemFontOfSize(largeVariant() ? 10 : 9, WUFontWeight::Heavy);
    titleLabel_->textColor = WUColor::black();
    titleLabel_->layer().backgroundColor = systemGreenColor();
    // Dividing by the screen scale turns pixels into points: 6 pixels are 3 points at scale 2.
    titleLabel_->layer().cornerRadius = 6 / WUScreen::scale();
    addSubview(titleLabel_);

    greenBorderLayer_ = std::make_shared<LQLayer>();
    greenBorderLayer_->cornerRadius = 12 / WUScreen::scale();
    greenBorderLayer_->borderColor = systemGreenColor();
    greenBorderLayer_->borderWidth = 3 / WUScreen::scale();
    layer().addSublayer(greenBorderLayer_);
}

void RGGSMetricsCell::attachWheel(const std::shared_ptr<RGGSMetricsCell>& self) {
    picker_->dataSource = std::shared_ptr<VUScrollWheelDataSource>(self, this);
    picker_->delegate = std::shared_ptr<VUScrollWheelDelegate>(self, this);
    // Virtual, so it must run after construction for the subclass's version to be called, and
    // before reloadData, which needs the rows and units it prepares.
    setUpWheel();
    picker_->reloadData();
    picker_->scrollView().becomeFirstResponder();
}

void RGGSMetricsCell::setTitle(const std::string& title) {
    titleLabel_->setText(title);
    setNeedsLayout();
}

// An index outside the rows goes to the wheel as it is: the wheel keeps to its rows.
void RGGSMetricsCell::selectIndex(int index) {
    picker_->setCurrentIndex(index);
    // Passes on the index the wheel settled on rather than the one asked for, so the stored value
    // matches the row shown.
    scrollWheelDidChangeCurrentIndexTo(*picker_, picker_->currentIndex());
}

void RGGSMetricsCell::layoutSubviews() {
    WUTableViewCell::layoutSubviews();
    const double W = bounds().size.width;
    titleLabel_->sizeToFit();
    const Size fit = titleLabel_->bounds().size;
    const double vertical = largeVariant() ? 1.5 : 1;
    // On the large variant a text of 30 by 11 makes a badge of 36 by 14. In a cell 200 wide it
    // starts at 100 - 18 = 82, and the frame and wheel start at 14 + 2 = 16.
    const double w = fit.width + 6, h = fit.height + 2 * vertical;
    titleLabel_->setFrame(Rect{{std::floor(W / 2 - w / 2), 0}, {std::ceil(w), std::ceil(h)}});
    const double top = titleLabel_->frame().maxY() + 2;
    greenBorderLayer_->setFrame(Rect{{0, top}, {W, largeVariant() ? 77.0 : 66.0}});
    picker_->setFrame(Rect{{2, top}, {W - 4, largeVariant() ? 75.0 : 66.0}});
}

} // namespace ringdial
