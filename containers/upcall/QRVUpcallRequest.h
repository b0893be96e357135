#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace crated {

// Request value types of the kernel's request protocol.
enum QRVUpcallRequestKey : uint16_t {
    HUL_KERN_REQUEST_CODE_SIGNATURE_ID = 0,
    HUL_KERN_REQUEST_CONTAINER_ID = 1,
    HUL_KERN_REQUEST_APPLICATION_ID = 2,
    HUL_KERN_REQUEST_PERSONA_ID = 3,
    HUL_KERN_REQUEST_APP_GROUP_ID = 4,
    HUL_KERN_REQUEST_CONTAINER_TYPE = 5,
    HUL_KERN_REQUEST_SYSTEM_CONTAINER_ID = 6,
    HUL_KERN_REQUEST_SYSTEM_GROUP_CONTAINER_ID = 7,
};

// Reply value types.
enum QRVUpcallReplyKey : uint16_t {
    kQRVUpcallReplyStatus = 0,
    kQRVUpcallReplyDataContainer = 1,
    kQRVUpcallReplyTmpDirectory = 2,
    kQRVUpcallReplyAppGroupId = 3,
    kQRVUpcallReplyAppGroupPath = 4,
    kQRVUpcallReplyHomeDirectory = 100,
    kQRVUpcallReplySystemContainer = 101,
    kQRVUpcallReplySystemGroupId = 102,
    kQRVUpcallReplySystemGroupPath = 103,
};

inline constexpr int32_t kQRVUpcallUnknownKey = 4;
inline constexpr int32_t kQRVUpcallUnreadableItem = 5;
inline constexpr int32_t kQRVUpcallNoPackBuffer = 9;

// What one upcall asks for. Single-valued keys keep the last item; repeatable ones all.
struct QRVUpcallRequest {
    std::optional<std::string> codeSignatureId;
    std::optional<std::string> containerId;
    std::optional<std::string> applicationId;
    uint32_t personaId = 0;
    std::vector<std::string> appGroupIds;
    uint32_t containerType = 0; // 0 app, 1 plug-in
    std::optional<std::string> systemContainerId;
    std::vector<std::string> systemGroupContainerIds;

    // Reads the request pack buffer; 0, else the return code with the text to log.
    static int32_t parse(std::span<const uint8_t> data, QRVUpcallRequest* request,
                         std::string* failure);
};

} // namespace crated
