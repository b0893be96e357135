/*
 * Keeps the reason as the runtime_error message and puts the class name before it on request.
 */
#include "platform/archiver/JXArchiveException.h"

namespace platform::archiver {

JXArchiveException::JXArchiveException(const std::string& reason) : std::runtime_error(reason) {}

std::string JXArchiveException::description() const {
    return std::string(kName) + ": " + what();
}

} // namespace platform::archiver
