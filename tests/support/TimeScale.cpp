/*
 * Writes the scale through a stream because its default format gives "0.01", where std::to_string
 * would give "0.010000".
 */
#include "tests/support/TimeScale.h"

#include <sstream>

namespace testsupport {

std::string timeScaleText(double scale) {
    std::ostringstream text;
    text << scale;
    return text.str();
}

std::string timeScaleVariable(double scale) {
    return "VELBIN_TIME_SCALE=" + timeScaleText(scale);
}

} // namespace testsupport
