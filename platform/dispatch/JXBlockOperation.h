/*
 * Lets a std::function run as a JXOperation through main().
 */
#pragma once

#include "platform/dispatch/JXOperation.h"

#include <functional>
#include <memory>

namespace platform::dispatch {

// An operation whose work is one block.
class JXBlockOperation : public JXOperation {
public:
    // Hands out a shared_ptr, which JXOperation::setFinished() relies on to keep the operation
    // alive while it finishes.
    static std::shared_ptr<JXBlockOperation> blockOperationWithBlock(std::function<void()> block);

    void main() override;

private:
    explicit JXBlockOperation(std::function<void()> block) : block_(std::move(block)) {}

    std::function<void()> block_;
};

} // namespace platform::dispatch
