#include "platform/workspace/RNTypeRegistry.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace platform::workspace {
namespace {

struct TypeRow {
    const char* identifier;
    const char* parent; // the one type it directly conforms to
    const char* extensions[3];
};

// HEIF's brands are images; PDF is a document, so it conforms to data but not to images.
constexpr TypeRow kTypes[] = {
    {kRNTypeImage, kRNTypeData, {}},
    {kRNTypeJPEG, kRNTypeImage, {"jpg", "jpeg", "jpe"}},
    {kRNTypePNG, kRNTypeImage, {"png"}},
    {kRNTypeTIFF, kRNTypeImage, {"tif", "tiff"}},
    {kRNTypeHEIF, kRNTypeImage, {"heif", "hif"}},
    {kRNTypeHEIC, kRNTypeHEIF, {"heic"}},
    {kRNTypeAVCI, kRNTypeHEIF, {"avci"}},
    {kRNTypePDF, kRNTypeData, {"pdf"}},
};

const TypeRow* rowFor(std::string_view identifier) {
    for (const TypeRow& row : kTypes)
        if (identifier == row.identifier)
            return &row;
    return nullptr;
}

} // namespace

std::optional<std::string>
RNTypeRegistry::preferredIdentifierForExtension(const std::string& extension) {
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const TypeRow& row : kTypes)
        for (const char* known : row.extensions)
            if (known && lower == known)
                return std::string(row.identifier);
    return std::nullopt;
}

bool RNTypeRegistry::conformsTo(const std::string& identifier, const std::string& parent) {
    // The table is a tree of a few levels, so the walk is short and ends at public.data.
    for (std::string_view current = identifier; !current.empty();) {
        if (current == parent)
            return true;
        const TypeRow* row = rowFor(current);
        current = row ? std::string_view(row->parent) : std::string_view();
    }
    return false;
}

} // namespace platform::workspace
