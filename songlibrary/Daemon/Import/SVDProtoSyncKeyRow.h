#pragma once

#include "platform/medialib/SV3CPPData.h"
#include "platform/medialib/SV3ImportPropertyKey.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace songvaultd {

// How an item of a sync stream answers one property key: one function per getter that knows
// the key (none for the others) and the presence test (none: never present). A key known
// without a value has a getter that answers nothing.
template <class Item> struct SVDProtoSyncKeyRow {
    platform::medialib::SVImportPropertyKey key = 0;
    std::optional<std::string> (*string)(const Item&) = nullptr;
    int64_t (*integer)(const Item&) = nullptr;
    float (*real)(const Item&) = nullptr;
    platform::medialib::SV3CPPDataRef (*data)(const Item&) = nullptr;
    bool (*present)(const Item&) = nullptr;
};

// A message string read as a decimal integer: its leading number, 0 when there is none.
inline int64_t SVDProtoSyncDecimal(const std::optional<std::string>& text) {
    return text ? int64_t(std::strtoll(text->c_str(), nullptr, 10)) : 0;
}

} // namespace songvaultd
