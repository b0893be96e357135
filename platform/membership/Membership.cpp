#include "platform/membership/Membership.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/users/UserDatabase.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>

namespace platform::membership {

// Our own namespace bytes for ids without a table row: "velbingroup:" then the gid.
static constexpr uint8_t kGroupIdPrefix[12] = {'v', 'e', 'l', 'b', 'i', 'n',
                                               'g', 'r', 'o', 'u', 'p', ':'};

// Serialises this process's table edits; the file itself is replaced atomically.
static std::mutex& tableMutex() {
    static auto* m = new std::mutex;
    return *m;
}

static Dictionary readTable() {
    auto value = readPropertyListFile(DevicePath(kGroupTablePath));
    if (!value || !value->isDictionary())
        return {};
    return value->asDictionary();
}

static std::optional<Uuid> tableUuid(const std::string& name) {
    Dictionary table = readTable();
    auto row = table.find(name);
    if (row == table.end() || !row->second.isString())
        return std::nullopt;
    return Uuid::parse(row->second.asString());
}

Uuid uuidForGroupId(uint32_t gid) {
    Uuid::Bytes bytes{};
    std::memcpy(bytes.data(), kGroupIdPrefix, sizeof kGroupIdPrefix);
    for (int i = 0; i < 4; ++i)
        bytes[12 + i] = uint8_t(gid >> (24 - 8 * i));
    return Uuid(bytes);
}

int mbr_identifier_to_uuid(int idType, const void* identifier, size_t identifierSize,
                           uint8_t uu[16]) {
    if (idType != ID_TYPE_GROUPNAME || !identifier || !uu)
        return EINVAL;
    std::string name(static_cast<const char*>(identifier), identifierSize);
    std::optional<Uuid> uuid = tableUuid(name);
    if (!uuid) {
        auto group = users::getgrnam(name);
        if (!group)
            return ENOENT;
        uuid = uuidForGroupId(group->gid);
    }
    std::memcpy(uu, uuid->bytes().data(), 16);
    return 0;
}

Status setGroupUuid(const std::string& groupName, const Uuid& uuid) {
    std::lock_guard lock(tableMutex());
    std::string path = DevicePath(kGroupTablePath);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (ec)
        return Error::posix(ec.value(), "cannot create the membership table's directory");
    Dictionary table = readTable();
    table[groupName] = uuid.string();
    return writePropertyListFile(path, table, PropertyListFormat::Xml);
}

} // namespace platform::membership
