#include "connectivity/daemon/TQDMessageWindow.h"

#include <algorithm>

namespace connectivity {

bool TQDMessageWindow::hasRoom() {
    if (outstanding_.size() < kMaximumOutstanding)
        return true;
    allowMessageSending_ = false;
    return false;
}

bool TQDMessageWindow::updateAllowed() {
    allowMessageSending_ = outstanding_.size() < kMaximumOutstanding;
    return allowMessageSending_;
}

bool TQDMessageWindow::remove(const std::string& identifier) {
    std::erase(outstanding_, identifier);
    if (allowMessageSending_ || outstanding_.size() > kReopenAt)
        return false;
    allowMessageSending_ = true;
    return true;
}

bool TQDMessageWindow::clear() {
    outstanding_.clear();
    if (allowMessageSending_)
        return false;
    // Cancelled messages may never report a result, so nothing else would open it again.
    allowMessageSending_ = true;
    return true;
}

} // namespace connectivity
