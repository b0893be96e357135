#include "keybag/front/LVKeyStoreErrors.h"

#include "platform/log/Format.h"
#include "platform/log/SystemLog.h"

#include <syslog.h>

namespace lockvaultd {

namespace {

struct KeyStoreErrorRow {
    uint32_t code;
    int daemonCode;
};

constexpr KeyStoreErrorRow kKeyStoreErrors[] = {
    {0x00000000, 0},   {0xE007C014, 0},
    {0xE00002C1, -2},  {0xE00002E2, -2},  // not privileged, not permitted
    {0xE00002CE, -3},                     // not readable
    {0xE00002F0, -8},                     // not found
    {0xE00002C9, -9},                     // internal error
    {0xE00002D8, -13}, {0xE007C00E, -13}, // not ready
    {0xE007C008, -14}, {0xE007C015, -14},
};

} // namespace

int convert_keystore_error(uint32_t code) {
    for (const auto& row : kKeyStoreErrors) {
        if (row.code == code)
            return row.daemonCode;
    }
    platform::log::syslogLine(
        LOG_ERR, platform::log::format("Unexpected VelbinKeyStore error: %d\n", int32_t(code)));
    return -1;
}

} // namespace lockvaultd
