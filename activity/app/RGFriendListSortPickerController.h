/*
 * Defines the sort picker and the interface through which it reports a choice. The presenter
 * passes in a manager and a display context, sets itself as delegate and presents the picker. The
 * picker changes neither the context nor the stored preference; acting on the mode is left to the
 * delegate.
 */
#pragma once

#include "platform/health/RQFriendListSectionManager.h"
#include "platform/ui/toolkit/ZUICTableViewController.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ringdial {

// Declared ahead because the delegate interface takes the picker by reference before the class is
// defined.
class RGFriendListSortPickerController;

// Told which sort mode the wearer picked.
class RGFriendListSortPickerControllerDelegate {
public:
    virtual ~RGFriendListSortPickerControllerDelegate() = default;
    // Called at most once per tap on a row, before the picker is dismissed, and not for the mode
    // already in use or for a cancel.
    virtual void sortPickerControllerDidSelectDisplayMode(RGFriendListSortPickerController& picker,
                                                          int mode) = 0;
};

// The list of sort modes the friend list can take; the one in use is dimmed and cannot be
// picked.
class RGFriendListSortPickerController : public platform::ui::ZUICTableViewController {
public:
    static constexpr const char* kCellIdentifier = "ZUICTableViewCell";
    static constexpr double kPillColorWhite = 0.1137;

    RGFriendListSortPickerController(std::shared_ptr<RQFriendListSectionManager> manager,
                                     const RQFriendListDisplayContext* displayContext);
    ~RGFriendListSortPickerController() override;
    std::string className() const override { return "RGFriendListSortPickerController"; }
    void setDelegate(RGFriendListSortPickerControllerDelegate* d) { delegate_ = d; }
    RGFriendListSortPickerControllerDelegate* delegate() const { return delegate_; }
    const std::vector<int>& visibleDisplayModes() const { return visibleModes_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void _cancelButtonPressed();
    int tableViewNumberOfRowsInSection(platform::ui::ZUICTableView&, int) override;
    std::shared_ptr<platform::ui::WUTableViewCell>
    tableViewCellForRowAtIndexPath(platform::ui::ZUICTableView& table,
                                   platform::ui::JXIndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(platform::ui::ZUICTableView& table,
                                          platform::ui::JXIndexPath path) override;

private:
    std::shared_ptr<RQFriendListSectionManager> manager_;
    // Borrowed, not owned: it must stay valid as long as the picker can be shown or touched. Null
    // is accepted and gives an empty list.
    const RQFriendListDisplayContext* displayContext_;
    // Filled in the constructor and not changed after; a table row is an index into it.
    std::vector<int> visibleModes_;
    // Borrowed as well; when it is null a pick just closes the picker.
    RGFriendListSortPickerControllerDelegate* delegate_ = nullptr;
    // 0 until viewDidLoad registers the observer.
    uint64_t titleTapObserver_ = 0;
};

} // namespace ringdial
