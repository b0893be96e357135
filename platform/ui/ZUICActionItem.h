#pragma once

#include "platform/ui/WUImage.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {

// One entry of a hard-press menu: a glyph, a title and what choosing it does.
class ZUICActionItem {
public:
    static std::shared_ptr<ZUICActionItem> actionItemWithImage(std::shared_ptr<WUImage> image,
                                                               std::string title,
                                                               std::function<void()> action);

    const std::shared_ptr<WUImage>& image() const { return image_; }
    const std::string& title() const { return title_; }
    void perform() const;

private:
    std::shared_ptr<WUImage> image_;
    std::string title_;
    std::function<void()> action_;
};

} // namespace platform::ui
