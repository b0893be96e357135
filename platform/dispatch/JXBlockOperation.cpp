/*
 * Holds a block as an operation's work: start() calls main(), which runs it or skips an empty one.
 */
#include "platform/dispatch/JXBlockOperation.h"

namespace platform::dispatch {

std::shared_ptr<JXBlockOperation>
JXBlockOperation::blockOperationWithBlock(std::function<void()> block) {
    return std::shared_ptr<JXBlockOperation>(new JXBlockOperation(std::move(block)));
}

void JXBlockOperation::main() {
    if (block_)
        block_();
}

} // namespace platform::dispatch
