#pragma once

#include <atomic>

// Held while an app has not yet shown its first screen (no launch snapshot yet). The stand-in
// only counts them, so tests can see whether one is held.
class DRNSActivatingUIAssertion {
public:
    DRNSActivatingUIAssertion();
    ~DRNSActivatingUIAssertion();
    DRNSActivatingUIAssertion(const DRNSActivatingUIAssertion&) = delete;
    DRNSActivatingUIAssertion& operator=(const DRNSActivatingUIAssertion&) = delete;

    // Releasing twice is releasing once.
    void invalidate();
    bool isHeld() const { return held_; }

    // How many are held in this process.
    static int heldCount();

private:
    std::atomic<bool> held_ = true;
};
