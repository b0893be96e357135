#include "keybag/service/LVCallSecrets.h"

#include "keybag/front/LVLog.h"

#include <cerrno>

namespace lockvaultd {

static const char* readFailureText(size_t secretCount, size_t index) {
    if (secretCount == 1)
        return "Failed to retrieve Passcode";
    return index == 0 ? "Failed to retrieve oldpasscode" : "Failed to retrieve newpasscode";
}

// A length the slot cannot hold, negative included.
static bool lengthFits(int64_t length) {
    return length >= 0 && length <= int64_t(LVSecretPage::kSlotSize);
}

int LVCallSecrets::read(const std::string& name, Codes codes,
                        const std::vector<Announced>& announced) {
    const bool session = codes == Codes::Session;
    const size_t count =
        announced.size() < size_t(LVSecretPage::kSlots) ? announced.size() : LVSecretPage::kSlots;
    for (size_t i = 0; i < count; ++i) {
        if (!lengthFits(announced[i].length)) {
            lockvaultd_log(name.c_str(), "%s", readFailureText(announced.size(), i));
            return session ? EIO : EINVAL;
        }
    }
    page_ = LVSecretPage::reserve();
    if (!page_) {
        lockvaultd_log(name.c_str(), "FAILED to allocate VM");
        return session ? EPERM : ENOMEM;
    }
    for (size_t i = 0; i < count; ++i) {
        auto length = uint32_t(announced[i].length);
        if (length == 0)
            continue;
        uint8_t* slot = page_->slot(static_cast<int>(i));
        if (announced[i].fd < 0 ||
            retrievePasscodeFromFileHandle(announced[i].fd, length, slot) != 0) {
            lockvaultd_log(name.c_str(), "%s", readFailureText(announced.size(), i));
            page_.reset();
            return session ? EIO : EINVAL;
        }
        secrets_[i] = LVSecret{slot, length};
    }
    return 0;
}

} // namespace lockvaultd
