#include "platform/ui/ZUICActionItem.h"

namespace platform::ui {

std::shared_ptr<ZUICActionItem> ZUICActionItem::actionItemWithImage(std::shared_ptr<WUImage> image,
                                                                    std::string title,
                                                                    std::function<void()> action) {
    auto item = std::make_shared<ZUICActionItem>();
    item->image_ = std::move(image);
    item->title_ = std::move(title);
    item->action_ = std::move(action);
    return item;
}

void ZUICActionItem::perform() const {
    if (action_)
        action_();
}

} // namespace platform::ui
