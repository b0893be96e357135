#include "platform/ui/ZUICActionController.h"

namespace platform::ui {

bool ZUICActionController::choose(std::optional<size_t> index) {
    if (index && *index >= items_.size())
        return false;
    if (index)
        items_[*index]->perform();
    return true;
}

} // namespace platform::ui
