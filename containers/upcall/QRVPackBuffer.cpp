#include "containers/upcall/QRVPackBuffer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <syslog.h>

namespace {

constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kDefaultBlockSize = 256;
constexpr uint64_t kLargestPaddedLength = 0xFFFFFFF7;

uint64_t roundUp8(uint64_t length) {
    return (length + 7) & ~uint64_t(7);
}

struct ItemHeader {
    uint16_t itemType;
    uint16_t valueType;
    uint32_t value; // type 1: the value; 2 and 3: the data length
};

void writeHeader(uint8_t* at, uint16_t itemType, uint16_t valueType, uint32_t value) {
    std::memcpy(at, &itemType, 2);
    std::memcpy(at + 2, &valueType, 2);
    std::memcpy(at + 4, &value, 4);
}

// The cursor's offset, when a whole item header lies there.
bool headerAtCursor(const sb_packbuff* pb, ItemHeader* header, uint64_t* offset) {
    if (!pb || !pb->item_buffer || pb->item < pb->item_buffer)
        return false;
    const uint64_t at = uint64_t(pb->item - pb->item_buffer);
    if (at > pb->bytes_allocated || pb->bytes_allocated - at < kHeaderSize)
        return false;
    std::memcpy(&header->itemType, pb->item, 2);
    std::memcpy(&header->valueType, pb->item + 2, 2);
    std::memcpy(&header->value, pb->item + 4, 4);
    *offset = at;
    return true;
}

// The bytes an item at the cursor takes, header and padded data; 0 for an unknown type.
uint64_t itemStep(const ItemHeader& header) {
    if (header.itemType == SB_PACKBUFF_ITEM_UINT32)
        return kHeaderSize;
    if (header.itemType == SB_PACKBUFF_ITEM_STRING || header.itemType == SB_PACKBUFF_ITEM_BYTES)
        return kHeaderSize + roundUp8(header.value);
    return 0;
}

void writeEndItem(uint8_t* at) {
    std::memset(at, 0, kHeaderSize);
}

sb_packbuff* makeRecord() {
    return static_cast<sb_packbuff*>(std::calloc(1, sizeof(sb_packbuff)));
}

const char* deallocName(uint32_t type) {
    switch (type) {
    case SB_PACKBUFF_DEALLOC_NONE:
        return "None";
    case SB_PACKBUFF_DEALLOC_FREE:
        return "free()";
    case SB_PACKBUFF_DEALLOC_VMEM:
        return "vmem_deallocate()";
    default:
        return "<Unknown>";
    }
}

} // namespace

extern "C" {

int sb_vmem_allocate(void** address, size_t size) {
    if (!address || size == 0)
        return EINVAL;
    void* region =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED)
        return errno;
    *address = region;
    return 0;
}

int sb_vmem_deallocate(void* address, size_t size) {
    if (!address || size == 0)
        return EINVAL;
    return ::munmap(address, size) == 0 ? 0 : errno;
}

sb_packbuff* sb_packbuff_new_with_tag(uint32_t block_size) {
    if (block_size < kHeaderSize)
        block_size = kDefaultBlockSize;
    sb_packbuff* pb = makeRecord();
    if (!pb)
        return nullptr;
    pb->item_buffer = static_cast<uint8_t*>(std::calloc(1, block_size));
    if (!pb->item_buffer) {
        std::free(pb);
        return nullptr;
    }
    pb->dealloc_type = SB_PACKBUFF_DEALLOC_FREE;
    pb->block_size = block_size;
    pb->bytes_allocated = block_size;
    pb->bytes_used = kHeaderSize;
    pb->bytes_remaining = block_size - kHeaderSize;
    pb->item = pb->item_buffer;
    writeEndItem(pb->item);
    return pb;
}

sb_packbuff* sb_packbuff_new(uint32_t block_size) {
    return sb_packbuff_new_with_tag(block_size);
}

sb_packbuff* sb_packbuff_init_with_buffer_and_tag(void* buffer, uint32_t size, bool has_contents,
                                                  uint32_t dealloc_type) {
    // Without contents the end item must fit.
    if (!buffer || (!has_contents && size < kHeaderSize))
        return nullptr;
    sb_packbuff* pb = makeRecord();
    if (!pb)
        return nullptr;
    pb->dealloc_type = dealloc_type;
    pb->item_buffer = static_cast<uint8_t*>(buffer);
    pb->item = pb->item_buffer;
    pb->bytes_allocated = size;
    pb->bytes_used = has_contents ? size : kHeaderSize;
    pb->bytes_remaining = size - pb->bytes_used;
    if (!has_contents)
        writeEndItem(pb->item);
    return pb;
}

sb_packbuff* sb_packbuff_init_with_buffer(void* buffer, uint32_t size, bool has_contents,
                                          uint32_t dealloc_type) {
    return sb_packbuff_init_with_buffer_and_tag(buffer, size, has_contents, dealloc_type);
}

void sb_packbuff_free(sb_packbuff* pb) {
    if (!pb)
        return;
    if (pb->dealloc_type == SB_PACKBUFF_DEALLOC_FREE) {
        std::free(pb->item_buffer);
    } else if (pb->dealloc_type == SB_PACKBUFF_DEALLOC_VMEM && pb->item_buffer) {
        if (sb_vmem_deallocate(pb->item_buffer, pb->bytes_allocated) != 0)
            ::syslog(LOG_ERR, "failed: vmem_deallocate(%p, %zu)", pb->item_buffer,
                     size_t(pb->bytes_allocated));
    }
    std::free(pb);
}

void* sb_packbuff_get_bytes(const sb_packbuff* pb) {
    return pb ? pb->item_buffer : nullptr;
}

uint32_t sb_packbuff_get_size(const sb_packbuff* pb) {
    return pb ? pb->bytes_used : 0;
}

void sb_packbuff_set_size(sb_packbuff* pb, uint32_t size) {
    if (!pb)
        return;
    // Never more than there is, so that remaining cannot wrap.
    if (size > pb->bytes_allocated)
        size = pb->bytes_allocated;
    pb->bytes_used = size;
    pb->bytes_remaining = pb->bytes_allocated - size;
}

bool sb_packbuff_get_item_value_type(const sb_packbuff* pb, uint16_t* value_type) {
    ItemHeader header{};
    uint64_t offset = 0;
    if (!headerAtCursor(pb, &header, &offset) || header.itemType == SB_PACKBUFF_ITEM_END)
        return false;
    if (value_type)
        *value_type = header.valueType;
    return true;
}

int sb_packbuff_skip_item(sb_packbuff* pb) {
    ItemHeader header{};
    uint64_t offset = 0;
    if (!headerAtCursor(pb, &header, &offset))
        return SB_PACKBUFF_ERANGE;
    const uint64_t step = itemStep(header);
    if (step == 0)
        return SB_PACKBUFF_EINVAL;
    // The new place must lie inside too, so the item never reaches the last byte.
    if (step >= pb->bytes_allocated - offset)
        return SB_PACKBUFF_ERANGE;
    pb->item += step;
    return 0;
}

int sb_packbuff_unpack_item(sb_packbuff* pb, uint16_t item_type, uint32_t* value, const void** data,
                            uint32_t* length) {
    ItemHeader header{};
    uint64_t offset = 0;
    if (!headerAtCursor(pb, &header, &offset))
        return SB_PACKBUFF_ERANGE;
    if (header.itemType != item_type)
        return SB_PACKBUFF_EINVAL;
    const uint64_t step = itemStep(header);
    if (step == 0)
        return SB_PACKBUFF_EINVAL;
    if (item_type == SB_PACKBUFF_ITEM_UINT32 && !value)
        return SB_PACKBUFF_EINVAL;
    if (item_type != SB_PACKBUFF_ITEM_UINT32 && (!data || !length))
        return SB_PACKBUFF_EINVAL;
    // The whole item, data and pad, and the cursor's new place must lie inside before anything
    // is read from it.
    if (step >= pb->bytes_allocated - offset)
        return SB_PACKBUFF_ERANGE;
    if (item_type == SB_PACKBUFF_ITEM_UINT32) {
        *value = header.value;
    } else {
        *data = pb->item + kHeaderSize;
        *length = header.value;
    }
    pb->item += step;
    return 0;
}

uint32_t sb_packbuff_unpack_uint32(sb_packbuff* pb, int* error) {
    uint32_t value = 0;
    const int result =
        sb_packbuff_unpack_item(pb, SB_PACKBUFF_ITEM_UINT32, &value, nullptr, nullptr);
    if (error)
        *error = result;
    return result == 0 ? value : 0;
}

const char* sb_packbuff_unpack_string(sb_packbuff* pb, uint32_t* length, int* error) {
    const void* data = nullptr;
    uint32_t size = 0;
    uint8_t* before = pb ? pb->item : nullptr;
    int result = sb_packbuff_unpack_item(pb, SB_PACKBUFF_ITEM_STRING, nullptr, &data, &size);
    if (result == 0 && (size == 0 || static_cast<const char*>(data)[size - 1] != '\0')) {
        pb->item = before;
        result = SB_PACKBUFF_EINVAL;
    }
    if (error)
        *error = result;
    if (result != 0)
        return nullptr;
    if (length)
        *length = size - 1;
    return static_cast<const char*>(data);
}

const void* sb_packbuff_unpack_bytes(sb_packbuff* pb, uint32_t* length, int* error) {
    const void* data = nullptr;
    uint32_t size = 0;
    const int result = sb_packbuff_unpack_item(pb, SB_PACKBUFF_ITEM_BYTES, nullptr, &data, &size);
    if (error)
        *error = result;
    if (result != 0)
        return nullptr;
    if (length)
        *length = size;
    return data;
}

int sb_packbuff_unpack_key_with_string_value(sb_packbuff* pb, const char** key,
                                             uint16_t* value_type, const char** value,
                                             uint32_t* value_length) {
    int error = 0;
    const char* k = sb_packbuff_unpack_string(pb, nullptr, &error);
    if (error != 0)
        return error;
    if (key)
        *key = k;
    if (value_type && !sb_packbuff_get_item_value_type(pb, value_type))
        return SB_PACKBUFF_EINVAL;
    const char* v = sb_packbuff_unpack_string(pb, value_length, &error);
    if (error != 0)
        return error;
    if (value)
        *value = v;
    return 0;
}

int sb_packbuff_grow(sb_packbuff* pb, uint32_t needed) {
    if (pb->dealloc_type != SB_PACKBUFF_DEALLOC_FREE || pb->block_size == 0)
        return SB_PACKBUFF_ENOTSUP;
    uint64_t allocated = uint64_t(pb->bytes_allocated) + pb->block_size;
    const uint64_t rounded = roundUp8(needed);
    if (allocated - pb->bytes_used < rounded)
        allocated += rounded;
    if (allocated > UINT32_MAX)
        return SB_PACKBUFF_ENOMEM;
    void* grown = std::realloc(pb->item_buffer, size_t(allocated));
    if (!grown) {
        std::free(pb->item_buffer);
        pb->item_buffer = nullptr;
        pb->item = nullptr;
        pb->bytes_allocated = pb->bytes_used = pb->bytes_remaining = 0;
        return SB_PACKBUFF_ENOMEM;
    }
    pb->item_buffer = static_cast<uint8_t*>(grown);
    std::memset(pb->item_buffer + pb->bytes_allocated, 0, size_t(allocated - pb->bytes_allocated));
    pb->bytes_allocated = uint32_t(allocated);
    pb->bytes_remaining = pb->bytes_allocated - pb->bytes_used;
    pb->item = pb->item_buffer + (pb->bytes_used >= kHeaderSize ? pb->bytes_used - kHeaderSize : 0);
    return 0;
}

int sb_packbuff_pack_item(sb_packbuff* pb, uint16_t item_type, uint16_t value_type, uint32_t value,
                          const void* data, uint32_t length) {
    if (!pb || !pb->item_buffer)
        return SB_PACKBUFF_EINVAL;
    const bool withData =
        item_type == SB_PACKBUFF_ITEM_STRING || item_type == SB_PACKBUFF_ITEM_BYTES;
    if (!withData && item_type != SB_PACKBUFF_ITEM_UINT32)
        return SB_PACKBUFF_EINVAL;
    if (withData && length != 0 && !data)
        return SB_PACKBUFF_EINVAL;
    const uint64_t padded = withData ? roundUp8(length) : 0;
    if (padded > kLargestPaddedLength)
        return SB_PACKBUFF_ERANGE;
    const uint32_t itemSize = uint32_t(kHeaderSize + padded);
    if (pb->bytes_used < kHeaderSize || pb->bytes_used > pb->bytes_allocated)
        return SB_PACKBUFF_ERANGE;
    if (pb->bytes_remaining < itemSize) {
        if (const int grown = sb_packbuff_grow(pb, itemSize); grown != 0)
            return grown;
    }
    // Items go where the end item lies, whatever the cursor did since.
    uint8_t* at = pb->item_buffer + pb->bytes_used - kHeaderSize;
    if (withData) {
        writeHeader(at, item_type, value_type, length);
        if (length)
            std::memcpy(at + kHeaderSize, data, length);
        std::memset(at + kHeaderSize + length, 0, size_t(padded - length));
    } else {
        writeHeader(at, item_type, value_type, value);
    }
    pb->bytes_remaining -= itemSize;
    pb->bytes_used += itemSize;
    pb->item = at + itemSize;
    writeEndItem(pb->item);
    return 0;
}

int sb_packbuff_pack_uint32(sb_packbuff* pb, uint16_t value_type, uint32_t value) {
    return sb_packbuff_pack_item(pb, SB_PACKBUFF_ITEM_UINT32, value_type, value, nullptr, 0);
}

int sb_packbuff_pack_string(sb_packbuff* pb, uint16_t value_type, const char* string,
                            uint32_t length) {
    if (!string || length == UINT32_MAX || string[length] != '\0')
        return SB_PACKBUFF_EINVAL;
    return sb_packbuff_pack_item(pb, SB_PACKBUFF_ITEM_STRING, value_type, 0, string, length + 1);
}

int sb_packbuff_pack_bytes(sb_packbuff* pb, uint16_t value_type, const void* bytes,
                           uint32_t length) {
    return sb_packbuff_pack_item(pb, SB_PACKBUFF_ITEM_BYTES, value_type, 0, bytes, length);
}

int sb_packbuff_pack_key_with_string_value(sb_packbuff* pb, uint16_t key_value_type,
                                           const char* key, uint16_t value_value_type,
                                           const char* value) {
    if (!key || !value)
        return SB_PACKBUFF_EINVAL;
    const int error = sb_packbuff_pack_string(pb, key_value_type, key, uint32_t(std::strlen(key)));
    if (error != 0)
        return error;
    return sb_packbuff_pack_string(pb, value_value_type, value, uint32_t(std::strlen(value)));
}

void sb_packbuff_print(const sb_packbuff* pb) {
    std::printf("packbuff: %p\n", static_cast<const void*>(pb));
    if (!pb)
        return;
    std::printf("  block size: %u\n  dealloc type: %s\n  bytes allocated: %u\n  bytes used: %u\n"
                "  bytes remaining: %u\n  item buffer: %p\n  item: %p\n",
                pb->block_size, deallocName(pb->dealloc_type), pb->bytes_allocated, pb->bytes_used,
                pb->bytes_remaining, static_cast<const void*>(pb->item_buffer),
                static_cast<const void*>(pb->item));
    sb_packbuff walk = *pb;
    walk.item = walk.item_buffer;
    for (int index = 0;; ++index) {
        const char* mark = walk.item == pb->item ? "*" : " ";
        ItemHeader header{};
        uint64_t offset = 0;
        if (!headerAtCursor(&walk, &header, &offset)) {
            std::printf("%s%3d: %p -- outside the buffer\n", mark, index,
                        static_cast<const void*>(walk.item));
            return;
        }
        if (header.itemType == SB_PACKBUFF_ITEM_END) {
            std::printf("%s%3d: %p -- END\n", mark, index, static_cast<const void*>(walk.item));
            return;
        }
        const uint64_t step = itemStep(header);
        if (step == 0 || step > walk.bytes_allocated - offset) {
            std::printf("%s%3d: %p -- leaves the buffer\n", mark, index,
                        static_cast<const void*>(walk.item));
            return;
        }
        if (header.itemType == SB_PACKBUFF_ITEM_UINT32) {
            std::printf("%s%3d: %p value type: %u value: %u\n", mark, index,
                        static_cast<const void*>(walk.item), header.valueType, header.value);
        } else {
            const uint8_t* data = walk.item + kHeaderSize;
            std::printf("%s%3d: %p value type: %u data: %p pad: %u size: %u", mark, index,
                        static_cast<const void*>(walk.item), header.valueType,
                        static_cast<const void*>(data), unsigned(step - kHeaderSize - header.value),
                        header.value);
            if (header.itemType == SB_PACKBUFF_ITEM_STRING && header.value > 0 &&
                data[header.value - 1] == '\0')
                std::printf(" \"%s\"", reinterpret_cast<const char*>(data));
            std::printf("\n");
        }
        walk.item += step;
    }
}

} // extern "C"
