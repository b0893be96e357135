/*
 * Answers the kernel's request for a process's container paths. The request is parsed, the
 * containers it names are looked up or made, and their paths are packed as tagged items into one
 * pack buffer, whose bytes become the reply. Lookups carry on after a failure, but packing stops
 * at its first one and does not begin if a lookup failed. The status goes in last either way, so
 * failure is told inside the reply, and a nonzero return code means that the request did not parse
 * or no reply buffer could be made.
 */
#include "containers/upcall/QRVUpcall.h"

#include "containers/codesigning/QRVCodeSigningMapping.h"
#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVLog.h"
#include "containers/upcall/QRVPackBuffer.h"
#include "containers/upcall/QRVUpcallRequest.h"
#include "containers/storage/QRVGlobalConfiguration.h"
#include "containers/storage/QRVPerUserConfiguration.h"
#include "platform/foundation/DevicePath.h"

#include <map>

namespace crated {

namespace {

constexpr uint32_t kReplyBlockSize = 4096;
constexpr const char* kRootHome = "/private/var/root";

// Releases the buffer through the codec's own C function, whichever way the routine that owns it
// returns.
struct PackBufferDeleter {
    void operator()(sb_packbuff* pb) const { sb_packbuff_free(pb); }
};
using PackBuffer = std::unique_ptr<sb_packbuff, PackBufferDeleter>;

// What the upcall found or made.
struct ProcessContainers {
    // Empty both when the request names no such container and when its lookup failed; only the
    // result of findContainers tells the two apart.
    QRVClientConnection::Record data;
    QRVClientConnection::Record system;
    // Group identifier and container URL, in the order of the request; a group whose lookup failed
    // is left out.
    std::vector<std::pair<std::string, FileURL>> groups;
    std::vector<std::pair<std::string, FileURL>> systemGroups;
};

// Chooses the class of the data container from the code-signing mapping and the declared type. A
// stored per-user class wins, except over a declared plug-in: stored application with type 1 gives
// the plug-in class, stored application with type 0 stays as it is. Without a stored per-user
// class the declared type alone decides.
QRVContainerContentClass dataContainerClass(const std::string& identifier, uint32_t containerType) {
    const QRVContainerContentClass stored =
        QRVCodeSigningMapping::sharedInstance().dataContainerTypeForIdentifier(identifier);
    if (QRVIsPerUserClass(stored)) {
        if (containerType == 1 && stored != kQRVContainerClassDataAddonKitPlugin) {
            QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__,
                   "%@ is declared a plug-in; using class %llu instead of %llu", identifier,
                   uint64_t(kQRVContainerClassDataAddonKitPlugin), stored);
            return kQRVContainerClassDataAddonKitPlugin;
        }
        // A mismatch this way round is only logged: an identifier declared an app but stored as a
        // plug-in keeps the plug-in class.
        if (containerType == 0 && stored != kQRVContainerClassDataApplication)
            QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__,
                   "%@ is declared an app but its class is %llu; keeping it", identifier, stored);
        return stored;
    }
    // Only type 1 means a plug-in here; every other value, not just 0, falls back to the
    // application class.
    const QRVContainerContentClass fallback = containerType == 1
                                                  ? kQRVContainerClassDataAddonKitPlugin
                                                  : kQRVContainerClassDataApplication;
    QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Invalid data container class for %@: %llu",
           identifier, stored);
    QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__, "Falling back to class %llu for %@", fallback,
           identifier);
    return fallback;
}

// Looks up or makes one container and logs a failure itself, so callers need only test the record.
// The failure text is used as a format and must take exactly one 64-bit number, the error code.
QRVClientConnection::Record lookup(uint32_t userId, const std::string& identifier,
                                   QRVContainerContentClass containerClass, const char* failure) {
    uint64_t code = kQRVErrorCodeSuccess;
    auto record = QRVClientConnection::sharedClientConnection()->createOrLookupContainerForUser(
        userId, platform::Value(identifier), true, containerClass, false, true, &code);
    if (!record)
        QRVLog(kQRVLogLevelError, "server_get_process_containers", failure, code);
    return record;
}

// The data, system, group and system-group containers the request names, each looked up
// or made; false when anything was not found or made.
bool findContainers(const QRVUpcallRequest& request, ProcessContainers* found) {
    // Collected rather than returned at once, so one failure does not keep the others from being
    // made: if the first of three groups fails, the other two are still looked up and stored, and
    // the result is false.
    bool success = true;
    // The container identifier takes precedence over the code signature's. With neither, no data
    // container is sought, and that does not count as a failure.
    const std::optional<std::string>& identifier =
        request.containerId ? request.containerId : request.codeSignatureId;
    if (identifier) {
        found->data = lookup(request.personaId, *identifier,
                             dataContainerClass(*identifier, request.containerType),
                             "createOrLookupContainerForUser: Failed with error: %llu");
        success = success && found->data;
    }
    if (request.systemContainerId) {
        // System containers belong to the fixed system user, so the persona of the request plays
        // no part here or for the system groups below.
        found->system = lookup(
            kQRVSystemContainerUserId, *request.systemContainerId, kQRVContainerClassDataSystem,
            "createOrLookupContainerForUser:(system container) Failed with error: %llu");
        success = success && found->system;
    }
    for (const std::string& group : request.appGroupIds) {
        auto record = lookup(request.personaId, group, kQRVContainerClassAppGroup,
                             "createOrLookupGroupContainersForUser: Failed with error: %llu");
        if (record)
            found->groups.emplace_back(group, record->url());
        success = success && record;
    }
    for (const std::string& group : request.systemGroupContainerIds) {
        auto record = lookup(
            kQRVSystemContainerUserId, group, kQRVContainerClassSystemGroup,
            "createOrLookupContainerForUser:(system group container) Failed with error: %llu");
        if (record)
            found->systemGroups.emplace_back(group, record->url());
        success = success && record;
    }
    return success;
}

// Persona 0 has a fixed home and needs no configuration. For any other persona without a
// configuration the result is empty, and packPaths then leaves the home item out without failing
// the upcall.
std::string homeDirectory(uint32_t persona) {
    if (persona == 0)
        return platform::DevicePath(kRootHome);
    auto configuration =
        QRVGlobalConfiguration::sharedInstance().getPerUserConfigurationForUserId(persona);
    return configuration ? configuration->userHomeDirectory().path() : std::string();
}

bool packPath(sb_packbuff* pb, uint16_t type, const std::string& path) {
    // The codec wants a zero at string[length], which c_str() guarantees; the length counts the
    // text alone, so "/tmp" is passed as 4.
    const int error = sb_packbuff_pack_string(pb, type, path.c_str(), uint32_t(path.size()));
    if (error == 0)
        return true;
    QRVLog(kQRVLogLevelError, "server_get_process_containers",
           "sb_packbuff_pack_string() fails: %d; type: %u, path: %s\n", error, unsigned(type),
           path.c_str());
    return false;
}

// Packs each group identifier as a key with its path as the value. On a failure the pairs already
// packed stay in the buffer. The failure format must take an int and two C strings, in that order.
bool packPairs(sb_packbuff* pb, uint16_t keyType, uint16_t valueType,
               const std::vector<std::pair<std::string, FileURL>>& pairs, const char* failure) {
    for (const auto& [group, url] : pairs) {
        const int error = sb_packbuff_pack_key_with_string_value(pb, keyType, group.c_str(),
                                                                 valueType, url.path().c_str());
        if (error != 0) {
            QRVLog(kQRVLogLevelError, "server_get_process_containers", failure, error,
                   group.c_str(), url.path().c_str());
            return false;
        }
    }
    return true;
}

void logPaths(const QRVUpcallRequest& request, const std::string& home,
              const ProcessContainers& found) {
    QRVLog(kQRVLogLevelDebug, "server_get_process_containers",
           "UPCALL-Containers for %@(%u):", request.codeSignatureId, request.personaId);
    QRVLog(kQRVLogLevelDebug, "server_get_process_containers", "home: %@", home);
    if (found.data)
        QRVLog(kQRVLogLevelDebug, "server_get_process_containers", "data: %@",
               found.data->url().path());
    if (found.system)
        QRVLog(kQRVLogLevelDebug, "server_get_process_containers", "system: %@",
               found.system->url().path());
    for (const auto& [group, url] : found.groups)
        QRVLog(kQRVLogLevelDebug, "server_get_process_containers", "group %@: %@", group,
               url.path());
    for (const auto& [group, url] : found.systemGroups)
        QRVLog(kQRVLogLevelDebug, "server_get_process_containers", "system group %@: %@", group,
               url.path());
}

// The home directory and every container path packed in order, the first failure skipping
// the rest.
bool packPaths(sb_packbuff* pb, const QRVUpcallRequest& request, const ProcessContainers& found) {
    const std::string home = homeDirectory(request.personaId);
    // Logged before anything is packed, so the paths are on record even when packing fails.
    logPaths(request, home, found);
    if (!home.empty() && !packPath(pb, kQRVUpcallReplyHomeDirectory, home))
        return false;
    if (found.data) {
        // The URL is marked as a directory before the component is appended. The temporary
        // directory's path is only derived, /c giving /c/tmp; nothing here creates it or checks
        // that it exists.
        const FileURL data = FileURL::fileURLWithPath(found.data->url().path(), true);
        if (!packPath(pb, kQRVUpcallReplyDataContainer, data.path()) ||
            !packPath(pb, kQRVUpcallReplyTmpDirectory,
                      data.URLByAppendingPathComponent("tmp", true).path()))
            return false;
    }
    if (!packPairs(pb, kQRVUpcallReplyAppGroupId, kQRVUpcallReplyAppGroupPath, found.groups,
                   "sb_packbuff_pack_key_with_string_value() fails: %d; group ID: %s, group "
                   "container: %s\n"))
        return false;
    if (found.system && !packPath(pb, kQRVUpcallReplySystemContainer, found.system->url().path()))
        return false;
    return packPairs(pb, kQRVUpcallReplySystemGroupId, kQRVUpcallReplySystemGroupPath,
                     found.systemGroups,
                     "sb_packbuff_pack_key_with_string_value() fails: %d; group ID: %s, system "
                     "group container: %s\n");
}

} // namespace

// Leaves replyData untouched when it returns a nonzero code, and replaces its whole contents when
// it returns 0. A return of 0 does not mean the containers were found: the caller has to read the
// status item for that.
int32_t server_get_process_containers(std::span<const uint8_t> requestData,
                                      std::vector<uint8_t>* replyData) {
    QRVUpcallRequest request;
    std::string failure;
    if (const int32_t code = QRVUpcallRequest::parse(requestData, &request, &failure); code != 0) {
        QRVLog(kQRVLogLevelError, "server_get_process_containers", "%s", failure.c_str());
        return code;
    }
    PackBuffer reply(sb_packbuff_new(kReplyBlockSize));
    if (!reply)
        return kQRVUpcallNoPackBuffer;
    const auto& shared = QRVClientConnection::sharedClientConnection();
    // Set once and kept for the daemon's life; written only while still clear.
    if (!shared->allowOtherIdLookup())
        shared->setAllowOtherIdLookup(true);
    if (!shared->allowGroupIdLookup())
        shared->setAllowGroupIdLookup(true);
    ProcessContainers found;
    bool success = findContainers(request, &found);
    // After a failed lookup the status is the only item packed here. After a failed packing it
    // follows the items that had already gone in, so paths in a reply are complete only if the
    // status is 1.
    success = success && packPaths(reply.get(), request, found);
    // The status runs opposite to the return code: 1 is success here, while 0 is success there.
    const uint32_t status = success ? 1 : 0;
    if (const int error = sb_packbuff_pack_uint32(reply.get(), kQRVUpcallReplyStatus, status);
        error != 0) {
        QRVLog(kQRVLogLevelError, "server_get_process_containers",
               "sb_packbuff_pack_uint32() fails: %d; type: %u, value: %u\n", error,
               unsigned(kQRVUpcallReplyStatus), status);
    }
    // The bytes belong to the pack buffer, which is freed on return, so the reply takes a copy.
    const uint8_t* bytes = static_cast<const uint8_t*>(sb_packbuff_get_bytes(reply.get()));
    replyData->assign(bytes, bytes + sb_packbuff_get_size(reply.get()));
    return 0;
}

// Offers the message to the demultiplexer with the one routine served here, and passes on its
// answer.
bool demux_server(const QRVUpcallRequestMessage& request, QRVUpcallReplyMessage* reply) {
    // The id is the sixth 32-bit word of a Mach message header, hence offset 5 * 4 = 20.
    QRVLog(kQRVLogLevelDebug, "demux_server", "in demux_server(); request->msgh_id: %d",
           int32_t(QRVUpcallReadWord(request.header, 20)));
    return QRVUpcallDemux(request, reply, server_get_process_containers);
}

} // namespace crated
