#pragma once

#include "platform/ui/WULabel.h"
#include "platform/ui/WUView.h"

#include <memory>
#include <string>

namespace platform::ui {

enum class WUTableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class WUTableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2, Default = 3 };

// One row of a table: a content view with a text label (and a detail label below it in the
// subtitle style), over an optional background view.
class WUTableViewCell : public WUView {
public:
    explicit WUTableViewCell(WUTableViewCellStyle style = WUTableViewCellStyle::Default,
                             std::string reuseIdentifier = {});
    std::string className() const override { return "WUTableViewCell"; }

    WUTableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string id) { reuseIdentifier_ = std::move(id); }

    WULabel& textLabel() { return *textLabel_; }
    // Only the subtitle style has one; null otherwise.
    WULabel* detailTextLabel() { return detailTextLabel_.get(); }
    WUView& contentView() { return *contentView_; }
    const std::shared_ptr<WUView>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<WUView> view);

    WUTableViewCellSelectionStyle selectionStyle = WUTableViewCellSelectionStyle::Default;
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated);

    // Before the cell is handed out again.
    virtual void prepareForReuse();
    void layoutSubviews() override;

private:
    WUTableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<WUView> contentView_ = std::make_shared<WUView>();
    std::shared_ptr<WULabel> textLabel_ = std::make_shared<WULabel>();
    std::shared_ptr<WULabel> detailTextLabel_;
    std::shared_ptr<WUView> backgroundView_;
    bool selected_ = false;
    bool highlighted_ = false;
};

} // namespace platform::ui
