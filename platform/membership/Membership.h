#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The membership service: group names to the 16-byte UUIDs that access-control entries name.
// The table lives under the device root (kGroupTablePath, a dictionary of name -> UUID
// string). A group that the table lacks but the device's group database has gets a UUID
// made from its id, the same every time.
namespace platform::membership {

inline constexpr int ID_TYPE_GROUPNAME = 5;
inline constexpr const char* kGroupTablePath = "/.sim/membership/groups.plist";

// 0 with the UUID in uu, or an error number: EINVAL for an identifier type other than a
// group name (or a null argument), ENOENT for a group nobody knows.
int mbr_identifier_to_uuid(int idType, const void* identifier, size_t identifierSize,
                           uint8_t uu[16]);

// Adds or replaces one row of the table (the restore and tests set groups up with it).
Status setGroupUuid(const std::string& groupName, const Uuid& uuid);

// The UUID the group database's gid stands for when the table has no row.
Uuid uuidForGroupId(uint32_t gid);

} // namespace platform::membership
