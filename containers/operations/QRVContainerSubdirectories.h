#pragma once

#include "containers/storage/QRVContainerClass.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The platform container library's default subdirectories of each container class.
namespace crated {

// The names to make inside a new container of the class, in order; none (with the code in
// *errorCode, which the caller presets to 1) for a class outside 1 to 13.
std::optional<std::vector<std::string>>
container_subdirectories_for_class(QRVContainerContentClass containerClass, uint64_t* errorCode);

} // namespace crated
