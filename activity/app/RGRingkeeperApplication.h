#pragma once

#include "platform/app/WUApplication.h"

namespace ringdial {

// The activity app's application: its launch test lasts until the rings are drawn.
class RGRingkeeperApplication : public platform::app::WUApplication {
public:
    RGRingkeeperApplication();
    std::string _extendLaunchTest() const override;
};

} // namespace ringdial
