/*
 * Turns the pack buffer of one upcall into a QRVUpcallRequest. parse walks the items in order, and
 * readItem picks the field by key and stores the value as a string, an appended string or a
 * number. The first item that fails ends the walk with a nonzero code and a text in failure, while
 * fields set by earlier items keep their values.
 */
#include "containers/upcall/QRVUpcallRequest.h"

#include "containers/upcall/QRVPackBuffer.h"

#include <cstdio>

namespace crated {

namespace {

// Covers only the string keys, since unpackToJXString is the one caller; readItem names the two
// number keys itself.
const char* keyName(uint16_t valueType) {
    switch (valueType) {
    case HUL_KERN_REQUEST_CODE_SIGNATURE_ID:
        return "HUL_KERN_REQUEST_CODE_SIGNATURE_ID";
    case HUL_KERN_REQUEST_CONTAINER_ID:
        return "HUL_KERN_REQUEST_CONTAINER_ID";
    case HUL_KERN_REQUEST_APPLICATION_ID:
        return "HUL_KERN_REQUEST_APPLICATION_ID";
    case HUL_KERN_REQUEST_APP_GROUP_ID:
        return "HUL_KERN_REQUEST_APP_GROUP_ID";
    case HUL_KERN_REQUEST_SYSTEM_CONTAINER_ID:
        return "HUL_KERN_REQUEST_SYSTEM_CONTAINER_ID";
    case HUL_KERN_REQUEST_SYSTEM_GROUP_CONTAINER_ID:
        return "HUL_KERN_REQUEST_SYSTEM_GROUP_CONTAINER_ID";
    default:
        return "unknown";
    }
}

template <class... Args> std::string formatted(const char* format, Args... args) {
    // snprintf cuts longer text to 255 characters and still ends it with a zero.
    char text[256];
    std::snprintf(text, sizeof(text), format, args...);
    return text;
}

// unpackToJXString: a C string up to its first zero, as the kernel's strings are.
std::optional<std::string> unpackToJXString(sb_packbuff* pb, uint16_t key, std::string* failure) {
    int error = 0;
    const char* string = sb_packbuff_unpack_string(pb, nullptr, &error);
    if (!string) {
        *failure = formatted("failed: to unpack string for %s. error: %d\n", keyName(key), error);
        return std::nullopt;
    }
    // Copied, so the result outlives the pack buffer that parse frees.
    return std::string(string);
}

// One item at the cursor; 0 or the return code.
int32_t readItem(sb_packbuff* pb, uint16_t key, QRVUpcallRequest* request, std::string* failure) {
    // The switch sets exactly one of single, repeated and number, or returns: key 3 points number
    // at personaId, key 4 points repeated at appGroupIds.
    std::optional<std::string>* single = nullptr;
    std::vector<std::string>* repeated = nullptr;
    uint32_t* number = nullptr;
    const char* numberName = nullptr;
    switch (key) {
    case HUL_KERN_REQUEST_CODE_SIGNATURE_ID:
        single = &request->codeSignatureId;
        break;
    case HUL_KERN_REQUEST_CONTAINER_ID:
        single = &request->containerId;
        break;
    case HUL_KERN_REQUEST_APPLICATION_ID:
        single = &request->applicationId;
        break;
    case HUL_KERN_REQUEST_SYSTEM_CONTAINER_ID:
        single = &request->systemContainerId;
        break;
    case HUL_KERN_REQUEST_APP_GROUP_ID:
        repeated = &request->appGroupIds;
        break;
    case HUL_KERN_REQUEST_SYSTEM_GROUP_CONTAINER_ID:
        repeated = &request->systemGroupContainerIds;
        break;
    case HUL_KERN_REQUEST_PERSONA_ID:
        number = &request->personaId;
        numberName = "HUL_KERN_REQUEST_PERSONA_ID";
        break;
    case HUL_KERN_REQUEST_CONTAINER_TYPE:
        number = &request->containerType;
        numberName = "HUL_KERN_REQUEST_CONTAINER_TYPE";
        break;
    default:
        *failure = formatted("unexpected value: %u\n", unsigned(key));
        return kQRVUpcallUnknownKey;
    }
    if (number) {
        int error = 0;
        const uint32_t value = sb_packbuff_unpack_uint32(pb, &error);
        // Checked before the store, so a failed read leaves the field as it was.
        if (error != 0) {
            *failure = formatted("failed: to unpack uint32 for %s. error: %d\n", numberName, error);
            return kQRVUpcallUnreadableItem;
        }
        *number = value;
        return 0;
    }
    std::optional<std::string> string = unpackToJXString(pb, key, failure);
    if (!string)
        return kQRVUpcallUnreadableItem;
    // Repeated keys append in the order read and keep duplicates.
    if (single)
        *single = std::move(*string);
    else
        repeated->push_back(std::move(*string));
    return 0;
}

} // namespace

int32_t QRVUpcallRequest::parse(std::span<const uint8_t> data, QRVUpcallRequest* request,
                                std::string* failure) {
    // The codec reads in place and never writes to a buffer it is given with contents. No
    // bytes at all read as no items.
    static uint8_t none[8] = {};
    // An empty span may have a null data pointer, so the codec gets none with length 0 instead.
    uint8_t* bytes = data.empty() ? none : const_cast<uint8_t*>(data.data());
    sb_packbuff* pb =
        sb_packbuff_init_with_buffer(bytes, uint32_t(data.size()), true, SB_PACKBUFF_DEALLOC_NONE);
    // The length passed above was cut to 32 bits, so a longer span is refused here before any item
    // is read.
    if (!pb || data.size() > UINT32_MAX) {
        sb_packbuff_free(pb);
        *failure = "sb_packbuff_init() of request data fails";
        return kQRVUpcallNoPackBuffer;
    }
    int32_t code = 0;
    uint16_t key = 0;
    // A nonzero code stops the loop before the next key is read, so failure keeps the text of the
    // failed item.
    while (code == 0 && sb_packbuff_get_item_value_type(pb, &key))
        code = readItem(pb, key, request, failure);
    sb_packbuff_free(pb);
    return code;
}

} // namespace crated
