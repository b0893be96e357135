// Pack-buffer reads over arbitrary bytes: every item read must lie inside the buffer, and
// what was read packs again into a buffer that reads back the same.
#include "containers/upcall/QRVPackBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Read {
    uint16_t itemType;
    uint16_t valueType;
    uint32_t number;
    std::string data;
};

// Reads items until one cannot be read, trying each kind in turn.
std::vector<Read> readAll(sb_packbuff* pb) {
    std::vector<Read> items;
    uint16_t valueType = 0;
    while (sb_packbuff_get_item_value_type(pb, &valueType)) {
        int error = 0;
        uint32_t length = 0;
        if (const char* s = sb_packbuff_unpack_string(pb, &length, &error)) {
            items.push_back({SB_PACKBUFF_ITEM_STRING, valueType, 0, std::string(s, length)});
            continue;
        }
        if (const void* b = sb_packbuff_unpack_bytes(pb, &length, &error)) {
            items.push_back({SB_PACKBUFF_ITEM_BYTES, valueType, 0,
                             std::string(static_cast<const char*>(b), length)});
            continue;
        }
        const uint32_t n = sb_packbuff_unpack_uint32(pb, &error);
        if (error != 0)
            break;
        items.push_back({SB_PACKBUFF_ITEM_UINT32, valueType, n, {}});
    }
    return items;
}

void packAll(sb_packbuff* pb, const std::vector<Read>& items) {
    for (const Read& item : items) {
        int error = 0;
        if (item.itemType == SB_PACKBUFF_ITEM_STRING)
            error = sb_packbuff_pack_string(pb, item.valueType, item.data.c_str(),
                                            uint32_t(item.data.size()));
        else if (item.itemType == SB_PACKBUFF_ITEM_BYTES)
            error = sb_packbuff_pack_bytes(pb, item.valueType, item.data.data(),
                                           uint32_t(item.data.size()));
        else
            error = sb_packbuff_pack_uint32(pb, item.valueType, item.number);
        if (error != 0)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the input's bytes, so that any read past them is caught.
    auto memory = std::make_unique<uint8_t[]>(size ? size : 1);
    if (size)
        std::memcpy(memory.get(), data, size);
    sb_packbuff* in =
        sb_packbuff_init_with_buffer(memory.get(), uint32_t(size), true, SB_PACKBUFF_DEALLOC_NONE);
    if (!in)
        std::abort();
    const std::vector<Read> items = readAll(in);
    in->item = in->item_buffer;
    while (sb_packbuff_skip_item(in) == 0) {
    }
    sb_packbuff_free(in);

    sb_packbuff* out = sb_packbuff_new(16);
    packAll(out, items);
    std::vector<uint8_t> copy(static_cast<uint8_t*>(sb_packbuff_get_bytes(out)),
                              static_cast<uint8_t*>(sb_packbuff_get_bytes(out)) +
                                  sb_packbuff_get_size(out));
    sb_packbuff_free(out);
    sb_packbuff* again = sb_packbuff_init_with_buffer(copy.data(), uint32_t(copy.size()), true,
                                                      SB_PACKBUFF_DEALLOC_NONE);
    const std::vector<Read> back = readAll(again);
    sb_packbuff_free(again);
    if (back.size() != items.size())
        std::abort();
    for (size_t i = 0; i < items.size(); ++i) {
        // An empty byte item reads back the same; a string item may not read as bytes.
        if (back[i].valueType != items[i].valueType || back[i].data != items[i].data ||
            back[i].number != items[i].number)
            std::abort();
    }
    return 0;
}
