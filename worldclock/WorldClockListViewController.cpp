/*
 * Shows the city model as a table and keeps it current. Model callbacks arrive here: a time update
 * rewrites the visible cells in place, while locale, significant time and list changes go through
 * _reloadViews. That method picks between the table and the no-content view, and puts the work off
 * while another controller is on top; viewWillAppear runs it again. Selecting a row pushes the
 * city's page and records the city with the app delegate. Entering the foreground undoes the
 * snapshot preparation.
 */
#include "worldclock/WorldClockListViewController.h"

#include "platform/app/WUApplication.h"
#include "platform/ui/WUWindow.h"
#include "platform/ui/ZUICNavigationController.h"
#include "worldclock/MRDCityListManager.h"
#include "worldclock/MRDLocalizedString.h"
#include "worldclock/MeridiansAppDelegate.h"
#include "worldclock/WUColorWorldClockAdditions.h"
#include "worldclock/WorldClockCityViewController.h"
#include "worldclock/WorldClockListCell.h"
#include "worldclock/ZHLLogging.h"

namespace meridians {

using namespace platform::ui;

// Registration happens here and not in the constructor, because it needs a shared pointer to the
// finished object.
std::shared_ptr<WorldClockListViewController>
WorldClockListViewController::create(std::shared_ptr<MRDCityListManager> model) {
    std::shared_ptr<WorldClockListViewController> list(
        new WorldClockListViewController(std::move(model)));
    list->model_->addClient(list);
    // The notification center stores the closure. A strong pointer in it would keep the controller
    // alive, and the destructor that removes the observer would never run.
    std::weak_ptr<WorldClockListViewController> weak = list;
    list->foregroundObserver_ = platform::notify::NotificationCenter::defaultCenter().addObserver(
        platform::app::WUApplicationWillEnterForegroundNotification,
        [weak](const platform::Dictionary&) {
            if (auto self = weak.lock())
                self->undoSnapshotPreparation();
        });
    return list;
}

WorldClockListViewController::WorldClockListViewController(
    std::shared_ptr<MRDCityListManager> model)
    : model_(std::move(model)) {
    title = MRDLocalizedString("WORLD_CLOCK", "World Clock");
}

WorldClockListViewController::~WorldClockListViewController() {
    platform::notify::NotificationCenter::defaultCenter().removeObserver(foregroundObserver_);
    model_->removeClient(this);
}

// shared_from_this needs an owning shared pointer, which create provides before the view can load.
void WorldClockListViewController::viewDidLoad() {
    tableView_ = std::make_shared<ZUICTableView>(Rect{}, WUTableViewStyle::Plain);
    tableView_->setDelegate(
        std::static_pointer_cast<WorldClockListViewController>(shared_from_this()));
    tableView_->dataSource =
        std::static_pointer_cast<WorldClockListViewController>(shared_from_this());
    tableView_->registerClass<WorldClockListCell>(WorldClockListCell::reuseIdentifier());
    tableView_->setFrame(view()->bounds());
    tableView_->rowHeight = WorldClockListCell::height();
    tableView_->setBackgroundColor(WUColorWorldClockAdditions::worldClockBackgroundColor());
    tableView_->showsVerticalScrollIndicator = false;
    // The right inset is negative too, as the screen has always had it.
    const double padding = WorldClockListCell::verticalPlatterPadding();
    // The negative top inset pulls the first row up by its platter padding, so its platter starts
    // at the top edge of the table.
    tableView_->contentInset = WUEdgeInsets{-padding, 0, 0, -padding};
    view()->setBackgroundColor(WUColorWorldClockAdditions::worldClockBackgroundColor());
    view()->addSubview(tableView_);
}

void WorldClockListViewController::viewWillLayoutSubviews() {
    tableView_->setFrame(view()->bounds());
    if (noContentView_)
        noContentView_->setFrame(view()->bounds());
}

// Made only when the list is first found empty, then kept and hidden or shown by _reloadViews.
void WorldClockListViewController::_ensureNoContentView() {
    if (noContentView_)
        return;
    noContentView_ = std::make_shared<ZUICContentUnavailableView>(view()->bounds());
    noContentView_->setTitle(
        MRDLocalizedString("NO_WORLD_CLOCK_CONTENT_TITLE_TEXT", "No World Clocks"));
    noContentView_->setMessage(
        MRDLocalizedString("NO_WORLD_CLOCK_CONTENT_BODY_TEXT",
                           "Add World Clocks from the Clock app on your Ventaro."));
    // While the app makes its default image the view is created but not added, so its message
    // stays out of the picture.
    auto* app = platform::app::WUApplication::sharedApplication();
    if (!app || !app->shouldMakeUIForDefaultPNG)
        view()->addSubview(noContentView_);
}

void WorldClockListViewController::didReceiveMemoryWarning() {
    // A visible no-content view is kept. A hidden one can go, as _ensureNoContentView builds it
    // again when needed.
    if (noContentView_ && noContentView_->isHidden()) {
        noContentView_->removeFromSuperview();
        noContentView_.reset();
    }
}

// A controller outside any navigation stack counts as being on top.
bool WorldClockListViewController::isTopController() const {
    const auto* nav = navigationController();
    return !nav || nav->topViewController() == this;
}

void WorldClockListViewController::setTableFirstResponder(bool first) {
    if (first) {
        // Gives up the focus only if the table itself has it, so another view's focus is not
        // cleared.
        tableView_->becomeFirstResponder();
    } else if (tableView_->isFirstResponder()) {
        if (auto* window = tableView_->window())
            window->setFirstResponder(nullptr);
    }
}

// Brings the screen in line with the model. Under another controller it just sets the flag, which
// also stops the cell updates until the full reload has run.
void WorldClockListViewController::_reloadViews() {
    if (!isTopController()) {
        deferredViewReload_ = true;
        return;
    }
    deferredViewReload_ = false;
    // Calling view() loads it, and viewDidLoad makes the table that the lines below use.
    if (!isViewLoaded())
        view();
    if (!model_->cities().empty()) {
        if (noContentView_)
            noContentView_->setHidden(true);
        tableView_->setHidden(false);
        setTableFirstResponder(true);
        tableView_->reloadData();
    } else {
        _ensureNoContentView();
        noContentView_->setHidden(false);
        tableView_->setHidden(true);
        setTableFirstResponder(false);
    }
}

void WorldClockListViewController::viewWillAppear(bool animated) {
    // Comes before the selection below, so that the row count already reflects the current list.
    _reloadViews();
    WUViewController::viewWillAppear(animated);
    // Selects a row only when the controller is being added to its parent, not when the wearer
    // comes back from a city's page.
    if (!isMovingToParentViewController())
        return;
    auto* delegate = MeridiansAppDelegate::shared();
    if (!delegate)
        return;
    const size_t index = model_->indexOfCity(delegate->selectedCity());
    // The selected city may have left the list, or the table may have fewer rows than the model,
    // so both are checked.
    if (index != MRDCityListManager::kNotFound && int(index) < tableView_->numberOfRowsInSection(0))
        tableView_->selectRowAtIndexPath(JXIndexPath{0, int(index)}, animated,
                                         WUTableViewScrollPosition::None);
}

void WorldClockListViewController::viewDidAppear(bool) {
    if (!tableView_->isHidden())
        setTableFirstResponder(true);
}

void WorldClockListViewController::viewWillDisappear(bool) {
    // The table lets go of the focus while another screen is in front; viewDidAppear takes it
    // back.
    if (!tableView_->isHidden())
        setTableFirstResponder(false);
}

int WorldClockListViewController::tableViewNumberOfRowsInSection(ZUICTableView&, int) {
    return int(model_->cities().size());
}

std::shared_ptr<WUTableViewCell>
WorldClockListViewController::tableViewCellForRowAtIndexPath(ZUICTableView& table,
                                                             JXIndexPath indexPath) {
    auto cell = table.dequeueReusableCell<WorldClockListCell>(WorldClockListCell::reuseIdentifier(),
                                                              indexPath);
    const auto& flat = model_->flatCities();
    // The row count comes from cities() but the texts from flatCities(), so the index is checked
    // against the second list before it is used.
    if (cell && size_t(indexPath.row) < flat.size()) {
        auto& city = *flat[size_t(indexPath.row)];
        cell->setCity(city.name());
        cell->setTime(city.time());
        cell->setDay(city.day(), city.difference());
    }
    return cell;
}

// Returns false, with nothing changed, for an index past the end; that covers an empty list. True
// means the city was recorded as selected, even if there was no navigation controller to push
// onto.
bool WorldClockListViewController::_pushViewControllerForCityAtIndex(size_t index, bool animated) {
    const auto& cities = model_->cities();
    if (index >= cities.size())
        return false;
    if (auto* nav = navigationController())
        nav->pushViewController(WorldClockCityViewController::create(cities[index], model_),
                                animated);
    if (auto* delegate = MeridiansAppDelegate::shared())
        delegate->setSelectedCity(cities[index]);
    return true;
}

void WorldClockListViewController::tableViewDidSelectRowAtIndexPath(ZUICTableView& table,
                                                                    JXIndexPath indexPath) {
    // A negative row turns into a huge size_t here and fails the range check.
    if (!_pushViewControllerForCityAtIndex(size_t(indexPath.row), true))
        MRDLog().notice("Failed to push view controller for selected city at index %ld",
                        long(indexPath.row));
    // Runs whether or not the push worked, so the row doesn't stay highlighted.
    table.deselectRowAtIndexPath(indexPath, true);
}

bool WorldClockListViewController::selectFirstCity() {
    return _pushViewControllerForCityAtIndex(0, false);
}

void WorldClockListViewController::citiesDidHandleTimeUpdate() {
    // A pending reload will refresh every row anyway, and a missing or hidden table has nothing to
    // update.
    if (deferredViewReload_ || !tableView_ || tableView_->isHidden())
        return;
    const auto& flat = model_->flatCities();
    for (const auto& visible : tableView_->visibleCells()) {
        auto cell = std::dynamic_pointer_cast<WorldClockListCell>(visible);
        if (!cell)
            continue;
        // A visible cell doesn't know its row, so the row is found by asking the table for each
        // row's cell until one matches. The setters then skip texts that haven't changed.
        for (int row = 0; row < int(flat.size()); ++row) {
            if (tableView_->cellForRowAtIndexPath(JXIndexPath{0, row}) != visible)
                continue;
            auto& city = *flat[size_t(row)];
            cell->setTime(city.time());
            cell->setDay(city.day(), city.difference());
            break;
        }
    }
}

void WorldClockListViewController::citiesDidHandleSignificantTimeChange() {
    _reloadViews();
}

void WorldClockListViewController::citiesDidHandleLocaleChange() {
    _reloadViews();
}

void WorldClockListViewController::citiesReloadedDidMutate(bool mutated, bool isEmpty) {
    // With the list empty, a city's page can't stay open above it. The navigation controller needs
    // no null check, because isTopController returns true without one.
    if (isEmpty && !isTopController())
        navigationController()->popToRootViewControllerAnimated(true);
    if (mutated)
        _reloadViews();
}

void WorldClockListViewController::prepareForSnapshot() {
    // Reaches only the cells visible now.
    if (tableView_)
        for (const auto& visible : tableView_->visibleCells())
            if (auto cell = std::dynamic_pointer_cast<WorldClockListCell>(visible))
                cell->prepareForSnapshot();
    preparedForSnapshot_ = true;
}

void WorldClockListViewController::undoSnapshotPreparation() {
    // The foreground notification can come without a snapshot before it, and then there is nothing
    // to undo.
    if (!preparedForSnapshot_)
        return;
    for (const auto& visible : tableView_->visibleCells())
        if (auto cell = std::dynamic_pointer_cast<WorldClockListCell>(visible))
            cell->undoSnapshotPreparation();
    preparedForSnapshot_ = false;
}

} // namespace meridians
