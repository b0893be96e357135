#pragma once

#include <cstdlib>
#include <string>

// A mkstemp or mkdtemp pattern under $TMPDIR (else /tmp). fuzz/run points TMPDIR at a directory
// of its own and removes it when the targets end.
inline std::string fuzzScratchPattern(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + ".XXXXXX";
}
