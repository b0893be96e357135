/*
 * Picks the binary or the XML property list code, by the leading bytes when reading and by the
 * caller's choice when writing. The file functions wrap the in-memory ones and pass errors from
 * either step back unchanged.
 */
#include "platform/foundation/PropertyList.h"

#include <cstring>

#include "platform/foundation/AtomicFile.h"

namespace platform {

// The length is tested first so that the comparison does not read past the end of short input.
static bool hasBinaryMagic(std::span<const uint8_t> bytes) {
    return bytes.size() >= 8 && std::memcmp(bytes.data(), "bplist00", 8) == 0;
}

Result<Value> readPropertyList(std::span<const uint8_t> bytes, PropertyListFormat* format,
                               const PropertyListLimits& limits) {
    bool binary = hasBinaryMagic(bytes);
    // Set before parsing, so the caller learns the format even when the read fails. Input without
    // the binary mark, empty input included, counts as XML.
    if (format)
        *format = binary ? PropertyListFormat::Binary : PropertyListFormat::Xml;
    return binary ? readBinaryPropertyList(bytes, limits) : readXmlPropertyList(bytes, limits);
}

Result<Data> writePropertyList(const Value& value, PropertyListFormat format) {
    return format == PropertyListFormat::Binary ? writeBinaryPropertyList(value)
                                                : writeXmlPropertyList(value);
}

Result<Value> readPropertyListFile(const std::string& path, PropertyListFormat* format) {
    auto contents = readFile(path);
    if (!contents)
        return contents.error();
    const auto* p = reinterpret_cast<const uint8_t*>(contents->data());
    return readPropertyList({p, contents->size()}, format);
}

Status writePropertyListFile(const std::string& path, const Value& value, PropertyListFormat format,
                             mode_t mode) {
    auto bytes = writePropertyList(value, format);
    // Encoding comes first: a value that cannot be encoded returns here, before the file at path
    // is touched.
    if (!bytes)
        return bytes.error();
    return writeFileAtomically(
        path, {reinterpret_cast<const char*>(bytes->data()), bytes->size()}, mode);
}

} // namespace platform
