#pragma once

#include <cstddef>
#include <string>

// The installer's additions to the platform's string class.
namespace installhelper {

// A file-system path of length bytes as a string.
std::string stringWithFileSystemRepresentation(const char* bytes, size_t length);
std::string stringWithFileSystemRepresentation(const char* path);

} // namespace installhelper
