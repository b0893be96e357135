#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"
#include "platform/fs/FileURL.h"

#include <optional>

// The installer's additions to the platform's dictionary class, shared by the installer
// (Bundlewright) and the app install conduit (wareferryd, under its own names).
namespace shared {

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

} // namespace shared
