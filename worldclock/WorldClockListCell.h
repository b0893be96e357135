/*
 * Declares the row cell, which is filled through setCity, setTime and setDay and can hide its
 * changing texts for a snapshot. The static functions give the shared metrics, which the list also
 * reads to set its row height and insets. The cell holds the strong pointers to its labels and its
 * content view.
 */
#pragma once

#include "platform/ui/JXAttributedString.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/toolkit/ZUICTableViewCell.h"
#include "worldclock/WorldClockListCellConstants.h"
#include "worldclock/WorldClockListCellRenderedContent.h"
#include "worldclock/ZHLSnapshotPreparation.h"

#include <memory>
#include <string>

namespace meridians {

// One city of the list: its name, its time and a line of the day and the difference, on a
// rounded platter.
class WorldClockListCell : public platform::ui::ZUICTableViewCell, public ZHLSnapshotPreparation {
public:
    WorldClockListCell();
    std::string className() const override { return "WorldClockListCell"; }

    static const WorldClockListCellConstants& constants();
    static double height();
    // The list uses this as a negative inset, to take up the gap above the first platter.
    static double verticalPlatterPadding() { return constants().platterPadding; }
    static const char* reuseIdentifier() { return "WorldClockListCell"; }
    // Caps and designator runs in the small-caps form of `font`.
    static platform::ui::JXAttributedString smallCaps(const platform::ui::JXAttributedString& text,
                                                      const platform::ui::WUFont& font);

    void setCity(const std::string& city);
    void setTime(const platform::ui::JXAttributedString& time);
    void setDay(const std::string& day, const platform::ui::JXAttributedString& difference);
    std::string city() const { return cityLabel->text; }
    // Returns the text as displayed, with the small-caps fonts applied, so it can differ from what
    // setTime was given.
    std::optional<platform::ui::JXAttributedString> time() const {
        return timeLabel->attributedText;
    }

    void prepareForSnapshot() override;
    void undoSnapshotPreparation() override;
    bool preparedForSnapshot() const { return preparedForSnapshot_; }
    void prepareForReuse() override;
    void layoutSubviews() override;

    // Painted by the content view, not added as a subview; the same holds for dayDifferenceLabel.
    std::shared_ptr<platform::ui::WULabel> cityLabel;
    std::shared_ptr<platform::ui::WULabel> timeLabel;
    std::shared_ptr<platform::ui::WULabel> dayDifferenceLabel;
    std::shared_ptr<WorldClockListCellRenderedContent> content;

private:
    // The last inputs of setDay and setTime, kept unstyled so that the next call can tell whether
    // anything changed.
    std::string dayText_;
    platform::ui::JXAttributedString differenceText_;
    std::optional<platform::ui::JXAttributedString> timeText_;
    bool preparedForSnapshot_ = false;
};

} // namespace meridians
