#pragma once

#include "platform/log/Logger.h"

namespace platform::medialib {

// The library's numbered log categories.
enum SVLogCategory : int {
    SVLogCategoryGeneral = 0,
    SVLogCategoryWriter = 2,
    SVLogCategoryService = 3,
    SVLogCategoryPurge = 8,
    SVLogCategoryImport = 9,
};

// The logger of a category; a number without a category of its own logs as general.
const log::Logger& SVLogForCategory(int category);

} // namespace platform::medialib
