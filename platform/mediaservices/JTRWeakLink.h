#pragma once

#include <optional>
#include <string>

// Run-time links to the platform's optional frameworks: the module at
// "/System/Library/PrivateFrameworks/<name>.framework/<name>" under the device root, loaded
// on first use and kept. A framework that is not there has no symbols.

// The device path of framework `name`'s module.
std::string JTRFrameworkPath(const std::string& framework);

bool JTRFrameworkExists(const std::string& framework);

// The address of the exported symbol; null when the framework or the symbol is missing.
void* JTRWeakLinkSymbol(const std::string& symbol, const std::string& framework);

// The text of an exported string constant (a `const char* const`); none when missing.
std::optional<std::string> JTRWeakLinkStringConstant(const std::string& symbol,
                                                     const std::string& framework);
