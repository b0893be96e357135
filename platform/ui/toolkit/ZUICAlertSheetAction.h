/*
 * Describes one choice of a sheet: the title and style its button is made from, and a handler that
 * perform() calls with the action itself. After actionWithTitle() the title and style can only be
 * read.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {

// A button of an alert sheet and what pressing it does.
class ZUICAlertSheetAction {
public:
    enum class Style { Default = 0, Cancel = 1, Destructive = 2 };
    using Handler = std::function<void(ZUICAlertSheetAction&)>;

    static std::shared_ptr<ZUICAlertSheetAction> actionWithTitle(std::string title, Style style,
                                                                 Handler handler);
    const std::string& title() const { return title_; }
    Style style() const { return style_; }
    void perform();

private:
    std::string title_;
    Style style_ = Style::Default;
    Handler handler_;
};

} // namespace platform::ui
