/*
 * Counts the held assertions in one process-wide atomic.
 */
#include "platform/homescreen/DRNSActivatingUIAssertion.h"

namespace {
std::atomic<int> held{0};
} // namespace

DRNSActivatingUIAssertion::DRNSActivatingUIAssertion() {
    ++held;
}

DRNSActivatingUIAssertion::~DRNSActivatingUIAssertion() {
    invalidate();
}

void DRNSActivatingUIAssertion::invalidate() {
    // The exchange yields true to one caller only, so a destructor after invalidate() does not
    // lower the count again.
    if (held_.exchange(false))
        --held;
}

int DRNSActivatingUIAssertion::heldCount() {
    return held.load();
}
