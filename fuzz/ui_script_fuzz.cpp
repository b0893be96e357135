// UI scripts are written by hand: every line is a command or an error with its number, never
// both, and the numbers a command carries are finite.
#include "platform/app/UIScript.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto script = platform::app::UIScript::parse(text);
    int last = 0;
    for (const auto& c : script.commands()) {
        if (c.line <= last)
            std::abort();
        last = c.line;
        for (double n : c.numbers)
            if (!std::isfinite(n))
                std::abort();
    }
    for (const auto& e : script.errors())
        for (const auto& c : script.commands())
            if (c.line == e.line)
                std::abort();
    return 0;
}
