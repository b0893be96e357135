#pragma once

#include "platform/ui/WUImage.h"

#include <gtest/gtest.h>
#include <string>

namespace testsupport {

// A render against the committed PNG tests/goldens/NAME.png: a pixel differs when a channel
// is off by more than 16 levels; more than 0.5 % of pixels differing fails, leaving
// NAME.actual.png and NAME.diff.png in the build tree. VELBIN_UPDATE_GOLDENS=1 rewrites the
// golden instead.
::testing::AssertionResult matchesGolden(const platform::ui::WUImage& actual,
                                         const std::string& name);

} // namespace testsupport
