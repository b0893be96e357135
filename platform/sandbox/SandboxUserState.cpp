/*
 * Turns mapping changes into kernel edits, sent at once or gathered per thread. While tBatch
 * points to the thread's outermost batch, sandbox_set_user_state_item queues its edits there, and
 * commit sends them together.
 */
#include "platform/sandbox/SandboxUserState.h"

#include "platform/simkernel/KernelFacilities.h"

#include <cerrno>

namespace platform::sandbox {

thread_local UserStateBatch* tBatch = nullptr;

int sandbox_set_user_state_item(uint32_t uid, uint64_t itemType, const SandboxUserStateItem& item) {
    if (!item.identifier)
        return EINVAL;
    if (int armed = simkernel::takeFault(kUserStateFault))
        return armed;
    // A null path must become an empty optional, since a std::string cannot be built from null.
    simkernel::SandboxEdit edit{uid, itemType, item.identifier,
                                item.path ? std::optional<std::string>(item.path) : std::nullopt};
    if (tBatch) {
        tBatch->edits_.push_back(std::move(edit));
        return 0;
    }
    return simkernel::sandboxApplyEdits({std::move(edit)});
}

// A nested batch is no owner: its edits_ stays empty and its commit answers 0 without sending.
UserStateBatch::UserStateBatch() : owner_(tBatch == nullptr) {
    if (owner_)
        tBatch = this;
}

UserStateBatch::~UserStateBatch() {
    // The result is dropped here, so a caller that needs the error must call commit itself.
    commit();
    if (owner_)
        tBatch = nullptr;
}

int UserStateBatch::commit() {
    if (!owner_ || edits_.empty())
        return 0;
    std::vector<simkernel::SandboxEdit> edits;
    // Emptied before sending, so the destructor does not send a failed request again.
    edits.swap(edits_);
    return simkernel::sandboxApplyEdits(edits);
}

std::optional<std::string> userStateMapping(uint32_t uid, uint64_t itemType,
                                            const std::string& identifier) {
    return simkernel::sandboxMapping(uid, itemType, identifier);
}

Dictionary userStateTable(uint32_t uid) {
    return simkernel::sandboxTable(uid);
}

} // namespace platform::sandbox
