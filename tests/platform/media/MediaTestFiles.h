#pragma once

#include "tests/support/MovieFixtures.h"

#include <string>

namespace mediatest {

// The fixtures, made once per test program in a directory that lives as long as it does.
const testsupport::MovieFixtures& fixtures();
// A fresh scratch path in the same directory.
std::string scratchPath(const std::string& name);
void writeBytes(const std::string& path, const std::string& bytes);

} // namespace mediatest
