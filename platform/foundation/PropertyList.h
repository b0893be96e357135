#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace platform {

enum class PropertyListFormat { Binary, Xml };

// Bounds on what a reader accepts from outside input.
struct PropertyListLimits {
    size_t maxDepth = 256;
    size_t maxObjects = 1u << 24;
};

// Reads either form, telling them apart by the "bplist00" magic. Errors are in
// kPropertyListErrorDomain with a description of what was wrong.
Result<Value> readPropertyList(std::span<const uint8_t> bytes, PropertyListFormat* format = nullptr,
                               const PropertyListLimits& limits = {});
Result<Value> readBinaryPropertyList(std::span<const uint8_t> bytes,
                                     const PropertyListLimits& limits = {});
Result<Value> readXmlPropertyList(std::span<const uint8_t> bytes,
                                  const PropertyListLimits& limits = {});

// Writes a value; fails for what a property list cannot hold (file descriptors; null in XML).
// UUIDs are written as their string form.
Result<Data> writePropertyList(const Value& value, PropertyListFormat format);
Result<Data> writeBinaryPropertyList(const Value& value);
Result<Data> writeXmlPropertyList(const Value& value);

Result<Value> readPropertyListFile(const std::string& path, PropertyListFormat* format = nullptr);
// Atomic replacement of the file.
Status writePropertyListFile(const std::string& path, const Value& value, PropertyListFormat format,
                             mode_t mode = 0644);

} // namespace platform
