#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The synthetic passwd entries of the loaded users, kept for the user and group lookup
// service. The table belongs to the lookup queue; add and remove enter it synchronously, so
// never call them from that queue.
namespace lockvaultd {

using LVPasswdEntry = std::shared_ptr<const platform::Dictionary>;

// The four lookup keys copied from a session record; a record without a lookup home first
// gets "/var/euser%d". Null for a null record.
LVPasswdEntry create_passwd_entry(const std::shared_ptr<platform::Dictionary>& record);
void add_passwd_entry(LVPasswdEntry entry);
void removepasswd_entry(int32_t uid);

// On the lookup queue.
LVPasswdEntry lookup_passwdentry_byUID(int32_t uid);
LVPasswdEntry lookup_passwdentry_byName(const std::string& shortName);
// Every entry's short name in table order.
platform::Array passwd_table_short_names();

// Tests: an empty table again (entering the lookup queue like add and remove).
void lv_reset_passwd_table();

} // namespace lockvaultd
