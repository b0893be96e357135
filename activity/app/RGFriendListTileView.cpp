/*
 * Draws one friend's row as a small activity ring beside three lines of text. The display mode has
 * to be set before the friend, because setFriend builds the text and colours with the mode held at
 * that moment, and setDisplayMode alone redraws nothing. setFriend fills the ring and the lines
 * and then asks for a layout pass, which centres the second line and hangs the other two from it.
 */
#include "activity/app/RGFriendListTileView.h"

#include "activity/app/RGFriendListDisplayStyle.h"
#include "platform/health/RQFriendStrings.h"
#include "platform/health/VGUISharedApplication.h"
#include "platform/ui/WUScreen.h"

#include <cmath>

namespace ringdial {

using namespace platform::ui;

namespace {

// The text starts as far from the ring as the ring does from the edge: 4.5 + 33 + 4.5 = 42.
constexpr double kTextLeft = 42;
constexpr double kTextRightMargin = 4.5;
constexpr double kRingSize = 33;
constexpr double kRingLeft = 4.5;
constexpr unsigned kTruncatesLastVisibleLine = 1u << 5;

const WUColor kTileGray{29.0 / 255, 29.0 / 255, 29.0 / 255, 1};

std::string lineText(int mode, int line, const RQFriend& f,
                     const std::optional<RQFriendSnapshot>& snapshot, const VTActivitySummary& s) {
    const auto formatting = VGUISharedApplication().formattingManager();
    if (!formatting)
        return {};
    // Workouts are not part of the summary, so this mode looks them up in the friend record under
    // the snapshot's day index. A missing snapshot or a day without an entry counts as an empty
    // list.
    if (mode == 4) {
        const auto day =
            snapshot ? f.friendWorkouts.find(snapshot->snapshotIndex) : f.friendWorkouts.end();
        const std::vector<VTWorkout> none;
        const auto& workouts = day == f.friendWorkouts.end() ? none : day->second;
        return line == 2 ? RQWorkoutCountString(workouts)
                         : RQWorkoutCaloriesString(workouts, *formatting);
    }
    switch (mode * 10 + line) {
    case 2:
    case 12:
        return rq_movePercentStringWithContext(s);
    case 3:
        return rq_activeEnergyStringWithContext(s, *formatting);
    case 13:
        return rq_activeEnergyProgressStringWithContext(s, *formatting);
    case 22:
        return rq_exerciseProgressStringWithContext(s);
    case 23:
        return rq_exerciseDurationStringWithContext(s);
    case 32:
        return rq_stepsStringWithContext(s);
    case 33:
        return rq_distanceStringWithContext(s, *formatting);
    case 52:
        return rq_pushesStringWithContext(s);
    default: // mode 5 has no third line
        return {};
    }
}

} // namespace

RGFriendListTileView::RGFriendListTileView(Rect frame) : VGUITileView(frame) {
    // The same grey goes to all three states, so the tile's own background colour does not change
    // between them.
    for (unsigned state : {0u, 1u, 2u})
        setBackgroundColorForState(kTileGray, state);
    ringView_ = std::make_shared<VTActivityRingView>();
    ringView_->setBackgroundColor(WUColor::clear());
    ringView_->setHasBackground(false);
    addSubview(ringView_);
    for (auto* line : {&line1_, &line2_, &line3_}) {
        *line = std::make_shared<WULabel>();
        (*line)->numberOfLines = 1;
        (*line)->lineBreakMode = WULineBreakMode::TruncateTail;
        (*line)->allowsDefaultTighteningForTruncation = line != &line1_;
        addSubview(*line);
    }
}

void RGFriendListTileView::setFriend(const RQFriend& friendRecord,
                                     const std::optional<RQFriendSnapshot>& snapshot) {
    friend_ = friendRecord;
    // Carried-forward goals leave the ring empty, yet the summary below still comes from the
    // snapshot, so the text lines keep their figures. With no snapshot the lines are built from a
    // default summary.
    ringShowsDay_ = snapshot && !snapshot->hasCarriedForwardGoals;
    const VTActivitySummary summary = snapshot ? snapshot->activitySummary() : VTActivitySummary();
    if (ringShowsDay_)
        ringView_->setActivitySummaryFractions(snapshot->energyBurnedGoalPercentage(),
                                               snapshot->briskMinutesGoalPercentage(),
                                               snapshot->activeHoursGoalPercentage(), false);
    else
        ringView_->setActivitySummaryFractions(0, 0, 0, false);
    showLines(friendRecord, snapshot, summary);
    setNeedsLayout();
}

void RGFriendListTileView::showLines(const RQFriend& f,
                                     const std::optional<RQFriendSnapshot>& snapshot,
                                     const VTActivitySummary& summary) {
    JXTextAttributes name;
    name.font = RGFriendListDisplayStyle::nameFont();
    name.foregroundColor = WUColor::white();
    JXAttributedString line1;
    // The wearer's own row gets a bullet in the mode's colour before the name, which itself stays
    // white.
    if (f.isMe) {
        JXTextAttributes bullet = name;
        bullet.foregroundColor = RGFriendListDisplayStyle::keyColorForDisplayMode(displayMode_);
        line1 = JXAttributedString("•", bullet);
    }
    line1.appendAttributedString(JXAttributedString(f.displayName, name));
    line1_->setAttributedText(line1);
    JXTextAttributes figure;
    figure.font = RGFriendListDisplayStyle::lineFont();
    figure.foregroundColor = RGFriendListDisplayStyle::keyColorForDisplayMode(displayMode_);
    line2_->setAttributedText(
        JXAttributedString(lineText(displayMode_, 2, f, snapshot, summary), figure));
    figure.foregroundColor = WUColor::white();
    line3_->setAttributedText(
        JXAttributedString(lineText(displayMode_, 3, f, snapshot, summary), figure));
}

void RGFriendListTileView::layoutSubviews() {
    VGUITileView::layoutSubviews();
    const Rect b = bounds();
    const double width = b.size.width - kTextLeft - kTextRightMargin;
    // An empty second line is measured as one line of its font.
    JXAttributedString measured;
    if (line2_->attributedText && !line2_->attributedText->string().empty()) {
        measured = *line2_->attributedText;
    } else {
        JXTextAttributes line;
        line.font = RGFriendListDisplayStyle::lineFont();
        measured = JXAttributedString(" ", line);
    }
    const double h =
        measured.boundingRectWithSize({width, b.size.height}, 1u | kTruncatesLastVisibleLine)
            .size.height;
    const double y2 = b.size.height / 2 - h / 2;
    line1_->setFrame({{kTextLeft, y2 - h}, {width, h}});
    line2_->setFrame({{kTextLeft, y2}, {width, h}});
    line3_->setFrame({{kTextLeft, y2 + h}, {width, h}});
    // Half of an odd height can fall between pixels, so the ring's top is rounded to the screen
    // scale.
    const double ringY = WURoundToViewScale(b.size.height / 2 - kRingSize / 2, WUScreen::scale());
    ringView_->setFrame({{kRingLeft, ringY}, {kRingSize, kRingSize}});
}

} // namespace ringdial
