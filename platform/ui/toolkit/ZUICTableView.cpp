#include "platform/ui/toolkit/ZUICTableView.h"

#include "platform/log/Logger.h"
#include "platform/ui/WUTouch.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace platform::ui {

namespace {

const platform::log::Logger& tableLog() {
    static const platform::log::Logger log("com.velbin.zestra", "table");
    return log;
}

constexpr double kTapSlop = 5;

double usableHeight(double h, double fallback) {
    if (std::isfinite(h) && h >= 0)
        return h;
    return fallback;
}

} // namespace

ZUICTableView::ZUICTableView(Rect frame, WUTableViewStyle style)
    : WUScrollView(frame), style_(style) {}

void ZUICTableView::setDelegate(const std::shared_ptr<WUTableViewDelegate>& d) {
    tableDelegate_ = d;
    delegate = d;
    layoutValid_ = false;
    setNeedsLayout();
}

std::shared_ptr<WUTableViewCell>
ZUICTableView::dequeueReusableCellWithIdentifier(const std::string& id, JXIndexPath) {
    if (auto& pool = reusable_[id]; !pool.empty()) {
        auto cell = std::move(pool.back());
        pool.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto factory = factories_.find(id);
    if (factory == factories_.end()) {
        tableLog().error("No cell class registered for reuse identifier %s", id.c_str());
        return nullptr;
    }
    return factory->second();
}

void ZUICTableView::enqueue(const std::shared_ptr<WUTableViewCell>& cell) {
    cell->removeFromSuperview();
    reusable_[cell->reuseIdentifier()].push_back(cell);
}

void ZUICTableView::computeLayout() {
    layoutValid_ = true;
    laidOutFor_ = bounds().size;
    sections_.clear();
    auto source = dataSource.lock();
    auto d = tableDelegate_.lock();
    const int count = source ? std::max(0, source->numberOfSectionsInTableView(*this)) : 0;
    double y = 0;
    for (int s = 0; s < count; ++s) {
        Section sec;
        sec.headerTop = y;
        sec.headerHeight = d ? usableHeight(d->tableViewHeightForHeaderInSection(*this, s), 0) : 0;
        y += sec.headerHeight;
        const int rows = std::max(0, source->tableViewNumberOfRowsInSection(*this, s));
        for (int r = 0; r < rows; ++r) {
            sec.rowTops.push_back(y);
            const double asked = d ? d->tableViewHeightForRowAtIndexPath(*this, {s, r}) : -1;
            y += usableHeight(asked, rowHeight);
        }
        sec.rowTops.push_back(y);
        sections_.push_back(std::move(sec));
    }
    contentSize = {bounds().size.width, y};
    if (selected_ && !isValid(*selected_))
        selected_.reset();
    if (const Point o = clampedOffset(contentOffset()); o != contentOffset())
        setContentOffset(o);
}

bool ZUICTableView::isValid(JXIndexPath ip) const {
    return ip.section >= 0 && ip.section < int(sections_.size()) && ip.row >= 0 &&
           ip.row + 1 < int(sections_[ip.section].rowTops.size());
}

int ZUICTableView::numberOfSections() {
    ensureLayout();
    return int(sections_.size());
}

int ZUICTableView::numberOfRowsInSection(int section) {
    ensureLayout();
    if (section < 0 || section >= int(sections_.size()))
        return 0;
    return int(sections_[section].rowTops.size()) - 1;
}

std::optional<Rect> ZUICTableView::rectForRowAtIndexPath(JXIndexPath ip) {
    ensureLayout();
    if (!isValid(ip))
        return std::nullopt;
    const auto& tops = sections_[ip.section].rowTops;
    return makeRect(0, tops[ip.row], bounds().size.width, tops[ip.row + 1] - tops[ip.row]);
}

std::optional<Rect> ZUICTableView::rectForHeaderInSection(int section) {
    ensureLayout();
    if (section < 0 || section >= int(sections_.size()))
        return std::nullopt;
    const Section& s = sections_[section];
    return makeRect(0, s.headerTop, bounds().size.width, s.headerHeight);
}

std::optional<JXIndexPath> ZUICTableView::indexPathForRowAtPoint(Point p) {
    ensureLayout();
    for (int s = 0; s < int(sections_.size()); ++s) {
        const auto& tops = sections_[s].rowTops;
        for (int r = 0; r + 1 < int(tops.size()); ++r)
            if (p.y >= tops[r] && p.y < tops[r + 1])
                return JXIndexPath{s, r};
    }
    return std::nullopt;
}

std::shared_ptr<WUTableViewCell> ZUICTableView::cellForRowAtIndexPath(JXIndexPath ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<WUTableViewCell>> ZUICTableView::visibleCells() const {
    std::vector<std::shared_ptr<WUTableViewCell>> cells;
    for (const auto& entry : visible_)
        cells.push_back(entry.second);
    return cells;
}

std::shared_ptr<WUView> ZUICTableView::headerViewForSection(int section) const {
    auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second;
}

void ZUICTableView::updateHeaders(Rect visible) {
    auto d = tableDelegate_.lock();
    for (int s = 0; s < int(sections_.size()); ++s) {
        const Section& sec = sections_[s];
        const bool shown = sec.headerHeight > 0 && sec.headerTop < visible.maxY() &&
                           sec.headerTop + sec.headerHeight > visible.minY();
        auto& header = headers_[s];
        if (shown && !header && d && (header = d->tableViewViewForHeaderInSection(*this, s)))
            addSubview(header);
        if (!header)
            continue;
        header->setFrame(makeRect(0, sec.headerTop, visible.size.width, sec.headerHeight));
    }
}

void ZUICTableView::updateVisibleRows() {
    if (updating_)
        return;
    updating_ = true;
    const Rect b = bounds();
    // While gliding, everything between where it is drawn now and where it will rest.
    const Rect shown = hasAnimations() ? presentationBounds() : b;
    const double top = std::min(b.minY(), shown.minY());
    const double bottom = std::max(b.maxY(), shown.maxY());
    std::set<JXIndexPath> wanted;
    for (int s = 0; s < int(sections_.size()); ++s) {
        const auto& tops = sections_[s].rowTops;
        for (int r = 0; r + 1 < int(tops.size()); ++r)
            if (tops[r] < bottom && tops[r + 1] > top && tops[r + 1] > tops[r])
                wanted.insert({s, r});
    }
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        enqueue(it->second);
        it = visible_.erase(it);
    }
    auto source = dataSource.lock();
    for (const JXIndexPath& ip : wanted) {
        auto& cell = visible_[ip];
        if (!cell && source && (cell = source->tableViewCellForRowAtIndexPath(*this, ip))) {
            addSubview(cell);
            cell->setSelected(selected_ == ip, false);
        }
        if (!cell) {
            visible_.erase(ip);
            continue;
        }
        cell->setFrame(*rectForRowAtIndexPath(ip));
    }
    updateHeaders(b);
    updating_ = false;
}

void ZUICTableView::reloadData() {
    while (!visible_.empty()) {
        enqueue(visible_.begin()->second);
        visible_.erase(visible_.begin());
    }
    for (auto& [section, header] : headers_)
        if (header)
            header->removeFromSuperview();
    headers_.clear();
    computeLayout();
    updateVisibleRows();
}

void ZUICTableView::selectRowAtIndexPath(std::optional<JXIndexPath> ip, bool,
                                         WUTableViewScrollPosition position) {
    ensureLayout();
    if (ip && !isValid(*ip)) {
        tableLog().error("Not selecting section %d row %d: no such row", ip->section, ip->row);
        return;
    }
    if (selected_)
        if (auto old = cellForRowAtIndexPath(*selected_))
            old->setSelected(false, false);
    selected_ = ip;
    if (!ip)
        return;
    if (auto cell = cellForRowAtIndexPath(*ip))
        cell->setSelected(true, false);
    if (position != WUTableViewScrollPosition::None)
        scrollToRowAtIndexPath(*ip, position, false);
}

void ZUICTableView::deselectRowAtIndexPath(JXIndexPath ip, bool animated) {
    if (selected_ != ip)
        return;
    if (auto cell = cellForRowAtIndexPath(ip))
        cell->setSelected(false, animated);
    selected_.reset();
}

void ZUICTableView::scrollToRowAtIndexPath(JXIndexPath ip, WUTableViewScrollPosition position,
                                           bool animated) {
    const auto row = rectForRowAtIndexPath(ip);
    if (!row)
        return tableLog().error("Not scrolling to section %d row %d", ip.section, ip.row);
    const double h = bounds().size.height;
    double y = contentOffset().y;
    if (position == WUTableViewScrollPosition::Top)
        y = row->minY();
    else if (position == WUTableViewScrollPosition::Middle)
        y = row->midY() - h / 2;
    else if (position == WUTableViewScrollPosition::Bottom)
        y = row->maxY() - h;
    else
        return scrollRectToVisible(*row, animated);
    setContentOffset(clampedOffset({contentOffset().x, y}), animated);
}

void ZUICTableView::selectByTouch(JXIndexPath ip) {
    auto cell = cellForRowAtIndexPath(ip);
    // A row that does not take touches is not chosen through the table either.
    if (!allowsSelection || !cell || !cell->userInteractionEnabled)
        return;
    selectRowAtIndexPath(ip, false, WUTableViewScrollPosition::None);
    if (auto d = tableDelegate_.lock())
        d->tableViewDidSelectRowAtIndexPath(*this, ip);
}

void ZUICTableView::touchesEnded(WUTouch& t) {
    const Point moved = dragDistance();
    const bool tap = isDragging() && std::abs(moved.x) < kTapSlop && std::abs(moved.y) < kTapSlop;
    WUScrollView::touchesEnded(t);
    if (tap)
        if (const auto ip = indexPathForRowAtPoint(t.locationInView(this)))
            selectByTouch(*ip);
}

void ZUICTableView::layoutSubviews() {
    if (!layoutValid_ || laidOutFor_ != bounds().size)
        computeLayout();
    updateVisibleRows();
}

void ZUICTableView::contentOffsetDidChange() {
    if (layoutValid_)
        updateVisibleRows();
}

} // namespace platform::ui
