#include "installhelper/utilities/ZEStringAdditions.h"

#include <cstring>

namespace installhelper {

std::string stringWithFileSystemRepresentation(const char* bytes, size_t length) {
    return bytes ? std::string(bytes, length) : std::string();
}

std::string stringWithFileSystemRepresentation(const char* path) {
    return path ? stringWithFileSystemRepresentation(path, std::strlen(path)) : std::string();
}

} // namespace installhelper
