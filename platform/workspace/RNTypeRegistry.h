#pragma once

#include <optional>
#include <string>

namespace platform::workspace {

// The system's own type identifiers, as the registry names them.
inline constexpr const char* kRNTypeImage = "public.image";
inline constexpr const char* kRNTypeJPEG = "public.jpeg";
inline constexpr const char* kRNTypePNG = "public.png";
inline constexpr const char* kRNTypeTIFF = "public.tiff";
inline constexpr const char* kRNTypeHEIC = "public.heic";
inline constexpr const char* kRNTypeHEIF = "public.heif";
inline constexpr const char* kRNTypeAVCI = "public.avci";
inline constexpr const char* kRNTypePDF = "public.pdf";
inline constexpr const char* kRNTypeData = "public.data";

// The system's built-in type table: what a file-name extension is, and what a type conforms
// to. Apps' declared types live in their records (RNApplicationProxy::typesForExtension); this
// table answers in-process, without asking the registry daemon.
class RNTypeRegistry {
public:
    // The preferred identifier for a file-name extension (without the dot, any letter case),
    // or nothing for an extension the system does not know.
    static std::optional<std::string> preferredIdentifierForExtension(const std::string& extension);
    // Whether `identifier` is `parent` or conforms to it through the table.
    static bool conformsTo(const std::string& identifier, const std::string& parent);
};

} // namespace platform::workspace
