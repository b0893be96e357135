#include "keybag/front/LVHostFlags.h"

#include "platform/simkernel/KernelFacilities.h"

namespace lockvaultd {

uint32_t get_host_multiuser_flags(uint32_t* flags) {
    uint32_t word = 0;
    uint32_t result = platform::simkernel::hostGetMultiuserConfigFlags(&word);
    if (result == 0 && flags)
        *flags = word;
    return result;
}

uint32_t set_host_multiuser_flags(uint32_t flags) {
    return platform::simkernel::hostSetMultiuserConfigFlags(flags);
}

int32_t get_multiuser_current_uid() {
    uint32_t flags = 0;
    if (get_host_multiuser_flags(&flags) != 0 || !(flags & kLVMultiUserModeBit))
        return -1;
    return int32_t(flags & ~kLVMultiUserModeBit);
}

bool is_multiuser_device() {
    uint32_t flags = 0;
    return get_host_multiuser_flags(&flags) == 0 && (flags & kLVMultiUserModeBit);
}

} // namespace lockvaultd
