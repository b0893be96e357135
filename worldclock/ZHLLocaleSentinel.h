#pragma once

#include "platform/notify/NotificationCenter.h"

namespace meridians {

// On a change of the current locale: clears the localised assets, then asks for the
// localised interface to be rebuilt.
class ZHLLocaleSentinel {
public:
    ZHLLocaleSentinel();
    ~ZHLLocaleSentinel();
    ZHLLocaleSentinel(const ZHLLocaleSentinel&) = delete;
    ZHLLocaleSentinel& operator=(const ZHLLocaleSentinel&) = delete;

private:
    platform::notify::NotificationCenter::Token observer_ = 0;
};

} // namespace meridians
