/*
 * Declares the list controller, which is at once a client of the city model, the table's data
 * source and its delegate. Objects come only from create, as the constructor is private and the
 * registrations need a shared pointer. The table exists only once the view has loaded, and the
 * no-content view only after the list has been found empty, so both pointers can be null.
 */
#pragma once

#include "platform/notify/NotificationCenter.h"
#include "platform/ui/WUViewController.h"
#include "platform/ui/toolkit/ZUICContentUnavailableView.h"
#include "platform/ui/toolkit/ZUICTableView.h"
#include "worldclock/MRDCityListManagerClient.h"
#include "worldclock/ZHLSnapshotPreparation.h"

#include <memory>

namespace meridians {

// A forward declaration is enough here, since the header only names the type in a shared pointer.
class MRDCityListManager;

// The app's first screen: a row per city of the wearer's list, or a no-content view when it
// is empty. A row opens its city's page.
class WorldClockListViewController : public platform::ui::WUViewController,
                                     public MRDCityListManagerClientProtocol,
                                     public platform::ui::WUTableViewDataSource,
                                     public platform::ui::WUTableViewDelegate,
                                     public ZHLSnapshotPreparation {
public:
    // Registers with the city model and the foreground notification.
    static std::shared_ptr<WorldClockListViewController>
    create(std::shared_ptr<MRDCityListManager> model);
    // Undoes both registrations made by create.
    ~WorldClockListViewController() override;
    std::string className() const override { return "WorldClockListViewController"; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning();

    void citiesDidHandleTimeUpdate() override;
    void citiesDidHandleSignificantTimeChange() override;
    void citiesDidHandleLocaleChange() override;
    void citiesReloadedDidMutate(bool mutated, bool isEmpty) override;

    void prepareForSnapshot() override;
    void undoSnapshotPreparation() override;
    // True from prepareForSnapshot until the undo, which the foreground notification also
    // triggers.
    bool preparedForSnapshot() const { return preparedForSnapshot_; }

    // Opens the first city without animation; false if the list is empty.
    bool selectFirstCity();
    bool _pushViewControllerForCityAtIndex(size_t index, bool animated);
    // Null until viewDidLoad has run.
    const std::shared_ptr<platform::ui::ZUICTableView>& _testingTableView() const {
        return tableView_;
    }
    const std::shared_ptr<platform::ui::ZUICContentUnavailableView>& noContentView() const {
        return noContentView_;
    }
    // True while a reload waits for this controller to be on top again.
    bool deferredViewReload() const { return deferredViewReload_; }

    int tableViewNumberOfRowsInSection(platform::ui::ZUICTableView&, int section) override;
    std::shared_ptr<platform::ui::WUTableViewCell>
    tableViewCellForRowAtIndexPath(platform::ui::ZUICTableView&,
                                   platform::ui::JXIndexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::ui::ZUICTableView&,
                                          platform::ui::JXIndexPath) override;

private:
    // Only stores the model and sets the title.
    explicit WorldClockListViewController(std::shared_ptr<MRDCityListManager> model);
    void _reloadViews();
    void _ensureNoContentView();
    void setTableFirstResponder(bool first);
    bool isTopController() const;

    // Shared with the city pages this controller pushes.
    std::shared_ptr<MRDCityListManager> model_;
    std::shared_ptr<platform::ui::ZUICTableView> tableView_;
    std::shared_ptr<platform::ui::ZUICContentUnavailableView> noContentView_;
    bool deferredViewReload_ = false;
    bool preparedForSnapshot_ = false;
    // Token of the foreground observer, kept so that the destructor can remove it.
    platform::notify::NotificationCenter::Token foregroundObserver_ = 0;
};

} // namespace meridians
