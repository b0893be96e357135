#pragma once

namespace ringdial {

// A scroll asked for before the pages exist: the page it is meant for and the tile there.
struct RGRingkeeperPageScrollActionTuple {
    unsigned landingPage = 0;
    unsigned index = 0;
};

} // namespace ringdial
