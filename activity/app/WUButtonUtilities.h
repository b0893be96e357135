#pragma once

#include "platform/ui/WUButton.h"

#include <memory>
#include <string>

namespace ringdial {

// The large confirmation button of the set-up screens and the goal editor.
class WUButtonUtilities {
public:
    static std::shared_ptr<platform::ui::WUButton> buttonWithTitle(const std::string& title);
};

} // namespace ringdial
