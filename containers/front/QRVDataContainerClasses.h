#pragma once

#include <cstdint>
#include <functional>

namespace crated {

// Calls block with each per-user data container class (2, 4, 6, 7, 9, 10, 11), ascending.
void QRVForEachDataContainerClass(const std::function<void(uint64_t containerClass)>& block);

} // namespace crated
