// URLs come from other apps and from scripts: whatever the text, parsing answers or declines,
// and what it answers hangs together.
#include "platform/app/JXURL.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto url = platform::app::JXURL::URLWithString(text);
    if (!url)
        return 0;
    if (url->absoluteString() != text || url->scheme().empty())
        std::abort();
    // A host exists only after "//".
    if (!url->host().empty() && text.find("//") == std::string::npos)
        std::abort();
    for (const auto& [name, value] : url->queryItems())
        if (name.size() > text.size() || value.size() > text.size())
            std::abort();
    return 0;
}
