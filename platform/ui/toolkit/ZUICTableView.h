#pragma once

#include "platform/ui/JXIndexPath.h"
#include "platform/ui/WUScrollView.h"
#include "platform/ui/toolkit/WUTableViewCell.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

class ZUICTableView;

class WUTableViewDataSource {
public:
    virtual ~WUTableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(ZUICTableView&) { return 1; }
    virtual int tableViewNumberOfRowsInSection(ZUICTableView&, int section) = 0;
    virtual std::shared_ptr<WUTableViewCell> tableViewCellForRowAtIndexPath(ZUICTableView&,
                                                                            JXIndexPath) = 0;
};

// Heights, headers and selection; also hears the scroll view's callbacks.
class WUTableViewDelegate : public WUScrollViewDelegate {
public:
    // Negative: the table's rowHeight.
    virtual double tableViewHeightForRowAtIndexPath(ZUICTableView&, JXIndexPath) { return -1; }
    virtual double tableViewHeightForHeaderInSection(ZUICTableView&, int) { return 0; }
    virtual std::shared_ptr<WUView> tableViewViewForHeaderInSection(ZUICTableView&, int) {
        return nullptr;
    }
    virtual void tableViewDidSelectRowAtIndexPath(ZUICTableView&, JXIndexPath) {}
    virtual void tableViewDidDeselectRowAtIndexPath(ZUICTableView&, JXIndexPath) {}
};

enum class WUTableViewStyle { Plain = 0, Grouped = 1 };
enum class WUTableViewScrollPosition { None = 0, Top = 1, Middle = 2, Bottom = 3 };
enum class WUTableViewCellSeparatorStyle { None = 0, SingleLine = 1 };

// Rows in sections, each section under an optional header. Cells are registered by reuse
// identifier and made only for the rows in view; rows scrolled away wait to be dequeued.
class ZUICTableView : public WUScrollView {
public:
    static constexpr double kDefaultRowHeight = 44;

    explicit ZUICTableView(Rect frame = {}, WUTableViewStyle style = WUTableViewStyle::Plain);
    std::string className() const override { return "ZUICTableView"; }

    WUTableViewStyle style() const { return style_; }
    std::weak_ptr<WUTableViewDataSource> dataSource;
    void setDelegate(const std::shared_ptr<WUTableViewDelegate>& d);
    double rowHeight = kDefaultRowHeight;
    bool allowsSelection = true;
    WUTableViewCellSeparatorStyle separatorStyle = WUTableViewCellSeparatorStyle::SingleLine;

    template <class Cell> void registerClass(const std::string& reuseIdentifier) {
        factories_[reuseIdentifier] = [reuseIdentifier] {
            auto cell = std::make_shared<Cell>();
            cell->setReuseIdentifier(reuseIdentifier);
            return std::static_pointer_cast<WUTableViewCell>(cell);
        };
    }
    // A cell put back under the identifier, else a new one of the class registered for it;
    // null (and a log line) for an identifier nobody registered.
    std::shared_ptr<WUTableViewCell> dequeueReusableCellWithIdentifier(const std::string& id,
                                                                       JXIndexPath indexPath);
    template <class Cell>
    std::shared_ptr<Cell> dequeueReusableCell(const std::string& id, JXIndexPath indexPath) {
        return std::dynamic_pointer_cast<Cell>(dequeueReusableCellWithIdentifier(id, indexPath));
    }

    void reloadData();
    int numberOfSections();
    int numberOfRowsInSection(int section);
    std::optional<Rect> rectForRowAtIndexPath(JXIndexPath indexPath);
    std::optional<Rect> rectForHeaderInSection(int section);
    std::optional<JXIndexPath> indexPathForRowAtPoint(Point contentPoint);
    std::shared_ptr<WUTableViewCell> cellForRowAtIndexPath(JXIndexPath indexPath) const;
    std::vector<std::shared_ptr<WUTableViewCell>> visibleCells() const;
    std::shared_ptr<WUView> headerViewForSection(int section) const;

    std::optional<JXIndexPath> indexPathForSelectedRow() const { return selected_; }
    // Tells the delegate nothing, as a program's own selection does not.
    void selectRowAtIndexPath(std::optional<JXIndexPath> indexPath, bool animated,
                              WUTableViewScrollPosition position);
    void deselectRowAtIndexPath(JXIndexPath indexPath, bool animated);
    void scrollToRowAtIndexPath(JXIndexPath indexPath, WUTableViewScrollPosition position,
                                bool animated);

    void layoutSubviews() override;
    void touchesEnded(WUTouch& touch) override;

protected:
    void contentOffsetDidChange() override;

private:
    struct Section {
        double headerTop = 0;
        double headerHeight = 0;
        std::vector<double> rowTops; // and one past the last row's bottom
    };

    void computeLayout();
    void ensureLayout() {
        if (!layoutValid_)
            computeLayout();
    }
    bool isValid(JXIndexPath ip) const;
    void updateVisibleRows();
    void updateHeaders(Rect visible);
    void enqueue(const std::shared_ptr<WUTableViewCell>& cell);
    void selectByTouch(JXIndexPath ip);

    WUTableViewStyle style_;
    std::weak_ptr<WUTableViewDelegate> tableDelegate_;
    std::map<std::string, std::function<std::shared_ptr<WUTableViewCell>()>> factories_;
    std::map<std::string, std::vector<std::shared_ptr<WUTableViewCell>>> reusable_;
    std::map<JXIndexPath, std::shared_ptr<WUTableViewCell>> visible_;
    std::map<int, std::shared_ptr<WUView>> headers_;
    std::vector<Section> sections_;
    std::optional<JXIndexPath> selected_;
    bool layoutValid_ = false;
    bool updating_ = false;
    Size laidOutFor_;
};

} // namespace platform::ui
