#include "platform/medialib/SVLog.h"

namespace platform::medialib {

namespace {
constexpr const char* kSubsystem = "com.velbin.songvault";
} // namespace

// Never destroyed: threads of the daemon and its tests may still log while the process exits.
const log::Logger& SVLogForCategory(int category) {
    static const auto& general = *new log::Logger(kSubsystem, "General");
    static const auto& writer = *new log::Logger(kSubsystem, "Writer");
    static const auto& service = *new log::Logger(kSubsystem, "Service");
    static const auto& purge = *new log::Logger(kSubsystem, "Purge");
    static const auto& import = *new log::Logger(kSubsystem, "Import");
    switch (category) {
    case SVLogCategoryWriter:
        return writer;
    case SVLogCategoryService:
        return service;
    case SVLogCategoryPurge:
        return purge;
    case SVLogCategoryImport:
        return import;
    default:
        return general;
    }
}

} // namespace platform::medialib
