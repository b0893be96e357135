/*
 * Runs the held function unless the cancel flag is set or the function is empty, testing both
 * before the call.
 */
#include "platform/dispatch/CancellableBlock.h"

namespace platform::dispatch {

std::shared_ptr<CancellableBlock> CancellableBlock::create(std::function<void()> fn) {
    return std::shared_ptr<CancellableBlock>(new CancellableBlock(std::move(fn)));
}

void CancellableBlock::operator()() {
    if (isCancelled() || !fn_)
        return;
    fn_();
}

} // namespace platform::dispatch
