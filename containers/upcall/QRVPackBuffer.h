#pragma once

#include <cstddef>
#include <cstdint>

// The pack buffer: a flat buffer of tagged items, 8-byte aligned, ending with an 8-byte end
// item. The kernel's upcalls carry their values in it, and the daemon exports the codec as C
// functions. Not thread-safe: a buffer belongs to one caller at a time.
extern "C" {

enum {
    SB_PACKBUFF_ITEM_END = 0,
    SB_PACKBUFF_ITEM_UINT32 = 1,
    SB_PACKBUFF_ITEM_STRING = 2,
    SB_PACKBUFF_ITEM_BYTES = 3,
};

enum {
    SB_PACKBUFF_DEALLOC_NONE = 0, // the caller's memory
    SB_PACKBUFF_DEALLOC_FREE = 1, // ours, growable
    SB_PACKBUFF_DEALLOC_VMEM = 2, // a virtual-memory region (sb_vmem_allocate)
};

// The codec's error numbers, as the exported interface has always given them (not supported is
// 45 there, which the host numbers otherwise).
enum {
    SB_PACKBUFF_ENOMEM = 12,
    SB_PACKBUFF_EINVAL = 22,
    SB_PACKBUFF_ERANGE = 34,
    SB_PACKBUFF_ENOTSUP = 45,
};

struct sb_packbuff {
    uint32_t dealloc_type;
    uint32_t block_size;
    uint32_t bytes_allocated;
    uint32_t bytes_remaining; // free for items before the end item
    uint32_t bytes_used;      // items, the end item included
    uint8_t* item_buffer;
    uint8_t* item; // the cursor
};

sb_packbuff* sb_packbuff_new_with_tag(uint32_t block_size);
sb_packbuff* sb_packbuff_new(uint32_t block_size);
sb_packbuff* sb_packbuff_init_with_buffer_and_tag(void* buffer, uint32_t size, bool has_contents,
                                                  uint32_t dealloc_type);
sb_packbuff* sb_packbuff_init_with_buffer(void* buffer, uint32_t size, bool has_contents,
                                          uint32_t dealloc_type);
void sb_packbuff_free(sb_packbuff* pb);

void* sb_packbuff_get_bytes(const sb_packbuff* pb);
uint32_t sb_packbuff_get_size(const sb_packbuff* pb);
void sb_packbuff_set_size(sb_packbuff* pb, uint32_t size);

// False at the end item (or where no whole item header lies).
bool sb_packbuff_get_item_value_type(const sb_packbuff* pb, uint16_t* value_type);
int sb_packbuff_skip_item(sb_packbuff* pb);
uint32_t sb_packbuff_unpack_uint32(sb_packbuff* pb, int* error);
// Points into the buffer; the length excludes the terminating zero.
const char* sb_packbuff_unpack_string(sb_packbuff* pb, uint32_t* length, int* error);
const void* sb_packbuff_unpack_bytes(sb_packbuff* pb, uint32_t* length, int* error);
int sb_packbuff_unpack_key_with_string_value(sb_packbuff* pb, const char** key,
                                             uint16_t* value_type, const char** value,
                                             uint32_t* value_length);

int sb_packbuff_pack_uint32(sb_packbuff* pb, uint16_t value_type, uint32_t value);
// string[length] must be the terminating zero.
int sb_packbuff_pack_string(sb_packbuff* pb, uint16_t value_type, const char* string,
                            uint32_t length);
int sb_packbuff_pack_bytes(sb_packbuff* pb, uint16_t value_type, const void* bytes,
                           uint32_t length);
int sb_packbuff_pack_key_with_string_value(sb_packbuff* pb, uint16_t key_value_type,
                                           const char* key, uint16_t value_value_type,
                                           const char* value);

void sb_packbuff_print(const sb_packbuff* pb);

int sb_packbuff_pack_item(sb_packbuff* pb, uint16_t item_type, uint16_t value_type, uint32_t value,
                          const void* data, uint32_t length);
int sb_packbuff_unpack_item(sb_packbuff* pb, uint16_t item_type, uint32_t* value, const void** data,
                            uint32_t* length);
int sb_packbuff_grow(sb_packbuff* pb, uint32_t needed);

// Virtual-memory regions: whole pages, zeroed; 0 or an error number.
int sb_vmem_allocate(void** address, size_t size);
int sb_vmem_deallocate(void* address, size_t size);

} // extern "C"
