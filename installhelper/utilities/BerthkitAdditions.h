#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"
#include "platform/fs/FileURL.h"

// The installer's additions to the platform's dictionary and string classes.
namespace installhelper {

// Data-writing option: replace the file in one step.
inline constexpr int kZEDataWritingAtomic = 1;

// The file's dictionary. A read failure gives the read's Tarnel error; bytes that do not
// parse, or a top level that is no dictionary, give the Tarnel error
// kTarnelPropertyListReadCorruptError without details.
std::optional<platform::Dictionary> ZE_dictionaryWithContentsOfURL(const platform::fs::FileURL& url,
                                                                   int options,
                                                                   platform::Error* error);

// Serializes the dictionary in the format and writes it; options go to the serializer and
// the write alike (kZEDataWritingAtomic).
bool ZE_writeToURL(const platform::Dictionary& dictionary, const platform::fs::FileURL& url,
                   platform::PropertyListFormat format, int options, platform::Error* error);

// A file-system path of length bytes as a string.
std::string stringWithFileSystemRepresentation(const char* bytes, size_t length);
std::string stringWithFileSystemRepresentation(const char* path);

} // namespace installhelper
