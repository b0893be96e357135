#pragma once

#include "keybag/service/LVOperation.h"
#include "keybag/service/LVSecretPage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lockvaultd {

// The secrets of one call, read from the caller's handles into a page of their own before the
// operation runs. The page is zeroed when the call has answered.
class LVCallSecrets {
public:
    // A handle as sent (-1 for null) and the length announced with it.
    struct Announced {
        int fd = -1;
        int64_t length = 0;
    };
    // How a failure answers: the user-session operations 22, 24 and 25 answer 1 for a page
    // that cannot be reserved and 5 for a secret that cannot be read; the rest ENOMEM and
    // EINVAL.
    enum class Codes { Plain, Session };

    // Reads them, logging under `name`; 0 or the code to answer with.
    int read(const std::string& name, Codes codes, const std::vector<Announced>& announced);
    // The secret of the `index`-th handle; none (null, 0) when it sent none.
    LVSecret secret(size_t index) const {
        return index < LVSecretPage::kSlots ? secrets_[index] : LVSecret{};
    }
    void release() { page_.reset(); }

private:
    std::unique_ptr<LVSecretPage> page_;
    LVSecret secrets_[LVSecretPage::kSlots];
};

} // namespace lockvaultd
